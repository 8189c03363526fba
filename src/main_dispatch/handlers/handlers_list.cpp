#include <sstream>

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/cli/render.hpp"
#include "src/model/cli/support.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
namespace render = model::cli::render;
using entry::print_err;
using entry::print_out;

int run_list(const fs::path& root, std::string_view group_by, bool compact,
             const model::cli::query::IssueQuery& query) {
  const auto ws = load_workspace(root);
  const bool by_document = model::cli::SectionMode::from_str(group_by).value == model::cli::SectionMode::Document;
  std::ostringstream out;
  render::cli_list_with_mode(ws, query, by_document, compact, out);
  print_out(out.str());
  return 0;
}

int run_show(const fs::path& root, std::string_view id) {
  const auto ws = load_workspace(root);
  std::ostringstream out;
  std::ostringstream err;
  render::cli_show(ws, id, out, err);
  print_out(out.str());
  // The not-found line is the whole report of an unknown id: exit 1, no "Error:" line.
  const std::string missing = err.str();
  print_err(missing);
  return missing.empty() ? 0 : 1;
}

int run_heatmap(const fs::path& root) {
  const auto ws = load_workspace(root);
  std::ostringstream out;
  render::cli_heatmap(ws, out);
  print_out(out.str());
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
