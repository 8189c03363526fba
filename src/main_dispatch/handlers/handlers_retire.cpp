/*
 * Carries out four commands that take an issue out of ongoing work: delete, decline, supersede and
 * shelve. The handlers load the workspace, pass the change to model::cli::retire and turn its
 * result into printed text and an exit code. Decline and supersede share one way of reporting,
 * since either can give up a worktree, while delete goes on to remove the id from the plans.
 */
#include <algorithm>
#include <iostream>

#include <fmt/format.h>

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/cli/retire.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
using entry::print_err;
using entry::print_out;

namespace {

// The flag in the outcome says whether ownership and worktree went too; it is read only after the
// error check, because a failed outcome holds no value.
HandlerExit retired(const base::Result<bool>& outcome, std::string line) {
  if (!outcome.ok()) return fail(outcome.error());
  if (*outcome) line += "  released ownership and removed the execution worktree\n";
  print_out(line);
  return 0;
}

}  // namespace

HandlerExit run_delete(const fs::path& root, std::string_view id, bool force) {
  auto ws = load_workspace(root);
  // The prompt and its answer go through the standard streams; stdio and iostreams share
  // one buffer, so the prompt is out before the answer is read.
  if (auto deleted = model::cli::retire::cli_delete(ws, id, force, std::cin, std::cout); !deleted.ok()) {
    std::cout.flush();
    return fail(deleted.error());
  }
  std::cout.flush();
  // Success alone does not prove that the issue is gone, so the list is searched again; while the
  // id is there, the plans keep their entries.
  const bool still_there =
      std::any_of(ws.issues.begin(), ws.issues.end(), [&](const auto& issue) { return issue.id == id; });
  if (still_there) return 0;
  auto pruned = model::plan::AllPlans::prune_issue_everywhere(root, "local", id);
  // The issue is already deleted at this point, so a failed prune is only a warning and the
  // command still returns 0.
  if (!pruned.ok()) {
    print_err(fmt::format("Warning: deleted {} but could not prune it from plan(s): {}\n", id, pruned.message()));
    return 0;
  }
  if (*pruned > 0) {
    print_out(fmt::format("Pruned {} plan {} referencing {}.\n", *pruned, *pruned == 1 ? "entry" : "entries", id));
  }
  return 0;
}

HandlerExit run_decline(const fs::path& root, std::string_view id, std::string_view reason) {
  auto ws = load_workspace(root);
  return retired(model::cli::retire::cli_decline(ws, root, id, reason), fmt::format("Declined [{}]\n", id));
}

HandlerExit run_supersede(const fs::path& root, std::string_view id, std::string_view replacement, std::string_view reason) {
  auto ws = load_workspace(root);
  return retired(model::cli::retire::cli_supersede(ws, root, id, replacement, reason),
                 fmt::format("Superseded [{}] by [{}]\n", id, replacement));
}

HandlerExit run_shelve(const fs::path& root, std::string_view id, std::string_view reason) {
  auto ws = load_workspace(root);
  if (auto shelved = model::cli::retire::cli_shelve(ws, id, reason); !shelved.ok()) return fail(shelved.error());
  print_out(fmt::format("Shelved [{}]\n", id));
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
