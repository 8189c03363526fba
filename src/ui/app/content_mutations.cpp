/*
 * Applies the issue edits of the dashboard in two steps: the change goes into the signals in
 * memory first, so the screen shows it at once, and is then handed to the save functions. Local
 * edits patch one issue through the service and save it against a baseline taken before the patch.
 * Linked edits change a copy of the project on screen, put it back into both signals that hold it,
 * and queue a write that may also commit and push a cached clone. A move to Done must pass the
 * contract check first and may then add the issue to the active plan.
 */
#include "src/ui/app/content_mutations.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/git_remote/remote.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/model_time.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/service/update.hpp"
#include "src/model/workspace.hpp"
#include "src/model/workspace/single_record.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/dashboard.hpp"

namespace olvet::ui::app::content_mutations {

namespace fs = std::filesystem;
using model::model_types::Issue;
using model::model_types::Status;
using model::workspace::Workspace;
using model::workspace::single_record::CheckedPersistOutcome;

namespace {

// Gives back a copy, not a pointer, so the result can serve as a baseline that stays unchanged
// when the list is edited afterwards.
template <class List>
std::optional<Issue> find_issue(const List& issues, std::string_view id) {
  const auto found = std::find_if(issues.begin(), issues.end(), [&](const Issue& i) { return i.id == id; });
  if (found == issues.end()) return std::nullopt;
  return *found;
}

std::string edited(std::string_view id) { return fmt::format("Edited {}", id); }

// A saved change moves the revision on, once its save has ended.
utils::SaveDone advance(const Signal<std::uint64_t>& local_revision) {
  return [local_revision](bool saved) {
    if (saved) local_revision.set(local_revision.peek() + 1);
  };
}

// Patches the list through the service; a refusal is the "Save failed" toast.
bool patch_list(const state::AppState& app, std::string_view id, const model::service::IssuePatch& patch) {
  // On a copy of that issue alone, then put in its place.
  const IssueList& list = app.issues.peek();
  // An unknown id gives size() here. `one` then stays empty, and the service is still asked, so
  // its status decides what the user is told.
  const std::size_t at = list.index_of(id);
  std::vector<Issue> one;
  if (at != list.size()) one.push_back(list[at]);
  base::Status patched = model::service::update_issue_by_id(one, id, patch);
  if (patched.ok()) {
    // The shared list is touched only after the service accepted the patch, so a refused edit
    // leaves the screen as it was.
    if (one.size() == 1) app.issues.update([&](IssueList& issues) { issues.replace(at, std::move(one.front())); });
    return true;
  }
  utils::add_toast(app, fmt::format("Save failed: {}", patched.message()), true);
  return false;
}

void local_edit(const state::AppState& app, const Signal<std::uint64_t>& local_revision, std::string_view id,
                const model::service::IssuePatch& patch) {
  // Must be read before patch_list, which changes the same list; taken later, the baseline would
  // already hold the edit and the checked save could not tell what the edit began from.
  std::optional<Issue> baseline = find_issue(app.issues.peek(), id);
  if (!patch_list(app, id, patch)) return;
  utils::persist_issue_checked(app, id, std::move(baseline), edited(id), advance(local_revision));
}

std::string trimmed(std::string_view text) { return std::string(base::unicode::trim_view(text)); }

// `git -C repo <verb> args...` under the limit: its finished output, or "Failed to run git
// {verb}: {}" and "git {verb} timed out after {}ms".
base::Result<base::process::Finished> run_bounded(const fs::path& repo, const std::string& verb,
                                                  const std::vector<std::string>& args, std::chrono::milliseconds limit,
                                                  bool network) {
  base::process::Command command = model::git_remote::runtime::git_mut(false);
  command.arg("-C").arg(repo.string()).arg(verb);
  for (const std::string& a : args) command.arg(a);
  // Only the push asks for this; the commit works on the local repository alone.
  if (network) model::git_remote::remote::apply_olvet_network_auth_env(repo, command);
  base::process::Outcome outcome = model::git_remote::runtime::output_with_timeout(std::move(command), limit);
  if (const auto* failed = std::get_if<base::process::Failed>(&outcome)) {
    return base::error(fmt::format("Failed to run git {}: {}", verb, failed->message));
  }
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    return base::error(fmt::format("git {} timed out after {}ms", verb, limit.count()));
  }
  // A command that ran but exited with an error also arrives here as a value, so callers must
  // still test success().
  return std::move(std::get<base::process::Finished>(outcome));
}

// The commit of a cached clone: under the local git limit, as a signing prompt would
// otherwise freeze the interface. True when something was committed.
base::Result<bool> commit_clone(const fs::path& repo) {
  auto finished = run_bounded(repo, "commit", {"-m", std::string(kLinkedCommitMessage)},
                              model::git_remote::runtime::local_git_timeout(), false);
  if (!finished.ok()) return finished.error();
  const base::process::Finished& done = *finished;
  if (done.success()) return true;
  const std::string out = base::unicode::to_valid_utf8(done.out);
  const std::string err = base::unicode::to_valid_utf8(done.err);
  // Git exits with an error when there is nothing to commit, so that case is told apart by its
  // message, looked for in both streams. It yields false rather than a failure.
  if (out.find("nothing to commit") != std::string::npos || err.find("nothing to commit") != std::string::npos) {
    return false;
  }
  return base::error(fmt::format("git commit failed: {}", trimmed(err)));
}

base::Status push_clone(const fs::path& repo) {
  auto finished = run_bounded(repo, "push", {"-q"}, model::git_remote::store::remote_repo_timeout(), true);
  if (!finished.ok()) return finished.error();
  if (!finished->success()) return base::error(fmt::format("git push failed: {}", trimmed(finished->err)));
  return base::ok();
}

// Stages, commits and pushes in that order, stopping at the first error. When the commit finds
// nothing to record, this returns ok without a push.
base::Status publish_clone(const fs::path& root) {
  const std::optional<fs::path> repo = model::git_remote::runtime::find_git_root(root);
  if (!repo) return base::error("No .git directory found above workspace path");
  if (base::Status added = model::git_remote::runtime::run_git(*repo, {"add", "-A"}); !added.ok()) return added;
  auto committed = commit_clone(*repo);
  if (!committed.ok()) return committed.error();
  if (!*committed) return base::ok();
  return push_clone(*repo);
}

// The linked edits work on a copy of the project on screen, then put it back.
template <class Change>
void linked_edit(const state::AppState& app, const Signal<std::uint64_t>& local_revision, const EditRequest& request,
                 Change&& change) {
  const std::optional<state::LinkedProjectEntry>& shown = app.active_linked_project.peek();
  if (!shown) return;
  // All changes go to this copy first, so a refused change leaves the signals untouched.
  state::LinkedProjectEntry copy = *shown;
  // Taken before `change` runs, so it holds the issue as it was when this edit began.
  const std::optional<Issue> baseline = find_issue(copy.issues, request.first);
  // May be the end iterator when the id is not in the project, so each `change` has to test it
  // before writing through it.
  const auto target =
      std::find_if(copy.issues.begin(), copy.issues.end(), [&](const Issue& i) { return i.id == request.first; });
  // False is a veto: nothing is shown, queued or counted.
  if (!change(copy, target)) return;
  // The project lives in two signals, the list and the one on screen. Both get the new issues,
  // otherwise a reader of the list, such as the plan append, would still see the old status.
  app.linked_projects.update([&](std::vector<state::LinkedProjectEntry>& entries) {
    for (auto& entry : entries) {
      if (entry.key == copy.key) entry.issues = copy.issues;
    }
  });
  app.active_linked_project.set(copy);
  // On screen at once; written to the linked project (and its clone pushed) in its turn
  // among the dashboard's saves, off the UI thread.
  utils::QueuedSave save;
  save.pending = fmt::format("Saving {}\xe2\x80\xa6", request.first);
  // The save owns copies of the project and the baseline, so it writes the state of this edit even
  // if further edits are made while it waits in the queue.
  save.begin = [local_revision, copy = std::move(copy), id = request.first,
                baseline]() -> std::optional<utils::SaveWork> {
    return utils::SaveWork([local_revision, copy, id, baseline]() -> utils::SaveEnd {
      // Reports its own failures and returns nothing, so the revision moves on after the attempt
      // whatever its result.
      save_linked_project_to_disk(copy, id, baseline);
      return [local_revision] { local_revision.set(local_revision.peek() + 1); };
    });
  };
  utils::enqueue_save(app, std::move(save));
}

}  // namespace

