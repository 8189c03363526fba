#include <iostream>
#include <sstream>
#include <utility>

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/cli/cli_render_catalog.hpp"
#include "src/model/cli/linting.hpp"
#include "src/model/cli/render.hpp"
#include "src/model/cli/support.hpp"
#include "src/model/workspace.hpp"
#include "src/model/workspace/one_issue.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
namespace render = model::cli::render;
namespace catalog = model::cli::cli_render_catalog;
using entry::print_err;
using entry::print_out;

namespace {

// Runs one report of the loaded workspace and prints what it wrote; records it could
// not read are named on standard error, never left out in silence.
template <class Report>
int print_report(const fs::path& root, Report&& report) {
  auto ws = load_workspace_to_read(root);
  std::ostringstream out;
  report(std::as_const(ws), out);
  print_out(out.str());
  print_err(render::quarantine_notice(ws));
  keep_until_exit(std::move(ws));
  return 0;
}

}  // namespace

HandlerExit run_list(const fs::path& root, std::string_view group_by, bool compact, bool linked,
             const model::cli::query::IssueQuery& query) {
  const bool by_document = model::cli::SectionMode::from_str(group_by).value == model::cli::SectionMode::Document;
  print_report(root, [&](const auto& ws, std::ostream& out) {
    render::cli_list_with_mode(ws, query, by_document, compact, out);
  });
  if (linked) {
    // Straight to standard output (synchronised with the C stream the list went to), so
    // each project shows as soon as it is read.
    catalog::cli_linked_summary(root, std::cout);
  }
  return 0;
}

namespace {

// The issue's own record and what its card names, or else the whole store.
model::workspace::Workspace load_for_show(const fs::path& root, std::string_view id) {
  namespace one_issue = model::workspace::one_issue;
  using model::workspace::Workspace;
  auto store = open_store(root);
  if (auto near = one_issue::load_issue_neighbourhood(store, id)) return std::move(*near);
  auto ws = Workspace::with_recorded_timestamps(root, Workspace::load_synced(store.root));
  if (!ws.ok()) exit_with_load_error(ws.message());
  return std::move(*ws);
}

}  // namespace

HandlerExit run_show(const fs::path& root, std::string_view id) {
  auto ws = load_for_show(root, id);
  std::ostringstream out;
  std::ostringstream err;
  render::cli_show(std::as_const(ws), id, out, err);
  print_out(out.str());
  // The not-found line is the whole report of an unknown id: exit 1, no "Error:" line.
  const std::string missing = err.str();
  print_err(missing);
  keep_until_exit(std::move(ws));
  return missing.empty() ? 0 : 1;
}

HandlerExit run_heatmap(const fs::path& root) { return print_report(root, render::cli_heatmap); }

HandlerExit run_labels(const fs::path& root) { return print_report(root, catalog::cli_labels); }

HandlerExit run_files(const fs::path& root) { return print_report(root, catalog::cli_files); }

HandlerExit run_refs(const fs::path& root, main_cli::RefKind kind) {
  const catalog::RefKind which = kind == main_cli::RefKind::Links       ? catalog::RefKind::Links
                                 : kind == main_cli::RefKind::DependsOn ? catalog::RefKind::DependsOn
                                                                        : catalog::RefKind::Both;
  return print_report(root, [&](const auto& ws, std::ostream& out) { catalog::cli_refs(ws, which, out); });
}

HandlerExit run_lint(const fs::path& root, bool strict) {
  const auto status = model::cli::linting::cli_lint(root, strict);
  if (status.ok()) return 0;
  print_err("Error: " + status.message() + "\n");
  return 1;
}

}  // namespace olvet::main_dispatch::handlers
