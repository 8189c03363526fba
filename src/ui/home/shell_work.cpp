/*
 * Creates the home shell's signals and runs the background work that fills them. Each operation
 * hands a task two functions: the first does the blocking work on captured copies and touches no
 * signal, the second receives an optional result and writes the signals. Where a line of text is
 * shown, an empty result becomes a fixed failure line, so a job that yields nothing still ends its
 * busy state. The busy flags in ShellState are read before a job starts and set right after, which
 * keeps a second click from starting the same work twice.
 */
#include "src/ui/home/shell_work.hpp"

#include <functional>

#include <fmt/format.h>

#include "src/mcp/setup.hpp"
#include "src/model/gates.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/project_backup.hpp"
#include "src/ui/app/background.hpp"
#include "src/ui/home/mod.hpp"
#include "src/ui/home/shell_tasks.hpp"

namespace olvet::ui::home::mod {

namespace fs = std::filesystem;
using inspector::V3RestoreHandoff;
using model::git_remote::integration::SyncReport;
using status_facts::ShellStatusFacts;


ShellState make_state(Cx& cx) {
  // The values are matched to ShellState's fields by position alone. Many neighbours have the same
  // type, so a swapped or misplaced line would still compile and connect the wrong signals.
  return ShellState{
      cx.state(V3Mode::Home),
      cx.state(false),
      cx.state(false),
      cx.state(false),
      cx.state(LeftPanelMode::Plan),
      cx.state<std::optional<std::string>>(std::nullopt),
      cx.state(false),
      cx.state<std::optional<SyncReport>>(std::nullopt),
      cx.state(false),
      cx.state(false),
      cx.state(false),
      cx.state<std::optional<std::string>>(std::nullopt),
      cx.state(false),
      cx.state<std::optional<std::string>>(std::nullopt),
      cx.state(false),
      cx.state(false),
      cx.lazy_state<ShellStatusFacts>(&status_facts::initial_status_facts),
      cx.state<std::optional<std::string>>(std::nullopt),
      cx.state<std::optional<V3RestoreHandoff>>(std::nullopt),
      cx.state(false),
      cx.state<std::optional<std::string>>(std::nullopt),
  };
}

// The status facts at mount and 15 seconds after each computation ends, written only
// when they differ; a refresh asked for meanwhile runs at once (after the running one).
std::function<void()> status_poll(Cx& cx, const fs::path& workspace, const Signal<ShellStatusFacts>& facts) {
  // Shared by the running closure, the pending timer and the function handed back to the caller.
  struct Poll {
    std::function<void()> run;
    std::uint64_t timer = 0;
    // Set when a refresh is asked for during a computation, and consumed when that computation
    // ends.
    bool again = false;
  };
  const auto task = cx.task<ShellStatusFacts>();
  const Timers timers = cx.timers();
  const auto poll = cx.ref<Poll>({});
  // Built only once per Poll: a later call that finds run already set keeps the first closure,
  // with the workspace and signal captured then.
  if (!poll->run) {
    // The closure is stored inside the Poll it refers to, so a strong pointer here would form a
    // cycle and the Poll would never be freed.
    std::weak_ptr<Poll> weak = poll;
    poll->run = [task, timers, facts, workspace, weak] {
      // A refresh by hand may come while a timer is pending. Without the cancel that timer would
      // fire as well and start a second chain of polls.
      if (auto p = weak.lock()) timers.cancel(p->timer);
      task.start([workspace] { return status_facts::compute_shell_status_facts(workspace); },
                 [timers, facts, weak](std::optional<ShellStatusFacts> next) {
                   // An empty result leaves the old facts in place, and polling still goes on
                   // below.
                   if (next && !(*next == facts.peek())) facts.set(std::move(*next));
                   auto p = weak.lock();
                   if (!p) return;
                   // The flag is cleared before the rerun, otherwise each completion would start
                   // another at once. Three requests during one computation lead to a single extra
                   // run, not three.
                   if (p->again) {
                     p->again = false;
                     p->run();
                     return;
                   }
                   // Armed only after a computation has ended, so a slow one delays the next
                   // instead of overlapping it.
                   p->timer = timers.after(kStatusPoll, [weak] {
                     if (auto again = weak.lock()) again->run();
                   });
                 });
    };
  }
  cx.on_mount([poll] {
    poll->run();
    return std::function<void()>();
  });
  std::weak_ptr<Poll> weak = poll;
  return [task, weak] {
    auto p = weak.lock();
    if (!p) return;
    // While the task runs, the request is only noted; the completion handler above picks it up, so
    // the facts are read again after the moment of the request.
    if (task.running()) {
      p->again = true;
    } else {
      p->run();
    }
  };
}

// Setup is only checked at mount; "Finish setup" runs it.
void setup_check(Cx& cx, const fs::path& workspace, const ShellState& s) {
  const auto task = cx.task<bool>();
  cx.on_mount([task, workspace, banner = s.setup_banner, offered = s.setup_offered] {
    task.start([workspace] { return mcp::setup::already_complete(workspace); },
               [banner, offered](std::optional<bool> complete) {
                 // Only a definite true keeps the banner away. A check that gave no result is
                 // treated like incomplete setup, and the offer is made.
                 if (complete && *complete) return;
                 banner.set(std::string(shell_tasks::kSetupIncomplete));
                 offered.set(true);
               });
    return std::function<void()>();
  });
}

void finish_setup(const Task<std::string>& task, const fs::path& workspace, const ShellState& s) {
  // The offer doubles as the guard: it is withdrawn before the task starts, so a second click
  // returns here. Nothing in this function offers it again, whatever the outcome.
  if (!s.setup_offered.peek()) return;
  s.setup_offered.set(false);
  s.setup_banner.set(std::string(shell_tasks::kFinishingSetup));
  task.start([workspace] { return shell_tasks::setup_banner_line(mcp::setup::perform_setup(workspace)); },
             [banner = s.setup_banner](std::optional<std::string> line) {
               banner.set(line ? std::move(*line) : std::string(shell_tasks::kSetupDidNotFinish));
             });
}

void catch_up(const Task<SyncOutcome>& task, const fs::path& workspace, const ShellState& s, bool from_modal) {
  if (s.syncing.peek()) return;
  if (from_modal) s.status_modal_open.set(false);
  s.syncing.set(true);
  s.sync_status.set(std::string(shell_tasks::kUpdatingProject));
  // Drops the previous report so it can't be shown beside the new run's status line.
  s.sync_report.set(std::nullopt);
  task.start(
      [workspace]() -> SyncOutcome {
        auto root = model::git_remote::runtime::find_repo_root(workspace);
        // No report goes with this line, and its absence is what later keeps the sync modal
        // closed.
        if (!root.ok()) return {fmt::format("Not in a git repository ({}).", root.message()), std::nullopt};
        SyncReport report = model::git_remote::integration::sync_with_remote(*root);
        // The summary is taken from the report before the next line moves the report away.
        std::string summary = report.ui_summary();
        return {std::move(summary), std::move(report)};
      },
      [s, from_modal](std::optional<SyncOutcome> outcome) {
        SyncOutcome result = outcome ? std::move(*outcome) : SyncOutcome{std::string(shell_tasks::kUpdateTaskFailed), {}};
        // Read before result.second is moved, so the test at the end doesn't rely on a moved-from
        // value.
        const bool reported = result.second.has_value();
        s.sync_status.set(std::move(result.first));
        s.sync_report.set(std::move(result.second));
        // Cleared after the status and report are written, so whoever sees syncing end finds the
        // results in place.
        s.syncing.set(false);
        if (from_modal && reported) s.sync_modal_open.set(true);
      });
}

void back_up(const Dialogs& dialogs, const Task<std::string>& task, const fs::path& workspace, const ShellState& s) {
  if (s.backing_up.peek() || !dialogs.pick_folder) return;
  dialogs.pick_folder("", [task, workspace, s](std::optional<fs::path> folder) {
    // Checked again because the picker answers later: a second picker may have been opened before
    // the first one's answer set the flag.
    if (!folder || s.backing_up.peek()) return;
    s.backing_up.set(true);
    s.backup_result.set(std::string(shell_tasks::kBackingUp));
    task.start(
        [workspace, folder = *folder] {
          return shell_tasks::backup_result_line(model::project_backup::back_up_project(workspace, folder));
        },
        [s](std::optional<std::string> line) {
          s.backup_result.set(line ? std::move(*line) : std::string(shell_tasks::kBackupDidNotRun));
          s.backing_up.set(false);
        });
  });
}

// One side for every conflicting record, on the pool; the facts drop the conflicts once
// it worked, and the next poll reads them again.
void resolve_conflicts(const Task<status_facts::ConflictResolution>& task, const fs::path& workspace,
                       const ShellState& s, const status_facts::ConflictChoice& choice) {
  if (s.resolving.peek()) return;
  s.resolving.set(true);
  s.resolve_result.set(std::nullopt);
  task.start([workspace, choice] { return status_facts::resolve_conflicts(workspace, choice); },
             [s](std::optional<status_facts::ConflictResolution> done) {
               s.resolving.set(false);
               s.resolve_result.set(done ? std::move(done->line) : std::string("The conflict was not resolved."));
               if (done && done->resolved) {
                 // durability_chip tests this list before anything else, so emptying it takes the
                 // conflict chip away without waiting for a poll. After a failure the list stays
                 // and the choice remains open.
                 s.status_facts.update([](ShellStatusFacts& f) { f.store_conflicts.clear(); });
               }
             });
}

// Whether a done issue's landing can be restored, on the pool; the answer is dropped
// when another target was opened meanwhile.
void check_restore(const fs::path& workspace, const ShellState& s, const std::weak_ptr<void>& alive,
                   const std::string& id, const issue_projection::V3IssueRow& row) {
  // The row must have a landing, which is read here unchecked. The values are copied into strings
  // because the job may run after the row is gone.
  const std::string commit = row.landing->first;
  const std::string tree = row.landing->second;
  const std::string status(row.status_key);
  app::background::run_job<std::optional<V3RestoreHandoff>>(
      s.selected_target, alive,
      [workspace, commit, tree, status]() -> std::optional<V3RestoreHandoff> {
        // The status is tested first, so the identity check is skipped for an issue that isn't
        // done.
        if (status == "done" && model::gates::landing_identity_verified(workspace, commit, tree)) {
          return V3RestoreHandoff{commit};
        }
        return std::nullopt;
      },
      [s, id](app::background::JobEnd<std::optional<V3RestoreHandoff>> end) {
        if (s.selected_target.peek() != id) return;
        // A failed job and a landing that can't be verified both clear the handoff.
        s.restore_handoff.set(end.value ? std::move(*end.value) : std::nullopt);
      });
}

}  // namespace olvet::ui::home::mod