// Blank text, including text of only whitespace, gets the message that there is no contract at
// all; text with some fields missing gets a list of them. An ok status means the move may go
// ahead.
base::Status done_transition_block(std::string_view id, std::string_view resolution) {
  if (base::unicode::trim_view(resolution).empty()) {
    return base::error(fmt::format(
        "Can't mark {} done: it has no Resolution Contract.\nAdd What changed / Why / Verification / Handoff first.",
        id));
  }
  const auto check = model::service::contract_validation::validate_resolution_contract(resolution);
  if (check.missing.empty()) return base::ok();
  return base::error(fmt::format("Can't mark {} done: incomplete Resolution Contract.\nMissing:\n{}", id,
                                 model::service::contract_validation::missing_fields_report(resolution, check.missing)));
}

void delete_issue(const state::AppState& app, const Signal<std::uint64_t>& local_revision, std::string_view id) {
  // The list is updated only if it holds the id, which spares an update that would change nothing.
  // The deletion is passed on to the store either way.
  if (app.issues.peek().find(id) != nullptr) app.issues.update([&](IssueList& issues) { (void)issues.erase_id(id); });
  utils::persist_deleted_issue(app, id, "", advance(local_revision));
}

void update_labels(const state::AppState& app, const Signal<std::uint64_t>& local_revision, const EditRequest& request) {
  model::service::IssuePatch patch;
  // The typed text is one comma-separated string, and the parsed list is what the patch carries.
  patch.labels = model::cli::batch::parse_csv(request.second);
  local_edit(app, local_revision, request.first, patch);
}

