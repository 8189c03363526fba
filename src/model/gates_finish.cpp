// The finish and hand-off gates, and the ownership fence that keeps anyone but the owner
// from completing an issue.
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/model/gates.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_time.hpp"
#include "src/model/ownership_transition.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/reconciler.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::gates {

namespace fs = std::filesystem;
namespace cw = git_remote::claims_worktree;
namespace own = ownership;
using model_types::Issue;

namespace {

// A refusal is an ordinary verdict with its reason, returned as a successful Result; errors are
// kept for steps that could not be carried out.
FinishVerdict finish_blocked(std::string reason) { return FinishVerdict{"BLOCKED", true, false, std::nullopt, {std::move(reason)}}; }

// removed says whether a worktree was torn down. finish adds the preserved work to this verdict
// when there was any.
FinishVerdict finished(bool removed) { return FinishVerdict{"FINISHED", false, removed, std::nullopt, {}}; }

// The owner's display label, else the stored id.
std::string owner_label(const workspace::Workspace& ws, const std::string& owner) {
  return service_people::owner_display_label(ws.people, owner).value_or(owner);
}

// The receiver of a hand-off may work in another clone: the execution branch goes to origin
// first, and work that no commit holds would stay behind, so it refuses the hand-off.
base::Status share_execution_work(const fs::path& root, std::string_view id, const std::string& target) {
  const auto repo = git_remote::runtime::find_repo_root(root);
  // Outside a repository there is no branch to share, so the hand-off is a change of the store
  // alone.
  if (!repo.ok()) return base::ok();
  if (const auto worktree = execution_worktree(*repo, id)) {
    // Porcelain output is empty for an unchanged worktree and lists untracked files too, so one
    // new file that was never added is enough to refuse the hand-off.
    auto status = git_remote::runtime::git_capture(*worktree, {"status", "--porcelain"});
    if (!status.ok()) return status.error();
    if (!base::unicode::trim_view(*status).empty()) {
      return base::error(fmt::format(
          "{0}'s worktree {1} holds changes that no commit contains, and {2} would not get them. Commit them there "
          "(`git -C {1} add -A && git -C {1} commit -m \"<what changed>\"`), then hand off again.",
          id, worktree->string(), target));
    }
  }
  // Runs even without a worktree, since the branch may hold commits after its worktree is gone.
  // The rewording keeps the original cause in parentheses.
  if (auto pushed = git_remote::integration::publish_execution_branch(*repo, id); !pushed) {
    return base::reworded(pushed.error(), fmt::format(
        "{0} was not handed off: its execution branch olvet/{0} could not be published to origin, so {1} could not "
        "start from your commits ({2}). Fix the cause, or push the branch yourself, then hand off again.",
        id, target, pushed.message()));
  }
  return base::ok();
}

}  // namespace

void to_json(base::json::Json& out, const FinishVerdict& verdict) {
  out = base::json::Json::object();
  out["status"] = verdict.status;
  out["blocked"] = verdict.blocked;
  out["worktree_removed"] = verdict.worktree_removed;
  // The key is left out when nothing was preserved, so readers must test for its presence.
  if (verdict.preserved) out["preserved"] = cw::to_json(*verdict.preserved);
  out["reasons"] = verdict.reasons;
}

void to_json(base::json::Json& out, const HandoffVerdict& verdict) {
  out = base::json::Json::object();
  out["status"] = verdict.status;
  out["blocked"] = verdict.blocked;
  out["id"] = verdict.id;
  // Both owner keys are written in every case, with null for nobody, unlike the optional preserved
  // key of the finish verdict.
  out["previous_owner"] = verdict.previous_owner ? base::json::Json(*verdict.previous_owner) : base::json::Json();
  out["owner"] = verdict.owner ? base::json::Json(*verdict.owner) : base::json::Json();
  out["ownership_epoch"] = verdict.ownership_epoch;
  out["reasons"] = verdict.reasons;
}

