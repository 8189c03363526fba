// The start gate and the active-issue gate: who may begin an issue, and what beginning records.
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "src/model/focus.hpp"
#include "src/model/gates.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_time.hpp"
#include "src/model/ownership_transition.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/update.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::gates {

namespace fs = std::filesystem;
namespace cv = service::contract_validation;
namespace runtime = git_remote::runtime;
using model_types::Issue;
using model_types::Status;

namespace {

// `startable` is passed in because a block does not imply it is false: an incomplete contract
// alone blocks an issue that is still startable.
BeginVerdict blocked_verdict(ContractView contract, bool startable, std::vector<std::string> reasons) {
  return BeginVerdict{"BLOCKED", true, std::move(contract), startable, std::nullopt, std::move(reasons)};
}

// Fixes `startable` at true and leaves the reasons empty, so it fits only paths that have got past
// every refusal. Attaching uses it too, although the gates are not run there.
BeginVerdict open_verdict(std::string status, ContractView contract, std::optional<fs::path> worktree) {
  std::optional<std::string> path;
  if (worktree) path = worktree->string();
  return BeginVerdict{std::move(status), false, std::move(contract), true, std::move(path), {}};
}

// Saves first, so the focus moves only to an issue whose change is stored. The focus write is best
// effort: its result is dropped and cannot turn a saved begin into an error.
base::Status save_and_focus(workspace::Workspace& ws, const fs::path& root, std::string_view id) {
  if (auto saved = ws.save(); !saved) return saved;
  (void)focus::save_explicit_current_focus_issue_id(root, std::string(id));
  return base::ok();
}

}  // namespace

void to_json(base::json::Json& out, const BeginVerdict& verdict) {
  out = base::json::Json::object();
  out["status"] = verdict.status;
  out["blocked"] = verdict.blocked;
  contract_view_json(out["scope_contract"], verdict.scope_contract);
  out["startable"] = verdict.startable;
  if (verdict.worktree) out["worktree"] = *verdict.worktree;
  out["reasons"] = verdict.reasons;
}

// An unknown id is validated as an empty description, so callers need no separate null case.
ContractView current_scope_contract(const std::vector<Issue>& issues, std::string_view id) {
  const Issue* issue = find_issue(issues, id);
  return cv::validate_scope_contract(issue != nullptr ? std::string_view(issue->description) : std::string_view());
}

// Gathers every reason instead of stopping at the first, in the order contract, retirement,
// dependencies. It only reads the workspace, so it can run before anything is changed.
BeginGateOutcome begin_gates(const workspace::Workspace& workspace, std::string_view id) {
  BeginGateOutcome outcome;
  outcome.scope_contract = current_scope_contract(workspace.issues, id);
  const Issue* issue = find_issue(workspace.issues, id);
  // Views into the issue's own `depends_on` entries; they stay valid because the workspace is
  // const here and they are joined into text before returning.
  std::vector<std::string_view> unfinished;
  bool retired = false;
  if (issue != nullptr) {
    for (const auto& entry : issue->depends_on) {
      const auto target = plan::parse_dependency_target("local", entry);
      // Only a Done issue satisfies a dependency. An id that matches no issue, or a Declined one,
      // counts as unfinished: with entries A (Done) and B (not in the workspace), the reason reads
      // "blocked by unfinished dependency: B".
      const bool done = std::any_of(workspace.issues.begin(), workspace.issues.end(), [&](const Issue& other) {
        return other.id == target.second && other.status == Status::Done;
      });
      if (!done) unfinished.push_back(entry);
    }
    retired = issue->status == Status::Declined;
  }
  if (!outcome.scope_contract.complete) {
    outcome.reasons.push_back(
        fmt::format("Scope Contract incomplete (missing: {})", fmt::join(outcome.scope_contract.missing, ", ")));
  }
  if (retired) outcome.reasons.emplace_back("retired issues are not startable work");
  if (!unfinished.empty()) {
    outcome.reasons.push_back(fmt::format("blocked by unfinished {}: {}",
                                          unfinished.size() == 1 ? "dependency" : "dependencies",
                                          fmt::join(unfinished, ", ")));
  }
  // The contract is left out of `startable`, so callers must test `scope_contract.complete` as
  // well before they begin the issue.
  outcome.startable = !retired && unfinished.empty();
  return outcome;
}

namespace {

// The refusal of a start of an issue another person holds.
BeginVerdict held_by_other(const workspace::Workspace& ws, const Issue& issue) {
  // The issue must have an owner: the fallback `*issue.owner_id` is evaluated even when a display
  // label is found.
  const std::string label = service_people::owner_display_label(ws.people, issue.owner_id).value_or(*issue.owner_id);
  return blocked_verdict(current_scope_contract(ws.issues, issue.id), false,
                         {fmt::format("{0} is working on {1} (ownership epoch {2}). Take it over with `olvet takeover "
                                      "{1}` — their branch is preserved but they can no longer complete it.",
                                      label, issue.id, issue.ownership_epoch)});
}

}  // namespace