void update_resolution(const state::AppState& app, const Signal<std::uint64_t>& local_revision,
                       const EditRequest& request) {
  model::service::IssuePatch patch;
  patch.resolution = request.second;
  local_edit(app, local_revision, request.first, patch);
}

// The contract check and the plan append apply only to a real move into Done. Setting Done on an
// issue that is already Done skips both and is just saved.
void update_status(const state::AppState& app, const Signal<std::uint64_t>& local_revision, const EditRequest& request) {
  const std::string& id = request.first;
  const Status status = model::model_types::status_from_str(request.second);
  std::optional<Issue> baseline = find_issue(app.issues.peek(), id);
  const bool was_done = baseline && baseline->status == Status::Done;
  if (baseline && !was_done && status == Status::Done) {
    // Checked against the resolution already in the list, before any patch, so a refused move
    // changes nothing and shows only the toast.
    if (const base::Status block = done_transition_block(id, baseline->resolution); !block.ok()) {
      utils::add_toast(app, block.message(), true);
      return;
    }
  }
  model::service::IssuePatch patch;
  patch.status = status;
  if (!patch_list(app, id, patch)) return;
  // The order of the tests matters: the append changes the plans, so it runs only for a new move
  // to Done. It is told not to save, since the plans are written together with the issue below. If
  // the plan did not change, control falls through to the ordinary save.
  if (status == Status::Done && !was_done &&
      append_completed_issue_to_plan(app, model::plan::kLocalKey, id, app.issues.peek(), app.linked_projects.peek(),
                                     false)) {
    if (!find_issue(app.issues.peek(), id)) return;
    // Saved with the plans, checked like every other save of an existing issue.
    utils::persist_issue_with_plans_checked(app, id, app.plans.peek(), edited(id), advance(local_revision));
    return;
  }
  utils::persist_issue_checked(app, id, std::move(baseline), edited(id), advance(local_revision));
}

bool append_completed_issue_to_plan(const state::AppState& app, std::string_view project_key, std::string_view id,
                                    const IssueList& local,
                                    const std::vector<state::LinkedProjectEntry>& linked, bool save) {
  // Tells whether a plan entry counts as done: local entries are looked up in `local`, others in
  // the linked project with their key. An entry whose project or issue is not found counts as not
  // done.
  const auto done = [&](const model::plan::PlanEntry& entry) {
    if (entry.project_key == model::plan::kLocalKey) {
      const Issue* found = local.find(entry.issue_id);
      return found != nullptr && found->status == Status::Done;
    }
    const auto project = std::find_if(linked.begin(), linked.end(),
                                      [&](const state::LinkedProjectEntry& p) { return p.key == entry.project_key; });
    if (project == linked.end()) return false;
    const auto found = std::find_if(project->issues.begin(), project->issues.end(),
                                    [&](const Issue& i) { return i.id == entry.issue_id; });
    return found != project->issues.end() && found->status == Status::Done;
  };
  // Set from inside the update callback and read right after it, so the result tells whether this
  // append altered the plan.
  bool changed = false;
  app.plans.update([&](model::plan::AllPlans& plans) {
    changed = plans.active_plan_mut().append_completed_entry(project_key, id, done);
  });
  // With `save` false the changed plans exist only in memory, and writing them is left to the
  // caller.
  if (!save || !changed) return changed;
  // Saved in its turn among the dashboard's saves, off the UI thread.
  utils::QueuedSave queued;
  queued.pending = "Saving the plan\xe2\x80\xa6";
  // The root is fixed now, so the save goes to the workspace that was open at the time of the
  // edit. The plans are read only when the save's turn comes, so changes made to them while it
  // waited are included.
  queued.begin = [app, root = get_workspace_path()]() -> std::optional<utils::SaveWork> {
    return utils::SaveWork([app, root, plans = app.plans.peek()]() -> utils::SaveEnd {
      // A failed save ends here with a printed line; the plans in memory are neither reloaded nor
      // rolled back.
      if (const base::Status saved = plans.save(root); !saved.ok()) {
        return [line = fmt::format("Failed to save Plan: {}", saved.message())] { utils::print_error_line(line); };
      }
      std::string line;
      // By now the plans are on disk, so a failed commit does not end the work: its message is
      // kept and printed after the reload.
      if (const auto committed = model::id_collisions::publish_saved_change(root, utils::kUiCommitMessage);
          !committed.ok()) {
        line = fmt::format("Failed to commit Plan store mutation: {}", committed.message());
      }
      // The saved value's baseline is spent: the store would refuse a second save from it.
      return [app, line, stored = model::plan::AllPlans::load(root)]() mutable {
        app.plans.set(std::move(stored));
        utils::count_write(app.issues);
        if (!line.empty()) utils::print_error_line(line);
      };
    });
  };
  utils::enqueue_save(app, std::move(queued));
  return changed;
}