// Releases an owned issue first and clears its worktree second. The store is saved before the
// worktree is touched, so an error during teardown does not undo the saved stop. An unowned issue
// with a leftover worktree skips the ownership part and is only cleaned up, which anyone may do.
base::Result<FinishVerdict> finish(const fs::path& root, std::string_view id) {
  auto ws = workspace::Workspace::load_with_recorded_timestamps(root);
  if (!ws.ok()) return ws.error();
  Issue* issue = find_issue(ws->issues, id);
  if (issue == nullptr) return base::error(fmt::format("issue '{}' not found", id));
  const auto repo = git_remote::runtime::find_repo_root(root);
  if (!repo.ok()) return repo.error();
  // An unresolved acting person only keeps them from stopping an owned issue.
  const auto resolved = service_people::resolve_owner_person(*ws);
  const std::optional<std::string> actor = resolved.ok() ? std::optional<std::string>(*resolved) : std::nullopt;
  const std::optional<std::string> owner = issue->owner_id;
  const bool has_worktree = execution_worktree(*repo, id).has_value();

  // Compares two optionals: an unresolved actor is empty and so differs from any owner. Passing
  // this check with an owner set means actor holds that same id, which is what makes the later
  // dereference of actor valid.
  if (owner && actor != owner) {
    return finish_blocked(fmt::format(
        "{0} is working on {1} — only the owner can stop it (take it over with `olvet takeover {1}` if that's intended)",
        owner_label(*ws, *owner), id));
  }
  if (!owner && !has_worktree) {
    return finish_blocked(fmt::format("{} is not owned and has no worktree; nothing to finish", id));
  }
  if (owner) {
    (void)own::apply_transition(*issue, own::OwnershipTransitionKind::Stop, *actor, std::nullopt, std::nullopt,
                                model_time::current_recorded_at());
    if (auto saved = ws->save(); !saved) return saved.error();
    // With no worktree there is no uncommitted work to keep, so only the branch is left to
    // consider.
    if (!has_worktree) {
      git_remote::integration::delete_execution_branch_if_merged(*repo, id);
      return finished(false);
    }
  }
  // Must come before the removal: uncommitted files become a commit while the worktree still
  // exists, and an error here returns with the worktree in place.
  auto preserved = cw::preserve_uncommitted_worktree_state(*repo, id);
  if (!preserved.ok()) return preserved.error();
  auto teardown = cw::remove_worktree(*repo, id, true);
  if (!teardown.ok()) return teardown.error();
  // The removal can return normally and still have declined. That becomes an error, so the caller
  // is not told the worktree is gone.
  if (auto refused = teardown->refusal_reason(id)) return base::error(std::move(*refused));
  // An empty optional means there was nothing to preserve, and the branch may go if it is merged.
  // When work was preserved, this step is skipped so that the recovery commit's branch is not put
  // up for deletion.
  if (!*preserved) {
    git_remote::integration::delete_execution_branch_if_merged(*repo, id);
    return finished(true);
  }
  const auto& work = **preserved;
  FinishVerdict verdict = finished(true);
  verdict.reasons.push_back(fmt::format("preserved {} uncommitted file(s) as commit {} on {} before teardown — recover with `{}`",
                                        work.files.size(), work.commit.substr(0, 12), work.branch, work.recover_with));
  verdict.preserved = work;
  return verdict;
}

