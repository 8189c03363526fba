#pragma once
// Helpers of the dashboard runtime: the saves of the open project's issues (each loads
// the store afresh, writes one change through the store owner, commits the store ref and
// puts the reloaded list on screen; an issue stored differently from the copy the
// dashboard last read is a pending conflict, never an overwrite), the toast queue (a
// toast appended with the next id and removed again after 3 seconds, or when dismissed),
// and the option lists of the label and category filters, most frequent first.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/model/linked_projects.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/execution.hpp"

namespace olvet::ui::app::utils {

inline constexpr std::chrono::milliseconds kToastLifetime{3000};
inline constexpr std::string_view kUiCommitMessage = "chore(olvet): commit UI store mutation";

// What the runtime keeps beside one dashboard's issue list: each issue as the dashboard
// last read or saved it (the baseline its next save is checked against), the number of
// store writes the dashboard made (a reload that began before one is stale), and the
// save queue: the saves waiting their turn, run one at a time in order off the UI thread.
// UI thread only.
struct QueuedSave;
// Each issue of a list by id (the first of an id), as the baselines hold them: shared with
// the list they were read with, so a baseline costs no copy of an issue.
using ReadCopies = std::map<std::string, IssueList::Ptr, std::less<>>;
struct SaveMemory {
  ReadCopies read;
  std::uint64_t writes = 0;
  std::deque<std::shared_ptr<QueuedSave>> queue;  // the running save first
  bool running = false;
  // What the window shows while saves wait or run: one text per save, in order.
  Signal<std::vector<std::string>> pending;
  // Moves on each time the live reload saw the store change as a whole (a store ref
  // moved, the store owner announced a write): what reads where the store stands looks again.
  Signal<std::uint64_t> store_moves;
  // The changed paths that the live reload's last passes read (a pass that ended, applied
  // or not), the latest last, a few dozen kept: a change written to one of them before the
  // pass has been read by the window.
  std::deque<std::filesystem::path> reloaded_paths;
};
// The memory of the dashboard owning the state's issue list, made empty on first use and
// gone with the list.
SaveMemory& save_memory(const Signal<IssueList>& issues);
// The baselines of a list: made on the pool for a list read there, so that the UI thread
// only swaps them in (the replaced ones are let go of on the pool).
ReadCopies read_copies_of(const IssueList& issues);
void adopt_read(const Signal<IssueList>& list, ReadCopies read);
// The list as read from the store becomes the baseline of every issue in it.
void remember_read(const Signal<IssueList>& list, const IssueList& issues);
// One issue read again (or gone from the store).
void remember_issue(const Signal<IssueList>& list, std::string_view id,
                    const std::optional<model::model_types::Issue>& issue);
// Notes the paths of a live-reload pass that ended (see `SaveMemory::reloaded_paths`).
void note_reloaded(const Signal<IssueList>& list, const std::vector<std::filesystem::path>& paths);
// Counts one store write of the dashboard.
void count_write(const Signal<IssueList>& issues);

// ----- the save queue ----------------------------------------------------------------
//
// A save waits for the saves queued before it, then begins on the UI thread (reading the
// issue as the list holds it then, and the baseline that the saves before it left), runs
// its store work and push on the blocking pool, and ends on the UI thread with what it
// changed on screen. While saves wait or run, a reload's result is stale, and the issues
// they write keep their edits on screen when an earlier save puts a fresh list there.

// The UI-thread end of a save, made on the pool.
using SaveEnd = std::function<void()>;
// The pool's part of a save, made on the UI thread when the save's turn comes.
using SaveWork = std::function<SaveEnd()>;
struct QueuedSave {
  std::string pending;                 // "Saving ISS-02…", shown while it waits or runs
  std::vector<std::string> issue_ids;  // the issues whose on-screen edits it saves
  // Gives the pool's part; none when there is nothing to save any more.
  std::function<std::optional<SaveWork>()> begin;
};
// A save of issues while they are held in brief (`AppState::briefs`) is refused, said.
void enqueue_save(const state::AppState& app, QueuedSave save);
// What the store holds after a save's publish that took in other writers' records (or
// renumbered some): the live reload of them, run while the save ran, was set aside for the
// save, so the save's end puts them on screen.
struct StoreAfterPublish {
  std::vector<model::model_types::Issue> issues;
  model::plan::AllPlans plans;
  std::vector<model::model_types::Decision> decisions;
  std::vector<model::model_types::Person> people;
};
// The store ref's tip before a publish, none without one. On the pool.
std::optional<std::string> store_tip_before_publish(const std::filesystem::path& root);
// The store read again when the publish since `before` took in more than its own commit,
// or when `renumbered`. On the pool.
std::optional<StoreAfterPublish> read_if_merged(const std::filesystem::path& root,
                                                const std::optional<std::string>& before, bool renumbered = false);
// On the UI thread, at a save's end: decisions, people and plans as read; the issues too,
// the edits of saves still waiting kept.
void show_store_after_publish(const state::AppState& app, std::optional<StoreAfterPublish> read);
// What a change refused while the issues are held in brief says.
inline constexpr std::string_view kStillLoading =
    "The project is still loading; nothing was changed. Try again in a moment.";
// Whether the issues are still held in brief; when they are, `kStillLoading` is said.
bool refused_while_loading(const state::AppState& app);
// The issue of that id read whole from its record file and put in the list (and its
// baseline) in place of its brief; the list stays as it is when it does not read.
void read_whole_issue(const std::filesystem::path& root, const state::AppState& app, std::string_view id);
// The texts of the saves that wait or run, oldest first (a signal of the dashboard's
// runtime: a component that reads it shows them as they change).
Signal<std::vector<std::string>> pending_saves(const Signal<IssueList>& issues);
// The count of the store's moves (see `SaveMemory::store_moves`), a signal of the
// dashboard's runtime, and one more move.
Signal<std::uint64_t> store_moves(const Signal<IssueList>& issues);
void count_store_move(const Signal<IssueList>& issues);
// Whether a save waits or runs.
bool saves_pending(const Signal<IssueList>& issues);

// What a save says when it ended: whether it was saved and committed.
using SaveDone = std::function<void(bool saved)>;

// Saves the issue as the list holds it when its turn comes, checked against the copy last
// read. An id not in the list then writes nothing and shows nothing.
void persist_issue(const state::AppState& app, std::string_view id, std::string_view success, SaveDone done = {});
// The same, checked against the caller's baseline (none: no check). A baseline that was
// the dashboard's copy when the save was asked for follows the saves queued before it.
void persist_issue_checked(const state::AppState& app, std::string_view id,
                           std::optional<model::model_types::Issue> baseline, std::string_view success,
                           SaveDone done = {});
// The issue as the list holds it together with the plans, checked against the copy last
// read (a conflict writes nothing); the plans are read back after the save.
void persist_issue_with_plans_checked(const state::AppState& app, std::string_view id,
                                      const model::plan::AllPlans& plans, std::string_view success,
                                      SaveDone done = {});
// The copy of the issue the dashboard last read or saved, if any.
std::optional<model::model_types::Issue> read_copy(const Signal<IssueList>& issues,
                                                   std::string_view id);
// Files a new issue (see `id_collisions::file_issue`) and says "Created #{id} {title}" with
// the id origin keeps.
void persist_created_issue(const state::AppState& app, model::model_types::Issue issue, SaveDone done = {});
void persist_deleted_issue(const state::AppState& app, std::string_view id, std::string_view success,
                           SaveDone done = {});
// Writes the conflict's local version unless the store changed again since the conflict
// was raised (then the pending conflict is renewed and nothing is written).
void resolve_conflict_keep_mine(const state::AppState& app, SaveDone done = {});
// Puts the stored version on screen; writes nothing.
void resolve_conflict_take_theirs(const state::AppState& app);

// Lets go of the value on the pool of the list's runtime (here without one): what a large
// list or map costs to free is not the UI thread's.
template <class T>
void release_on_pool(const Signal<IssueList>& anchor, T value);

// After the dashboard let go of a whole project's lists (a save or a reload put fresh ones
// on screen): the allocator hands the freed pages back to the system, on the pool of the
// list's runtime, so the window's memory falls back instead of staying at its peak.
void release_freed_memory(const Signal<IssueList>& issues);

// One line on standard error, written whole: how the dashboard reports a failure it does
// not show (background work, plan saves, linked projects).
void print_error_line(std::string_view text);

// Appends {message, the next id, is_error} to the toast list and starts a timer on the UI
// executor that removes every toast with that id 3 seconds later. Never fails.
void add_toast(const state::AppState& app, std::string message, bool is_error);

// A failure the user must see: one line on standard error and an error toast.
void report_error(const state::AppState& app, const std::string& line);
// Removes every toast with the id; none there changes nothing (and writes nothing).
void remove_toast(const Signal<std::vector<toast::Toast>>& toasts, std::uint64_t id);

// One entry per registered linked project, in order.
std::vector<state::LinkedProjectEntry> load_linked_entries(std::vector<model::linked_projects::LinkedProjectState> states,
                                                           const std::filesystem::path& root);
// The whole load of the linked projects (registered ones, then those linking back), as
// the dashboard runs it on the blocking pool.
std::vector<state::LinkedProjectEntry> load_all_linked_entries(const std::filesystem::path& root);

// The available entries as the plan presentation's linked projects, in list order.
std::vector<execution::ExecutionProject> execution_linked_projects(const std::vector<state::LinkedProjectEntry>& entries);

// The distinct labels of the issues, keyed by their ASCII-lower-cased form and shown in
// the form met first; with registry keys, only labels whose key is one of them. Each
// with the number of labels counted under it; ordered by count descending, then by the
// shown text ascending in byte order.
std::vector<std::pair<std::string, std::size_t>> collect_labels(const std::vector<model::model_types::Issue>& issues,
                                                                const std::set<std::string>& registry_keys);
// The category of an issue id: the part before the first "-" (the whole id without
// one), ASCII upper-cased.
std::string issue_category(std::string_view id);
// The distinct non-empty categories of the issues' ids, ordered as the labels.
std::vector<std::string> collect_categories(const std::vector<model::model_types::Issue>& issues);

// ----- templates ---------------------------------------------------------------------

void submit_on_pool(const Signal<IssueList>& anchor, std::function<void()> job);

template <class T>
void release_on_pool(const Signal<IssueList>& anchor, T value) {
  auto held = std::make_shared<T>(std::move(value));
  submit_on_pool(anchor, [held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace olvet::ui::app::utils