base::Result<BeginVerdict> start(const fs::path& root, std::string_view id) {
  // Must come before the load, which would otherwise read the store as it was before the refresh.
  // Callers of `start_loaded` do not get this step.
  refresh_ownership_view(root);
  auto ws = workspace::Workspace::load_with_recorded_timestamps(root);
  if (!ws.ok()) return ws.error();
  return start_loaded(*ws, root, id);
}

base::Result<BeginVerdict> start_loaded(workspace::Workspace& ws, const fs::path& root, std::string_view id) {
  Issue* issue = find_issue(ws.issues, id);
  if (issue == nullptr) return base::error(fmt::format("issue '{}' not found", id));
  const auto repo = runtime::find_repo_root(root);
  if (!repo.ok()) return repo.error();
  const auto actor = service_people::resolve_owner_person(ws);
  // An unresolved person is a verdict carrying the resolver's message, while a missing issue or
  // repository is an error. The gates have not run yet, so `startable` is simply reported as
  // false.
  if (!actor.ok()) return blocked_verdict(current_scope_contract(ws.issues, id), false, {actor.message()});

  if (issue->owner_id) {
    if (*issue->owner_id != *actor) return held_by_other(ws, *issue);
    // The owner attaches: the gates are not asked again and ownership stays as it is. A
    // hand-off from another clone left the work on origin's execution branch.
    (void)git_remote::integration::fetch_execution_branch(*repo, id);
    auto worktree = git_remote::claims_worktree::create_worktree(*repo, id);
    if (!worktree.ok()) return worktree.error();
    if (auto s = save_and_focus(ws, root, id); !s) return s.error();
    return open_verdict("ATTACHED", current_scope_contract(ws.issues, id), *worktree);
  }

  BeginGateOutcome gates = begin_gates(ws, id);
  if (!gates.startable || !gates.scope_contract.complete) {
    return blocked_verdict(std::move(gates.scope_contract), gates.startable, std::move(gates.reasons));
  }
  const std::string now = model_time::current_recorded_at();
  // Changes the issue inside `ws` in place. From here on an error can leave that change in memory
  // without it being stored, so the workspace should not be saved after a failed start.
  auto taken =
      ownership::apply_transition(*issue, ownership::OwnershipTransitionKind::Start, *actor, std::nullopt, std::nullopt, now);
  if (!taken.ok()) return taken.error();
  service::IssuePatch patch;
  patch.base_commit = runtime::head_sha(root);
  // The same timestamp goes to the ownership transition and the start time, so the two records
  // agree.
  patch.started_at = now;
  if (auto s = service::update_issue_by_id(ws.issues, id, patch); !s) return s.error();
  // Ownership is saved before the worktree is made, so a start that loses the race to another
  // clone creates no worktree.
  if (auto s = save_and_focus(ws, root, id); !s) {
    // Another clone's start won the store meanwhile: say who holds the issue now, as a
    // later start would.
    auto now = workspace::Workspace::load_with_recorded_timestamps(root);
    // Needs a fresh load, since `ws` already names the acting person as owner. If the load fails,
    // or the stored issue has no owner or the same one, the original save error is returned
    // instead.
    const Issue* held = now.ok() ? find_issue(now->issues, id) : nullptr;
    if (held != nullptr && held->owner_id && *held->owner_id != *actor) return held_by_other(*now, *held);
    return s.error();
  }
  // Ownership is saved: a failure here leaves it, and the next start by the owner attaches.
  auto worktree = git_remote::claims_worktree::create_worktree(*repo, id);
  if (!worktree.ok()) return worktree.error();
  return open_verdict("STARTED", std::move(gates.scope_contract), *worktree);
}

// Applies the same gates as a first start but does not look at the owner. Each successful call
// records the current HEAD as the base commit again, replacing the earlier one, and leaves the
// start time alone.
base::Result<BeginVerdict> set_active(const fs::path& root, std::string_view id) {
  auto ws = workspace::Workspace::load_with_recorded_timestamps(root);
  if (!ws.ok()) return ws.error();
  if (find_issue(ws->issues, id) == nullptr) return base::error(fmt::format("issue '{}' not found", id));
  BeginGateOutcome gates = begin_gates(*ws, id);
  if (!gates.startable || !gates.scope_contract.complete) {
    return blocked_verdict(std::move(gates.scope_contract), gates.startable, std::move(gates.reasons));
  }
  service::IssuePatch patch;
  patch.status = Status::Active;
  patch.base_commit = runtime::head_sha(root);
  if (auto s = service::update_issue_by_id(ws->issues, id, patch); !s) return s.error();
  if (auto s = save_and_focus(*ws, root, id); !s) return s.error();
  return open_verdict("ACTIVE", std::move(gates.scope_contract), std::nullopt);
}

}  // namespace olvet::model::gates
