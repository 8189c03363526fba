#include "src/ui/setup.hpp"

#include <system_error>

#include "src/model/project_registry.hpp"
#include "src/ui/dashboard.hpp"

namespace olvet::ui::setup {

namespace fs = std::filesystem;

std::string resolved_display(const fs::path& folder) {
  std::error_code ec;
  fs::path resolved = fs::canonical(folder, ec);
  if (ec) resolved = folder;
  return display_path(model::project_registry::simplify_verbatim_path(resolved));
}

Node ProjectSetupScreen(Cx&, const ProjectSetupScreenProps&) { return h("div").cls("welcome-screen setup-screen"); }

}  // namespace olvet::ui::setup