void update_linked_labels(const state::AppState& app, const Signal<std::uint64_t>& local_revision,
                          const EditRequest& request) {
  // `target` points into `copy`, so writing through it changes the copy that linked_edit then
  // publishes and saves.
  linked_edit(app, local_revision, request, [&](state::LinkedProjectEntry& copy, auto target) {
    if (target != copy.issues.end()) target->labels = model::cli::batch::parse_csv(request.second);
    return true;
  });
}

void update_linked_resolution(const state::AppState& app, const Signal<std::uint64_t>& local_revision,
                              const EditRequest& request) {
  linked_edit(app, local_revision, request, [&](state::LinkedProjectEntry& copy, auto target) {
    if (target != copy.issues.end()) target->resolution = request.second;
    return true;
  });
}

void update_linked_status(const state::AppState& app, const Signal<std::uint64_t>& local_revision,
                          const EditRequest& request) {
  const Status status = model::model_types::status_from_str(request.second);
  // These carry results out of the callback. `ran` stays false when no linked project is on screen
  // or the contract check refused the move, and either case must keep the plan untouched.
  bool was_done = false;
  bool ran = false;
  std::string key;
  linked_edit(app, local_revision, request, [&](state::LinkedProjectEntry& copy, auto target) {
    if (target != copy.issues.end()) {
      was_done = target->status == Status::Done;
      if (!was_done && status == Status::Done) {
        if (const base::Status block = done_transition_block(request.first, target->resolution); !block.ok()) {
          utils::add_toast(app, block.message(), true);
          return false;
        }
      }
      target->status = status;
      // The status is set directly here, not through the service's patch, so the timestamps have
      // to be brought in line by hand.
      model::model_time::sync_issue_timestamps(*target, model::model_time::current_recorded_at());
    }
    ran = true;
    key = copy.key;
    return true;
  });
  // Runs after linked_edit so that the linked projects read here already hold the new status. No
  // issue save carries the plans along in this case, so the append queues its own, behind the one
  // for the issue.
  if (ran && status == Status::Done && !was_done) {
    (void)append_completed_issue_to_plan(app, key, request.first, app.issues.peek(), app.linked_projects.peek(), true);
  }
}

void save_linked_project_to_disk(const state::LinkedProjectEntry& entry, std::string_view issue_id,
                                 const std::optional<Issue>& baseline) {
  // An entry without a root has no place on disk to write to, so its edit stays in memory.
  if (!entry.root) return;
  const fs::path& root = *entry.root;
  // Only the edited issue is written, and only over the copy the edit began from.
  if (const std::optional<Issue> issue = find_issue(entry.issues, issue_id)) {
    // The baseline lets the store notice that the record on disk is no longer the one the edit
    // started from.
    auto saved = Workspace::persist_single_issue_checked(root, *issue, baseline);
    if (!saved.ok()) {
      utils::print_error_line(fmt::format("Failed to save linked project '{}': {}", entry.key, saved.message()));
      return;
    }
    // A conflict comes back as a successful result with its own outcome, so testing ok() alone
    // would miss it. Returning here also keeps the clone from being committed and pushed.
    if (const auto* conflict = std::get_if<CheckedPersistOutcome::Conflict>(&saved->outcome)) {
      std::string fields;
      // Joins the names with commas: "title" and "status" give "title, status". An empty list is
      // worded as "untracked fields" below.
      for (const std::string& f : conflict->changed_fields) fields += (fields.empty() ? "" : ", ") + f;
      utils::print_error_line(fmt::format("Failed to save linked project '{}': {}",
                             entry.key,
                             fmt::format("{} changed there since it was loaded ({}); nothing was written. Reopen the "
                                         "project and edit it again.",
                                         issue_id, fields.empty() ? "untracked fields" : fields)));
      return;
    }
  }
  // For a project that is not a cached clone the work ends with the file write; committing there
  // is left alone.
  if (!model::git_remote::runtime::is_cache_clone(root)) return;
  // The issue is already written at this point, so a failed publish is only reported and the
  // change stays in the clone.
  if (const base::Status published = publish_clone(root); !published.ok()) {
    utils::print_error_line(fmt::format("Failed to push changes for '{}': {}", entry.key, published.message()));
  }
}

}  // namespace olvet::ui::app::content_mutations
