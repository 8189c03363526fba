/*
 * Shows the charter, or builds a change to it and hands that to the store owner. Both writing
 * forms share one path: build_input in the header calls back into read_field here for each text,
 * and the resulting input feeds either the set or the edit change.
 */
#include "src/main_dispatch/handlers/handlers_charter.hpp"

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/store_owner.hpp"

namespace olvet::main_dispatch::handlers::handlers_charter {

namespace fs = std::filesystem;
namespace ch = main_cli::main_cli_charter;
namespace container = model::project_store::container;

// Lets the header's template reach read_paired_text without including handlers.hpp. Giving a field
// both inline and as a file is an error.
base::Result<std::optional<std::string>> read_field(const std::optional<std::string>& text,
                                                    const std::optional<fs::path>& file, std::string_view name) {
  return read_paired_text(text, file, name);
}

HandlerExit run_charter(const fs::path& root, const ch::CharterCommand& command) {
  if (std::holds_alternative<ch::Show>(command)) {
    auto charter = model::service_charter::load_charter(root);
    if (!charter.ok()) return fail(charter.error());
    // Loading can succeed and still hold no charter; that is an answer with exit code 0, not a
    // failure.
    if (!*charter) {
      entry::print_out("No charter set. Create one with `olvet charter set --purpose ...`.\n");
      return 0;
    }
    entry::print_out(model::service_charter::render_charter(**charter));
    return 0;
  }
  const bool set = std::holds_alternative<ch::Set>(command);
  // Set and Edit are separate types, so build_input is instantiated for each; both give a
  // CharterInput, which lets the remaining steps be shared.
  auto input = set ? build_input(std::get<ch::Set>(command)) : build_input(std::get<ch::Edit>(command));
  if (!input.ok()) return fail(input.error());
  auto change = set ? container::set_charter_change(input->purpose, input->audience, input->success, input->non_goals)
                    : container::edit_charter_change(input->purpose, input->audience, input->success, input->non_goals);
  if (auto written = model::store_owner::update(root, change); !written.ok()) return fail(written.error());
  entry::print_out(set ? "Charter set.\n" : "Charter updated.\n");
  return 0;
}

}  // namespace olvet::main_dispatch::handlers::handlers_charter
