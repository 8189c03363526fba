/*
 * Fills missing issue timestamps, first in the list on screen and then on disk, and brings the
 * issue index up to date. The disk half of the backfill and the index work run at lowered priority
 * on detached threads. Each kind has its own counter, raised before the thread starts and lowered
 * as its last step, which is what the two wait functions watch. The effect hands its thread the
 * ids it filled and the one time text it used, so screen and store get the same value.
 */
#include "src/ui/app/app_runtime.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "base/src/background_priority.hpp"
#include "base/src/work_count.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/model_time.hpp"
#include "src/model/opened_store.hpp"
#include "src/ui/app/utils.hpp"

namespace olvet::ui::app::app_runtime {

namespace fs = std::filesystem;
using model::model_types::Issue;

namespace {

// Counts the backfill threads, which nobody joins.
base::work_count::WorkCount& backfills() {
  // Allocated once and not freed, so a detached thread still running while the process exits can
  // lower the count without touching a destroyed object.
  static auto* count = new base::work_count::WorkCount;
  return *count;
}

}  // namespace

// Works from a fresh load, not the list on screen, so changes saved since then are kept. An id no
// longer in the store is passed over, as the loop walks the loaded issues.
base::Status save_backfilled_timestamps(const fs::path& root, const std::vector<std::string>& ids,
                                        const std::string& time) {
  auto ws = model::workspace::Workspace::load(root);
  if (!ws.ok()) return ws.error();
  bool filled = false;
  for (Issue& issue : ws->issues) {
    if (std::find(ids.begin(), ids.end(), issue.id) == ids.end()) continue;
    // The call stands left of `||` on purpose: the other way round, the first filled issue would
    // short-circuit the rest.
    filled = model::model_time::sync_issue_timestamps(issue, time) || filled;
  }
  // When every listed issue already has its timestamps, nothing is written or committed.
  if (!filled) return base::ok();
  if (auto saved = ws->save(); !saved.ok()) return saved;
  // Commits only after the save succeeded; a failure here is returned with the issue files already
  // written.
  if (auto published = model::id_collisions::publish_saved_change(root, utils::kUiCommitMessage); !published.ok()) {
    return published.error();
  }
  return base::ok();
}

void setup_recorded_at_backfill(Cx& cx, const fs::path& root, const Signal<bool>& backfilled,
                                const Signal<IssueList>& issues, const Signal<std::vector<model::model_types::Decision>>&,
                                const Signal<std::vector<model::model_types::Person>>&, const Signal<bool>& briefs) {
  cx.effect([root, backfilled, issues, briefs] {
    // A brief holds its times as the index has them, filled in memory only.
    if (briefs.cell && briefs.get()) return;
    // Both early returns come before the flag is set, so a run stopped by `briefs` leaves the
    // backfill still to be done.
    if (backfilled.get()) return;
    backfilled.set(true);
    std::vector<IssueList::Ptr> list = issues.get().shared();
    const std::string time = model::model_time::current_recorded_at();
    std::vector<std::string> ids;
    for (IssueList::Ptr& shared : list) {
      // Tried on the timestamps alone: only an issue that lacks one is copied.
      Issue times;
      // The trial sees only these four fields. If `sync_issue_timestamps` came to depend on
      // another one, it would have to be copied here too, or trial and real fill could disagree.
      times.status = shared->status;
      times.recorded_at = shared->recorded_at;
      times.started_at = shared->started_at;
      times.closed_at = shared->closed_at;
      if (!model::model_time::sync_issue_timestamps(times, time)) continue;
      Issue issue = *shared;
      (void)model::model_time::sync_issue_timestamps(issue, time);
      ids.push_back(issue.id);
      // Replaces the pointer in the copied list and leaves the old issue as it was for other
      // holders; unchanged issues stay shared.
      shared = std::make_shared<const Issue>(std::move(issue));
    }
    if (ids.empty()) return;
    issues.set(IssueList(std::move(list)));
    // Counted before the thread exists, so a wait that begins right after this effect can't find
    // zero too early.
    base::work_count::started(backfills());
    std::thread([root, ids = std::move(ids), time] {
      base::background_priority::lower_current_thread();
      // A failed save is only reported: the filled times stay on screen, and the flag stays set,
      // so this dashboard does not try again.
      if (const base::Status saved = save_backfilled_timestamps(root, ids, time); !saved.ok()) {
        utils::print_error_line(fmt::format("Recorded-time backfill failed: {}", saved.message()));
      }
      base::work_count::ended(backfills());
    }).detach();
  });
}

bool wait_for_backfills(std::chrono::milliseconds limit) { return base::work_count::wait_until_none(backfills(), limit); }

namespace {

base::work_count::WorkCount& index_catch_ups() {
  static auto* count = new base::work_count::WorkCount;
  return *count;
}

}  // namespace

// The index itself is dropped; the call is made for the update it does on the way. `root` is
// captured by value because the thread outlives this call.
void start_index_catch_up(const fs::path& root) {
  base::work_count::started(index_catch_ups());
  std::thread([root] {
    base::background_priority::lower_current_thread();
    (void)model::opened_store::open_synced(root).issue_index();
    base::work_count::ended(index_catch_ups());
  }).detach();
}

bool wait_for_index_catch_ups(std::chrono::milliseconds limit) {
  return base::work_count::wait_until_none(index_catch_ups(), limit);
}

}  // namespace olvet::ui::app::app_runtime
