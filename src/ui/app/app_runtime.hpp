#pragma once
// The live reload of an open project: an inotify watcher on the root, `.olvet` and every
// directory of `.olvet/records`, and the store owner's change broadcast, both feeding one
// queue; after a 30 ms quiet period the loop reads the changed issues (or everything) on
// the blocking pool and puts them on screen unless a local save came in between. Also the
// recorded-time backfill that fills missing issue timestamps once per mounted dashboard,
// and the host of the issue modal.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <map>
#include <unordered_map>

#include "base/src/result.hpp"
#include "src/model/display.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/execution.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::app_runtime {

struct RefreshSignal {
  // The paths of one file-system event, at least one of them not ignorable.
  struct Paths {
    std::vector<std::filesystem::path> paths;
  };
  struct StoreEvent {};
  std::variant<Paths, StoreEvent> value;
};

// A store that reads without an error but not as it is: `records_gone` when the records
// folder vanished (the store reads as empty, though nothing was deleted), else records set
// aside as unreadable. `message` names them and what to run.
struct StoreDamage {
  std::string message;
  bool records_gone = false;

  friend bool operator==(const StoreDamage&, const StoreDamage&) = default;
};

struct RefreshPlan {
  std::vector<std::string> issue_ids;  // distinct, first seen first
  bool reload_plans = false;
  bool full = false;

  friend bool operator==(const RefreshPlan&, const RefreshPlan&) = default;
};

struct ReloadResult {
  struct Full {
    // The issues as read, sharing those that did not change with the list on screen when
    // the reload began, and their baselines, made where the load ran.
    IssueList issues;
    std::map<std::string, IssueList::Ptr, std::less<>> read;
    std::vector<model::model_types::Decision> decisions;
    std::vector<model::model_types::Person> people;
    model::plan::AllPlans plans;
    std::optional<std::string> current_focus;
  };
  struct Issues {
    // One per requested id, in request order; no issue when its record is gone.
    std::vector<std::pair<std::string, std::optional<model::model_types::Issue>>> changes;
    std::optional<model::plan::AllPlans> plans;
    std::optional<std::string> current_focus;
  };
  // The store on disk is damaged in a way a load passes over: the reload changes nothing.
  struct Damaged {
    StoreDamage damage;
  };
  std::variant<Full, Issues, Damaged> value;
};

// Checks what a load passes over in silence, on the blocking pool: the records folder gone
// while the window showed records (`expect_records`), or issue records set aside as
// unreadable, more record files than `loaded_issues` being the cheap sign of those.
std::optional<StoreDamage> store_damage(const std::filesystem::path& root, bool expect_records,
                                        std::size_t loaded_issues);

// Paths whose changes never reload: inside `.git`, or named "*.local.toml", "*.lock" or
// as an atomic write's temporary file (base::atomic_file::temporary_file_writer).
bool is_ignorable_store_path(const std::filesystem::path& path);
// What the changed paths (and a store event) ask to reload; nothing when no path is left
// after the ignore rule and no store event came.
std::optional<RefreshPlan> plan_refresh(const std::vector<std::filesystem::path>& paths, bool store_event,
                                        const std::filesystem::path& root);
// Reads what the plan names; a failed single-issue read turns into a full load. A store
// found damaged (`store_damage`) gives `Damaged` in place of what was read.
base::Result<ReloadResult> load_external_change(const std::filesystem::path& root,
                                                const std::vector<std::string>& issue_ids, bool reload_plans,
                                                bool full, bool expect_records = false, const IssueList& shown = {});

inline constexpr std::chrono::milliseconds kQuietPeriod{30};
inline constexpr std::string_view kWatcherThreadName = "olvet-ui-file-watcher";
inline constexpr std::string_view kForwarderThreadName = "olvet-ui-store-forwarder";

// Starts the watcher when the calling component mounts and ends it (both its threads
// joined) when the component goes. Call it in every render of that component. While the
// issues are held in brief (`briefs`), its first pass reads the whole store and puts it
// on screen, then clears `briefs`; the passes after it are as ever.
void setup_workspace_watcher(Cx& cx, const std::filesystem::path& root, const Signal<bool>& reload_hold,
                             const Signal<std::uint64_t>& local_revision,
                             const Signal<IssueList>& issues,
                             const Signal<std::vector<model::model_types::Decision>>& decisions,
                             const Signal<std::vector<model::model_types::Person>>& people,
                             const Signal<model::plan::AllPlans>& plans,
                             const Signal<std::optional<std::string>>& current_focus,
                             std::function<void(StoreDamage)> on_damaged = {}, const Signal<bool>& briefs = {});

// How often a shown window brings its store together with origin's: a fetch of origin's
// store ref, then a pull, merge or push as the store stands, the working store brought up
// to a pulled ref (which the watcher then reads). After failures the wait doubles, up to
// `kStoreSyncMaxWait`, and a lasting failure or a same-record conflict is said once on
// standard error.
inline constexpr std::chrono::milliseconds kStoreSyncPeriod{5000};
inline constexpr std::chrono::milliseconds kStoreSyncMaxWait{120000};
// Starts that loop when the calling component mounts, for as long as it stays; the first
// sync is one period after the mount. Call it in every render of that component.
void setup_store_sync(Cx& cx, const std::filesystem::path& root, std::chrono::milliseconds period = kStoreSyncPeriod);

// Once per mounted dashboard (the flag is set on the first run): fills every missing
// issue timestamp with one time text, shows the issues at once, and saves and commits
// them on a background thread counted in `background_work()`. Not while the issues are
// held in brief (`briefs`): once the whole store is read.
void setup_recorded_at_backfill(Cx& cx, const std::filesystem::path& root, const Signal<bool>& backfilled,
                                const Signal<IssueList>& issues,
                                const Signal<std::vector<model::model_types::Decision>>& decisions,
                                const Signal<std::vector<model::model_types::Person>>& people,
                                const Signal<bool>& briefs = {});

// Waits until no backfill thread is left, or the limit has passed; true when none is.
bool wait_for_backfills(std::chrono::milliseconds limit);

// Brings the store's issue index up to date on a thread of its own (counted, not joined),
// after a launch read every record instead of waiting for it.
void start_index_catch_up(const std::filesystem::path& root);
// Waits until no such catch-up is left, or the limit has passed; true when none is.
bool wait_for_index_catch_ups(std::chrono::milliseconds limit);

// The saves of the backfill: a fresh load, the timestamps of the given issues filled where
// still missing with `time`, only those issues written, and the store ref committed.
base::Status save_backfilled_timestamps(const std::filesystem::path& root, const std::vector<std::string>& ids,
                                        const std::string& time);

// ----- the issue modal's host -------------------------------------------------------------

inline constexpr std::chrono::milliseconds kModalCloseDelay{250};

// The issue modal for the state's open issue, found in `shown` (the shown project's
// issues) with its neighbours in `visible` (the filtered list as displayed), its backlinks,
// its overlay (state Open without one) and its referenced decisions; nothing when no shown
// issue is open. The modal's edits go to the issue mutations, the linked ones while a
// linked project is viewed; only an issue of the open project is deleted. A close plays
// the closing class for 250 ms, then clears the open issue; a move or local jump in that
// time shows the other issue, and the pending close still clears it.
ui::Node render_feed_modal(ui::Cx& cx, const std::vector<model::display::DisplayIssue>& shown,
                           const std::vector<model::display::DisplayIssue>& visible,
                           const std::unordered_map<std::string, execution::ExecutionOverlay>& overlays,
                           const std::vector<model::model_types::Decision>& decisions, const state::AppState& state);

}  // namespace olvet::ui::app::app_runtime
