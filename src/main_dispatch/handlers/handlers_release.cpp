/*
 * Carries out the version and milestone commands. Each handler loads the workspace, finds the
 * alternative held by the command variant and hands it to a model operation. Three helpers cover
 * the shapes of result: a finished text, lines streamed before a status, and an in-memory change
 * that still has to be saved. Only the last of them saves here, so the other operations have to do
 * their own writing where they change something.
 */
#include "src/main_dispatch/handlers/handlers_release.hpp"

#include <sstream>

#include <fmt/format.h>

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/cli/milestones.hpp"
#include "src/model/cli/versions.hpp"
#include "src/model/service_release.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers::handlers_release {

namespace fs = std::filesystem;
namespace ms = main_cli::main_cli_milestone;
namespace vn = main_cli::main_cli_version;
namespace release = model::service_release;
using entry::print_out;

namespace {

// A text result printed as it is, a failure as "Error: ".
HandlerExit print_result(const base::Result<std::string>& result, std::string_view end = "") {
  if (!result.ok()) return fail(result.error());
  print_out(*result + std::string(end));
  return 0;
}

// The operation's own lines, then its failure once.
HandlerExit streamed(const std::ostringstream& out, const base::Status& status) {
  // Lines written before a failure are still shown, ahead of the error.
  print_out(out.str());
  return status.ok() ? 0 : fail(status.error());
}

// The change made in memory, saved only when it succeeded, the line printed only when saved.
HandlerExit changed_and_saved(model::workspace::Workspace& ws, const base::Status& changed, const std::string& line) {
  // The change has already been made when this runs, because the caller's call to the operation is
  // evaluated as an argument. Returning here skips the save, so a refused change stays in memory
  // and is dropped with the workspace.
  if (!changed.ok()) return fail(changed.error());
  if (auto saved = ws.save(); !saved.ok()) return fail(saved.error());
  print_out(line);
  return 0;
}

}  // namespace

HandlerExit run_version(const fs::path& root, const vn::VersionCommand& command) {
  auto ws = load_workspace(root);
  // The version text comes without a newline, so one is added; a failure does not get it.
  if (std::holds_alternative<vn::Get>(command)) return print_result(release::read_version(ws), "\n");
  if (const auto* bump = std::get_if<vn::Bump>(&command)) {
    // The dry-run flag goes to the operation, and the result is printed the same way in both
    // modes.
    return print_result(release::bump_version(ws, bump->target_version, bump->dry_run), "\n");
  }
  if (const auto* source = std::get_if<vn::SetSource>(&command)) {
    std::ostringstream out;
    const auto set = model::cli::versions::cli_version_set_source(ws, source->source_file, source->kind, out);
    return streamed(out, set);
  }
  // The last alternative is taken without a test. std::get throws std::bad_variant_access if a new
  // command is added without a branch above.
  const auto& assess = std::get<vn::Assess>(command);
  auto recorded = model::cli::versions::cli_version_assess(ws, assess.id, assess.impact, assess.facts);
  if (!recorded.ok()) return fail(recorded.error());
  // The count is left out when there are no facts; with two, the line ends in " (2 fact(s))".
  const std::string suffix = recorded->facts.empty() ? std::string() : fmt::format(" ({} fact(s))", recorded->facts.size());
  print_out(fmt::format("Recorded {} version impact for {}{}\n", model::model_types::version_impact_word(recorded->impact),
                        assess.id, suffix));
  return 0;
}

HandlerExit run_milestone(const fs::path& root, const ms::MilestoneCommand& command) {
  auto ws = load_workspace(root);
  if (const auto* made = std::get_if<ms::New>(&command)) {
    std::ostringstream out;
    // The title and optional target are passed as a braced aggregate, so their order must match
    // the fields of the parameter type.
    const auto created = model::cli::milestones::cli_milestone_new(ws, {made->title, made->target_version}, out);
    return streamed(out, created);
  }
  if (std::holds_alternative<ms::List>(command)) {
    std::ostringstream out;
    model::cli::milestones::cli_milestone_list(ws, out);
    print_out(out.str());
    return 0;
  }
  if (const auto* show = std::get_if<ms::Show>(&command)) {
    // Printed without an added newline, unlike the version texts above.
    return print_result(release::milestone_completion_summary(ws, show->id));
  }
  if (const auto* close = std::get_if<ms::Close>(&command)) {
    // Works on the workspace's milestones directly, and changed_and_saved then saves the whole
    // workspace. The message is built beforehand but shown only after that save.
    return changed_and_saved(ws, release::close_milestone(ws.milestones, close->id),
                             fmt::format("Closed milestone [{}]\n", close->id));
  }
  if (const auto* link = std::get_if<ms::Link>(&command)) {
    return changed_and_saved(ws, release::link_issue_to_milestone(ws, link->issue_id, link->milestone_id),
                             fmt::format("Linked [{}] to milestone [{}]\n", link->issue_id, link->milestone_id));
  }
  // Check is what remains after the branches above, so it is read without a test, as Assess is in
  // run_version.
  return print_result(release::release_readiness_report(ws, std::get<ms::Check>(command).id));
}

}  // namespace olvet::main_dispatch::handlers::handlers_release