// Changes the owner in memory first, then publishes the branch, then saves. Any return before the
// save drops the loaded project, so the stored owner stays as it was.
base::Result<HandoffVerdict> handoff(const fs::path& root, std::string_view id, std::string_view target_user_id) {
  auto ws = workspace::Workspace::load_with_recorded_timestamps(root);
  if (!ws.ok()) return ws.error();
  // Surrounding blanks are cut before the lookup, so " ana " finds the person ana, and a target of
  // blanks alone is refused as empty.
  const std::string target(base::unicode::trim_view(target_user_id));
  if (target.empty()) return base::error("handoff requires a target person id");
  const bool registered = std::any_of(ws->people.begin(), ws->people.end(),
                                      [&](const model_types::Person& p) { return p.user_id == target; });
  if (!registered) {
    return base::error(fmt::format("person '{}' is not registered; register them before handing off", target));
  }
  // Unlike in finish, an unresolved person is an error here, because the transition is judged by
  // who asks for it.
  const auto actor = service_people::resolve_owner_person(*ws);
  if (!actor.ok()) return actor.error();
  Issue* issue = find_issue(ws->issues, id);
  if (issue == nullptr) return base::error(fmt::format("issue '{}' not found", id));

  // Copied before the transition, which can overwrite owner_id; the verdict reports the owner
  // before and after.
  const std::optional<std::string> previous = issue->owner_id;
  auto moved = own::apply_transition(*issue, own::OwnershipTransitionKind::Handoff, *actor, target, std::nullopt,
                                     model_time::current_recorded_at());
  if (!moved.ok()) return moved.error();
  HandoffVerdict verdict{"", false, std::string(id), previous, issue->owner_id, issue->ownership_epoch, {}};
  if (std::holds_alternative<own::OwnershipTransitionResult::Applied>(moved->value)) {
    // The branch has to reach origin before the new owner is saved. In the other order, a failed
    // push would leave the receiver owning an issue whose commits they cannot fetch.
    if (auto shared = share_execution_work(root, id, target); !shared) return shared.error();
    if (auto saved = ws->save(); !saved) return saved.error();
    verdict.status = "HANDED_OFF";
  } else if (std::holds_alternative<own::OwnershipTransitionResult::Unchanged>(moved->value)) {
    // Nothing changed hands, so nothing is published or saved.
    verdict.status = "NOOP";
  } else {
    verdict.status = "BLOCKED";
    verdict.blocked = true;
    // With no label to show, the reason reads for example "Nobody owns ISS-01; only the current
    // owner can hand it off".
    const std::string label =
        service_people::owner_display_label(ws->people, issue->owner_id).value_or(std::string("Nobody"));
    verdict.reasons.push_back(fmt::format("{} owns {}; only the current owner can hand it off", label, id));
  }
  return verdict;
}

// One reconcile pass from a blank state. Its result is dropped, so callers are not told when the
// refresh fails.
void refresh_ownership_view(const fs::path& root) {
  reconciler::ReconcilerState state;
  (void)reconciler::reconcile_tick(root, state);
}

// Returns nullopt when the completion may go on, else the text that run_completion_gates adds to
// its reasons. A project without a store has no owners to protect and passes, while a store that
// cannot be read, or that lacks the issue, gives a reason and so blocks.
std::optional<std::string> ownership_fence_reason(const fs::path& root, std::string_view id,
                                                  const workspace::Workspace* loaded) {
  if (!project_store::container::store_exists(root)) return std::nullopt;
  std::optional<workspace::Workspace> fresh;
  if (loaded == nullptr) {
    auto read = workspace::Workspace::load(root);
    if (!read.ok()) return fmt::format("could not read canonical ownership facts: {}.", read.message());
    fresh = std::move(*read);
  }
  const workspace::Workspace* ws = loaded != nullptr ? loaded : &*fresh;
  const Issue* issue = find_issue(ws->issues, id);
  if (issue == nullptr) return fmt::format("issue '{}' not found in the canonical store.", id);
  // An issue nobody owns is open to whoever completes it.
  if (!issue->owner_id) return std::nullopt;
  // owner and epoch are copied out now because issue points into the project that the next step
  // may move from; the message below still needs both.
  const std::string owner = *issue->owner_id;
  const std::uint64_t epoch = issue->ownership_epoch;
  // Resolving may register the acting person: on a copy, so the caller's project stays as read.
  workspace::Workspace probe = loaded != nullptr ? *loaded : std::move(*fresh);
  // Only a resolved person equal to the owner passes. When nobody can be resolved, the fence
  // holds.
  if (const auto actor = service_people::resolve_owner_person(probe); actor.ok() && *actor == owner) return std::nullopt;
  return fmt::format(
      "{0} owns {1} (ownership epoch {2}), so this completion is fenced (DEC-112). Take the issue over first (`olvet "
      "takeover {1}`) or hand it off.",
      owner_label(probe, owner), id, epoch);
}

}  // namespace olvet::model::gates
