/*
 * Saves the dashboard's issue edits to the store and brings the results back on screen, beside
 * helpers for toasts, linked projects and filter lists. Persist calls wrap their change in a
 * QueuedSave, and the queue runs one save at a time: `begin` reads the signals on the dashboard's
 * side, the work it returns touches the store on the pool, and the end that work returns is posted
 * back to write signals. The queue, the copies last read and the write counter live in a
 * SaveMemory found through the issue list's cell. Those copies are the baselines that saves are
 * checked against, so whatever replaces the list with stored records must replace them too.
 */
#include "src/ui/app/utils.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "base/src/freed_memory.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/service_linked_projects.hpp"
#include "src/ui/app/linked_entries.hpp"
#include "src/ui/app/linked_entries_backlinks.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/workspace.hpp"
#include "src/model/workspace/single_record.hpp"
#include "src/ui/dashboard.hpp"

namespace olvet::ui::app::utils {

namespace {

namespace fs = std::filesystem;
using model::model_types::Issue;
using model::workspace::Workspace;
using model::workspace::single_record::CheckedPersistOutcome;

// The save state of one issue list. The weak pointer lets save_memory see that the list's cell is
// gone without keeping it alive.
struct MemoryEntry {
  std::weak_ptr<void> list;
  SaveMemory memory;
};

// Guards the lookup in the map below, not the SaveMemory it hands out: save_memory releases the
// lock before its caller uses the reference.
std::mutex memory_lock;
// Keyed by cell address. A std::map leaves its nodes in place when others come and go, so a
// SaveMemory reference stays good while its own list lives.
std::map<const void*, MemoryEntry>& memories() {
  static std::map<const void*, MemoryEntry> all;
  return all;
}

// Returns a copy, so a save can carry the issue to the pool while the list on screen goes on
// changing.
std::optional<Issue> find_issue(const IssueList& issues, std::string_view id) {
  const Issue* found = issues.find(id);
  if (found == nullptr) return std::nullopt;
  return *found;
}

// Pairs the stored version and its changed fields with the user's own edit, so that either side
// can still be chosen: keep-mine saves `local`, take-theirs adopts `stored`.
state::IssueConflict conflict_of(CheckedPersistOutcome::Conflict found, Issue local) {
  return state::IssueConflict{std::move(found.id), std::move(found.changed_fields), std::move(local),
                              std::move(found.stored), std::move(found.stored_owner_id)};
}

// Count descending, then text ascending; stable.
template <class Row>
void sort_by_count(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
}

}  // namespace

// The map shares the list's issue pointers instead of copying issues. With a duplicated id,
// try_emplace leaves the first entry in place.
ReadCopies read_copies_of(const IssueList& issues) {
  ReadCopies read;
  // The first issue of an id is the one the saves find.
  for (const IssueList::Ptr& issue : issues.shared()) read.try_emplace(issue->id, issue);
  return read;
}

// Swaps the new baselines in, then passes the previous map to release_on_pool, so its issues need
// not be destroyed in the middle of a screen update.
void adopt_read(const Signal<IssueList>& list, ReadCopies read) {
  ReadCopies& kept = save_memory(list).read;
  std::swap(kept, read);
  release_on_pool(list, std::move(read));
}

// Finds or creates the state of this list. Every queue and baseline operation here goes through
// it, so signals that share a cell share one queue.
SaveMemory& save_memory(const Signal<IssueList>& issues) {
  const std::lock_guard<std::mutex> hold(memory_lock);
  auto& all = memories();
  // Must come before the lookup: a new cell could get the address of a dead one and would
  // otherwise inherit its queue and baselines.
  std::erase_if(all, [](const auto& entry) { return entry.second.list.expired(); });
  const void* key = issues.cell.get();
  auto [it, fresh] = all.try_emplace(key);
  // The weak pointer is set just for a fresh entry; an existing one already tracks this cell,
  // since expired entries were erased above.
  if (fresh) it->second.list = std::static_pointer_cast<void>(issues.cell);
  return it->second.memory;
}

// For a list read as a whole: all earlier baselines are replaced, so an id missing from `issues`
// has no baseline afterwards.
void remember_read(const Signal<IssueList>& list, const IssueList& issues) { adopt_read(list, read_copies_of(issues)); }

// Updates the baseline of a single id: an issue replaces the copy, nullopt forgets it. The list on
// screen is not touched, so a caller showing the issue must update that itself.
void remember_issue(const Signal<IssueList>& list, std::string_view id, const std::optional<Issue>& issue) {
  SaveMemory& memory = save_memory(list);
  if (issue) {
    memory.read.insert_or_assign(std::string(id), std::make_shared<const Issue>(*issue));
  } else if (const auto found = memory.read.find(id); found != memory.read.end()) {
    memory.read.erase(found);
  }
}

// The issue as last read from the store, which can differ from the one on screen while an edit is
// unsaved. Nullopt means that no baseline is known.
std::optional<Issue> read_copy(const Signal<IssueList>& issues, std::string_view id) {
  const SaveMemory& memory = save_memory(issues);
  const auto found = memory.read.find(id);
  if (found == memory.read.end()) return std::nullopt;
  return *found->second;
}

// Called from the ends of saves that reached the store, including one whose commit was then
// refused.
void count_write(const Signal<IssueList>& issues) { ++save_memory(issues).writes; }

void note_reloaded(const Signal<IssueList>& list, const std::vector<fs::path>& paths) {
  constexpr std::size_t kKept = 64;
  std::deque<fs::path>& kept = save_memory(list).reloaded_paths;
  // Appends first and trims from the front, so the newest paths survive: 60 kept and 10 added make
  // 70, and the 6 oldest go.
  kept.insert(kept.end(), paths.begin(), paths.end());
  while (kept.size() > kKept) kept.pop_front();
}

// ----- the save queue ----------------------------------------------------------------

Signal<std::vector<std::string>> pending_saves(const Signal<IssueList>& issues) {
  // The signal is made on first request and kept in the list's SaveMemory, so later callers get
  // the same cell and see the same writes.
  SaveMemory& memory = save_memory(issues);
  if (!memory.pending.cell) {
    memory.pending = Signal<std::vector<std::string>>::make({});
    // Written, it asks the dashboard's runtime for a render as the list's own writes do.
    memory.pending.cell->core.scheduler = issues.cell->core.scheduler;
  }
  return memory.pending;
}

// Made on first use like pending_saves, with the issue list's scheduler, so a count written here
// also asks that dashboard for a render.
Signal<std::uint64_t> store_moves(const Signal<IssueList>& issues) {
  SaveMemory& memory = save_memory(issues);
  if (!memory.store_moves.cell) {
    memory.store_moves = Signal<std::uint64_t>::make(0);
    memory.store_moves.cell->core.scheduler = issues.cell->core.scheduler;
  }
  return memory.store_moves;
}

// The value matters by changing: whoever reads the signal learns that the store moved. peek reads
// the old count without subscribing the caller.
void count_store_move(const Signal<IssueList>& issues) {
  const Signal<std::uint64_t> moves = store_moves(issues);
  moves.set(moves.peek() + 1);
}

// The queue counts as well as the flag, because a save whose `begin` has not yet returned is
// queued but not marked running.
bool saves_pending(const Signal<IssueList>& issues) {
  const SaveMemory& memory = save_memory(issues);
  return memory.running || !memory.queue.empty();
}

namespace {

// The running save stays at the front of the queue until finish, so its text is listed before
// those of the waiting ones. The signal is written just when the texts differ, which spares a
// render.
void show_pending(const state::AppState& app) {
  const Signal<std::vector<std::string>> pending = pending_saves(app.issues);
  std::vector<std::string> texts;
  for (const auto& save : save_memory(app.issues).queue) texts.push_back(save->pending);
  if (texts != pending.peek()) pending.set(std::move(texts));
}

// Declared ahead because finish and run_next call each other.
void run_next(const state::AppState& app);

// The running save ended: the next one begins.
void finish(const state::AppState& app, const SaveEnd& end) {
  SaveMemory& memory = save_memory(app.issues);
  // The flag is cleared and the save removed before its end runs. The end can then queue another
  // save that starts at once, and waiting_ids no longer counts the finished one, whose edit would
  // otherwise override the list it just saved.
  memory.running = false;
  if (!memory.queue.empty()) memory.queue.pop_front();
  if (end) {
    // An exception from showing the result is reported on stderr and goes no further, so the saves
    // behind this one still get their turn.
    try {
      end();
    } catch (const std::exception& e) {
      print_error_line(fmt::format("olvet: a dashboard save could not be shown: {}", e.what()));
    }
  }
  run_next(app);
}

// Builds the end without raising the toast: this is called on the pool too, and the toast signals
// are written when finish runs the end.
SaveEnd failed_end(const state::AppState& app, std::string why) {
  return [app, why = std::move(why)] { add_toast(app, fmt::format("Save failed: {}", why), true); };
}

// Starts the first save that has something to do. The loop passes over saves whose `begin`
// declines, and stops when one is running, one was started or the queue is empty.
void run_next(const state::AppState& app) {
  for (;;) {
    SaveMemory& memory = save_memory(app.issues);
    // One save at a time: the next `begin` must see the baselines the previous save left. finish
    // calls back here, so returning loses nothing.
    if (memory.running) return;
    if (memory.queue.empty()) {
      show_pending(app);
      return;
    }
    // Shares ownership, so the save outlives its removal from the queue. It is left at the front
    // while it runs.
    const std::shared_ptr<QueuedSave> save = memory.queue.front();
    std::optional<SaveWork> work;
    try {
      work = save->begin();
    } catch (const std::exception& e) {
      // A throwing `begin` becomes work that yields a failure end, so the error takes the normal
      // path through finish, which removes the save and goes on.
      work = SaveWork([app, why = std::string(e.what())] { return failed_end(app, why); });
    }
    // `begin` declined, for instance because the issue has left the screen. No end will run, so
    // the save is dropped here and the loop tries the next.
    if (!work) {
      memory.queue.pop_front();
      continue;
    }
    memory.running = true;
    show_pending(app);
    Runtime* runtime = owner_runtime(app.issues);
    // Both halves are needed: `submit` to leave this thread and `post` to come back. Without
    // either, the save runs here and now, finish included.
    if (runtime == nullptr || !runtime->platform().submit || !runtime->platform().executor.post) {
      SaveEnd end = (*work)();
      finish(app, end);
      return;
    }
    // Copied before the job is submitted, so the job does not have to reach through the runtime
    // pointer from the pool.
    const std::function<void(std::function<void()>)> post = runtime->platform().executor.post;
    runtime->platform().submit([app, work = std::move(*work), post] {
      SaveEnd end;
      // An exception must not escape the job: finish would then not be posted, `running` would
      // stay true and the queue would stand still.
      try {
        end = work();
      } catch (const std::exception& e) {
        end = failed_end(app, e.what());
      } catch (...) {
        end = failed_end(app, "the save stopped");
      }
      // finish writes signals and the queue, so it goes back through the executor instead of
      // running on the pool.
      post([app, end = std::move(end)] { finish(app, end); });
    });
    return;
  }
}

// The ids the saves still waiting will write: their edits stay on screen.
std::vector<std::string> waiting_ids(const state::AppState& app) {
  std::vector<std::string> ids;
  // Called from an end, after finish removed the ended save, so the queue holds just those still
  // to come. A save may name several ids or none.
  for (const auto& save : save_memory(app.issues).queue) ids.insert(ids.end(), save->issue_ids.begin(), save->issue_ids.end());
  return ids;
}

// Puts a saved list on screen (the edits of waiting saves kept), clears `reload_hold` and
// shows the success message. An unchanged list is not written again, so nothing that
// reads it is worked out anew.
void apply_saved(const state::AppState& app, IssueList issues, ReadCopies read,
                 std::optional<model::plan::AllPlans> plans, std::string_view success) {
  // The baselines take the stored versions even where the loop below keeps an unsaved edit on
  // screen. The waiting save is then compared with what the store really holds.
  adopt_read(app.issues, std::move(read));
  const IssueList& screen = app.issues.peek();
  for (const std::string& id : waiting_ids(app)) {
    const Issue* own = screen.find(id);
    // The screen has no such issue, so there is no edit to keep: a created issue still waiting to
    // be filed can be in this state.
    if (own == nullptr) continue;
    if (const std::size_t saved = issues.index_of(id); saved != issues.size()) {
      issues.replace(saved, *own);
    } else {
      // The saved list lacks an issue that still has an edit waiting, as when another writer
      // removed it. It stays on screen until its own save has its turn.
      issues.push_back(*own);
    }
  }
  // The saved list shares what did not change with the screen's: the comparison and the
  // old list's end cost pointers.
  if (issues != screen) {
    // Holds the old list past the write below, so its last reference is given to the pool and not
    // dropped inside `set`. `screen` must not be used after that write.
    IssueList old = app.issues.peek();
    app.issues.set(std::move(issues));
    release_on_pool(app.issues, std::move(old));
  }
  release_freed_memory(app.issues);
  // No plans means that the save did not read any, and those on screen stay.
  if (plans && *plans != app.plans.peek()) app.plans.set(std::move(*plans));
  if (app.reload_hold.peek()) app.reload_hold.set(false);
  if (!success.empty()) add_toast(app, std::string(success), false);
}

// The callback is optional, and an empty std::function would throw if called.
void say(const SaveDone& done, bool saved) {
  if (done) done(saved);
}

// The decisions and people another writer's merged records brought, on screen.
void show_merged_rest(const state::AppState& app, StoreAfterPublish& read) {
  if (app.decisions.peek() != read.decisions) app.decisions.set(std::move(read.decisions));
  if (app.people.peek() != read.people) app.people.set(std::move(read.people));
}

// The pool's end of a save that wrote: the commit with its push, then the end on the UI
// thread with the saved lists (or the commit's refusal, which leaves the screen as it is).
SaveEnd commit_then(const state::AppState& app, const fs::path& root, const IssueList& shown, std::vector<Issue> saved,
                    std::optional<model::plan::AllPlans> plans, std::string success, SaveDone done,
                    std::function<void()> after = {}) {
  // Has to be read before publishing: read_if_merged compares it with the later tip to see whether
  // more than this save's commit arrived.
  const std::optional<std::string> before = store_tip_before_publish(root);
  const auto committed = model::id_collisions::publish_saved_change(root, kUiCommitMessage);
  if (!committed.ok()) {
    return [app, why = committed.message(), done] {
      // The record was written before the commit was refused, so the write is counted although the
      // list on screen is left alone.
      count_write(app.issues);
      add_toast(app, fmt::format("Store commit failed: {}", why), true);
      say(done, false);
    };
  }
  std::vector<std::string> notes;
  for (const auto& renumbered : *committed) notes.push_back(model::id_collisions::renumbered_line(renumbered));
  // Records renumbered or merged in by the publish are shown as the store now has them.
  std::optional<StoreAfterPublish> rest = read_if_merged(root, before, !committed->empty());
  // With a fresh read of the store, its issues and plans replace the ones the save produced, which
  // lack the merged or renumbered records.
  if (rest) {
    saved = std::move(rest->issues);
    plans = std::move(rest->plans);
  }
  // Sharing with the list captured at the start and building the baselines are both done on the
  // pool, which leaves the UI thread little more than moves.
  IssueList issues = share_unchanged(std::move(saved), shown);
  ReadCopies read = read_copies_of(issues);
  // Mutable because the end moves its captures out, so it can run just once. `after` follows the
  // list update and precedes `done`, which therefore sees the finished state.
  return [app, issues = std::move(issues), read = std::move(read), plans = std::move(plans), rest = std::move(rest),
          success = std::move(success), done, after = std::move(after), notes = std::move(notes)]() mutable {
    count_write(app.issues);
    for (const std::string& note : notes) add_toast(app, note, false);
    if (rest) show_merged_rest(app, *rest);
    apply_saved(app, std::move(issues), std::move(read), std::move(plans), success);
    if (after) after();
    say(done, true);
  };
}

// The checked save of one issue on the pool: a conflict fills the pending slot; a save
// commits and applies.
SaveEnd save_checked_work(const state::AppState& app, const fs::path& root, const IssueList& shown, Issue issue,
                          std::optional<Issue> baseline, std::string success, SaveDone done,
                          std::function<void()> after = {}) {
  // A store that cannot be opened is turned into a failed outcome, so both kinds of failure share
  // the branch below.
  auto store = model::opened_store::open_store(root);
  auto outcome = store.ok() ? Workspace::persist_single_issue_checked(*store, issue, std::move(baseline))
                            : base::Result<CheckedPersistOutcome>(store.error());
  if (!outcome.ok()) {
    return [app, why = outcome.message(), done] {
      add_toast(app, fmt::format("Save failed: {}", why), true);
      say(done, false);
    };
  }
  // On a conflict nothing is committed and the screen's list stays. The user's edit travels with
  // the stored version into `app.conflict`, to be settled by one of the resolve functions.
  if (auto* conflict = std::get_if<CheckedPersistOutcome::Conflict>(&outcome->outcome)) {
    return [app, found = std::move(*conflict), issue = std::move(issue), done]() mutable {
      app.conflict.set(conflict_of(std::move(found), std::move(issue)));
      say(done, false);
    };
  }
  return commit_then(app, root, shown, std::move(std::get<CheckedPersistOutcome::Saved>(outcome->outcome).issues),
                     std::nullopt, std::move(success), std::move(done), std::move(after));
}

std::string saving_text(std::string_view id) { return fmt::format("Saving {}\xe2\x80\xa6", id); }

}  // namespace

// True while `briefs` holds a set value, and the refusal is then told in a toast. A state without
// that signal counts as loaded.
bool refused_while_loading(const state::AppState& app) {
  if (!app.briefs.cell || !app.briefs.peek()) return false;
  add_toast(app, std::string(kStillLoading), true);
  return true;
}

// Replaces one issue on screen and its baseline with the full record. If the read fails, the
// record is missing or the id is not on screen, nothing changes.
void read_whole_issue(const fs::path& root, const state::AppState& app, std::string_view id) {
  auto whole = Workspace::reload_single_issue(root, id);
  if (!whole.ok() || !whole->has_value()) return;
  const std::size_t at = app.issues.peek().index_of(id);
  if (at == app.issues.peek().size()) return;
  // Comes before the update, which moves the issue out of `whole`; the other way round the
  // baseline would be a moved-from record.
  remember_issue(app.issues, id, *whole);
  app.issues.update([&](IssueList& list) { list.replace(at, std::move(**whole)); });
}

void enqueue_save(const state::AppState& app, QueuedSave save) {
  // A brief issue lacks its texts, comments and links: saved, it would lose them.
  if (!save.issue_ids.empty() && refused_while_loading(app)) return;
  // The text is shown before the run starts, and with no pool the whole save may be finished by
  // the time this returns.
  SaveMemory& memory = save_memory(app.issues);
  memory.queue.push_back(std::make_shared<QueuedSave>(std::move(save)));
  show_pending(app);
  run_next(app);
}

// The commit the store's ref points to, or nullopt when it has none or it cannot be resolved.
// Despite the name it is also used for the tip after a publish.
std::optional<std::string> store_tip_before_publish(const fs::path& root) {
  auto tip = model::git_remote::git_library::resolve_revision(root, model::git_remote::store::store_ref);
  return tip.ok() ? *tip : std::nullopt;
}

std::optional<StoreAfterPublish> read_if_merged(const fs::path& root, const std::optional<std::string>& before,
                                                bool renumbered) {
  if (!renumbered) {
    // More than the save's own commit since `before`: other writers' records came in.
    const std::optional<std::string> after = store_tip_before_publish(root);
    // No tip, or the same one, means that nothing came in.
    if (!after || after == before) return std::nullopt;
    if (before) {
      const auto count = model::git_remote::git_library::count_commits(root, *before, *after);
      // One new commit is the save's own. Two or more, or a count that fails, lead to the full
      // reload: tips a and d with three commits between them reload, a and b with one do not.
      if (count.ok() && *count <= 1) return std::nullopt;
    }
  }
  auto reloaded = Workspace::load(root);
  // A failed reload is no failed save: the callers go on with the lists the save itself returned.
  if (!reloaded.ok()) return std::nullopt;
  return StoreAfterPublish{std::move(reloaded->issues), model::plan::AllPlans::load(root),
                           std::move(reloaded->decisions), std::move(reloaded->people)};
}

// For a publish made outside the save queue. It follows the same path as a save, so edits of
// waiting saves are kept, and the empty success text raises no toast.
void show_store_after_publish(const state::AppState& app, std::optional<StoreAfterPublish> read) {
  if (!read) return;
  show_merged_rest(app, *read);
  IssueList issues(std::move(read->issues));
  ReadCopies copies = read_copies_of(issues);
  apply_saved(app, std::move(issues), std::move(copies), std::move(read->plans), {});
}

void persist_issue_checked(const state::AppState& app, std::string_view id, std::optional<Issue> baseline,
                           std::string_view success, SaveDone done) {
  // A baseline that is the dashboard's own copy now follows the saves queued before this
  // one: what they save becomes the copy this one is checked against.
  const bool follows = baseline && read_copy(app.issues, id) == baseline;
  QueuedSave save;
  save.pending = saving_text(id);
  save.issue_ids = {std::string(id)};
  save.begin = [app, id = std::string(id), baseline = std::move(baseline), follows, success = std::string(success),
                done]() -> std::optional<SaveWork> {
    // Read when the turn comes, not when the save was queued, so edits made while it waited are
    // saved too.
    std::optional<Issue> issue = find_issue(app.issues.peek(), id);
    if (!issue) {
      // The issue has left the screen, so there is nothing to write; the caller is told without a
      // toast.
      say(done, false);
      return std::nullopt;
    }
    // Two quick edits show why: both are queued with baseline v1, and the first stores v2. The
    // second then takes v2 from the read copies, where v1 would make the user's own first save
    // look like someone else's change.
    std::optional<Issue> checked = follows ? read_copy(app.issues, id) : baseline;
    // Everything the work needs is captured here, on the signals' own thread: the pool must not
    // read them.
    return SaveWork([app, root = get_workspace_path(), shown = app.issues.peek(), issue = std::move(*issue),
                     checked = std::move(checked), success, done]() mutable {
      return save_checked_work(app, root, shown, std::move(issue), std::move(checked), success, done);
    });
  };
  enqueue_save(app, std::move(save));
}

void persist_issue(const state::AppState& app, std::string_view id, std::string_view success, SaveDone done) {
  // Checked against the copy last read when its turn comes: a change another writer made
  // since is kept.
  QueuedSave save;
  save.pending = saving_text(id);
  save.issue_ids = {std::string(id)};
  save.begin = [app, id = std::string(id), success = std::string(success), done]() -> std::optional<SaveWork> {
    std::optional<Issue> issue = find_issue(app.issues.peek(), id);
    if (!issue) {
      say(done, false);
      return std::nullopt;
    }
    return SaveWork([app, root = get_workspace_path(), shown = app.issues.peek(), issue = std::move(*issue),
                     baseline = read_copy(app.issues, id), success, done]() mutable {
      return save_checked_work(app, root, shown, std::move(issue), std::move(baseline), success, done);
    });
  };
  enqueue_save(app, std::move(save));
}

// Saves an issue and the plans in one go by loading the whole workspace, swapping in the issue and
// writing everything back. The issue is read from the screen at the turn, whereas `plans` are
// those passed in with the call.
void persist_issue_with_plans_checked(const state::AppState& app, std::string_view id,
                                      const model::plan::AllPlans& plans, std::string_view success, SaveDone done) {
  QueuedSave save;
  save.pending = saving_text(id);
  save.issue_ids = {std::string(id)};
  save.begin = [app, id = std::string(id), plans, success = std::string(success), done]() -> std::optional<SaveWork> {
    std::optional<Issue> issue = find_issue(app.issues.peek(), id);
    if (!issue) {
      say(done, false);
      return std::nullopt;
    }
    return SaveWork([app, root = get_workspace_path(), shown = app.issues.peek(), id, issue = std::move(*issue),
                     baseline = read_copy(app.issues, id), plans, success, done]() mutable -> SaveEnd {
      // Builds an end that shows the reason and answers `done` with false; it runs later, so it
      // owns its text.
      const auto refused = [&](std::string why) -> SaveEnd {
        return [app, why = std::move(why), done] {
          add_toast(app, fmt::format("Save failed: {}", why), true);
          say(done, false);
        };
      };
      auto ws = Workspace::load(root);
      if (!ws.ok()) return refused(ws.message());
      const auto stored =
          std::find_if(ws->issues.begin(), ws->issues.end(), [&](const Issue& i) { return i.id == id; });
      if (stored == ws->issues.end()) return refused(fmt::format("Issue {} not found", id));
      // The comparison must precede the overwrite below, which destroys the stored version.
      // Without a baseline there is nothing to compare with, and the issue is written unchecked.
      if (baseline && *stored != *baseline) {
        return [app, conflict = state::IssueConflict{id, model::workspace::single_record::changed_issue_fields(
                                                             *baseline, *stored),
                                                     std::move(issue), *stored, stored->owner_id},
                done]() mutable {
          app.conflict.set(std::move(conflict));
          say(done, false);
        };
      }
      *stored = std::move(issue);
      if (const base::Status saved = ws->save_with_plans(plans); !saved.ok()) return refused(saved.message());
      // The plans are read back from disk after the save, so the screen gets them as stored.
      return commit_then(app, root, shown, std::move(ws->issues), model::plan::AllPlans::load(root), success, done);
    });
  };
  enqueue_save(app, std::move(save));
}

// The issue is carried by value from the call on, since it need not be in the list on screen.
// `begin` and the work each move it onward, so each can run just once.
void persist_created_issue(const state::AppState& app, Issue issue, SaveDone done) {
  QueuedSave save;
  save.pending = fmt::format("Saving {}\xe2\x80\xa6", issue.title);
  save.issue_ids = {issue.id};
  save.begin = [app, issue = std::move(issue), done]() mutable -> std::optional<SaveWork> {
    return SaveWork([app, root = get_workspace_path(), shown = app.issues.peek(), issue = std::move(issue),
                     done]() mutable -> SaveEnd {
      // Copied before file_issue takes the issue, because the success message still needs it.
      const std::string title = issue.title;
      const std::optional<std::string> before = store_tip_before_publish(root);
      auto filed = model::id_collisions::file_issue(root, std::move(issue), kUiCommitMessage);
      if (!filed.ok()) {
        return [app, why = filed.message(), done] {
          add_toast(app, fmt::format("Save failed: {}", why), true);
          say(done, false);
        };
      }
      std::vector<std::string> renumbered;
      for (const auto& r : filed->published.renumbered) renumbered.push_back(model::id_collisions::renumbered_line(r));
      std::optional<StoreAfterPublish> rest = read_if_merged(root, before);
      if (rest) {
        // The store gained more than this issue, so the lists from filing are replaced by the
        // reloaded ones before anything is shared or shown.
        filed->saved.issues = std::move(rest->issues);
        filed->saved.plans = std::move(rest->plans);
      }
      IssueList issues = share_unchanged(std::move(filed->saved.issues), shown);
      ReadCopies read = read_copies_of(issues);
      return [app, issues = std::move(issues), plans = std::move(filed->saved.plans), read = std::move(read),
              rest = std::move(rest), renumbered = std::move(renumbered),
              message = fmt::format("Created #{} {}", filed->id, title), done]() mutable {
        count_write(app.issues);
        for (std::string& line : renumbered) add_toast(app, std::move(line), false);
        if (rest) show_merged_rest(app, *rest);
        apply_saved(app, std::move(issues), std::move(read), std::move(plans), message);
        say(done, true);
      };
    });
  };
  enqueue_save(app, std::move(save));
}

void persist_deleted_issue(const state::AppState& app, std::string_view id, std::string_view success, SaveDone done) {
  QueuedSave save;
  save.pending = fmt::format("Deleting {}\xe2\x80\xa6", id);
  // `issue_ids` stays empty: a deletion has no edit to keep on screen, and it is not refused while
  // the list is still loading.
  save.begin = [app, id = std::string(id), success = std::string(success), done]() -> std::optional<SaveWork> {
    return SaveWork([app, root = get_workspace_path(), shown = app.issues.peek(), id, success, done]() mutable -> SaveEnd {
      auto store = model::opened_store::open_store(root);
      auto saved = store.ok() ? Workspace::persist_deleted_issue(*store, id)
                              : base::Result<model::workspace::single_record::IssuesWithPlans>(store.error());
      if (!saved.ok()) {
        return [app, why = saved.message(), done] {
          add_toast(app, fmt::format("Save failed: {}", why), true);
          say(done, false);
        };
      }
      // The deletion returns plans along with the issues, and both are shown together, so the two
      // signals come from the same save.
      return commit_then(app, root, shown, std::move(saved->issues), std::move(saved->plans), success, done);
    });
  };
  enqueue_save(app, std::move(save));
}

// Saves the user's version over the stored one the dialog showed. The conflict stays set until the
// commit has gone through, so a failure leaves it open for another try.
void resolve_conflict_keep_mine(const state::AppState& app, SaveDone done) {
  const std::optional<state::IssueConflict>& shown = app.conflict.peek();
  QueuedSave save;
  // Just for the label and the ids; `begin` reads the conflict again and may find it changed or
  // gone.
  save.pending = saving_text(shown ? shown->issue_id : std::string());
  if (shown) save.issue_ids = {shown->issue_id};
  save.begin = [app, done]() -> std::optional<SaveWork> {
    // The conflict as it stands when the turn comes: a second click finds it resolved.
    const std::optional<state::IssueConflict> pending = app.conflict.peek();
    if (!pending) {
      say(done, false);
      return std::nullopt;
    }
    return SaveWork([app, root = get_workspace_path(), shown = app.issues.peek(), pending = *pending,
                     done]() mutable -> SaveEnd {
      // Checked against the version the dialog showed: a newer change renews the conflict.
      auto store = model::opened_store::open_store(root);
      auto outcome = store.ok() ? Workspace::persist_single_issue_checked(*store, pending.local, pending.stored)
                                : base::Result<CheckedPersistOutcome>(store.error());
      if (!outcome.ok()) {
        return [app, why = outcome.message(), done] {
          add_toast(app, fmt::format("Save failed: {}", why), true);
          say(done, false);
        };
      }
      if (auto* conflict = std::get_if<CheckedPersistOutcome::Conflict>(&outcome->outcome)) {
        return [app, found = std::move(*conflict), local = pending.local, done]() mutable {
          // The same local edit now faces the newer stored version, so the dialog can be answered
          // again without losing the edit.
          app.conflict.set(conflict_of(std::move(found), std::move(local)));
          say(done, false);
        };
      }
      const std::string id = pending.issue_id;
      return commit_then(app, root, shown, std::move(std::get<CheckedPersistOutcome::Saved>(outcome->outcome).issues),
                         std::nullopt, {}, done, [app, id] {
                           app.conflict.set(std::nullopt);
                           add_toast(app, fmt::format("Kept your version of {}", id), false);
                         });
    });
  };
  enqueue_save(app, std::move(save));
}

// Writes nothing to the store, whose version wins, so it needs no turn in the queue and takes
// effect at once.
void resolve_conflict_take_theirs(const state::AppState& app) {
  // A copy and not a reference: the signal is cleared below while the id is still needed for the
  // toast.
  const std::optional<state::IssueConflict> pending = app.conflict.peek();
  if (!pending) return;
  app.issues.update([&](IssueList& issues) {
    if (const std::size_t at = issues.index_of(pending->issue_id); at != issues.size()) {
      issues.replace(at, pending->stored);
    } else {
      issues.push_back(pending->stored);
    }
  });
  // The adopted version becomes the baseline; otherwise the next edit of this issue would be
  // checked against the older copy and conflict again.
  remember_issue(app.issues, pending->issue_id, pending->stored);
  app.reload_hold.set(false);
  app.conflict.set(std::nullopt);
  add_toast(app, fmt::format("Adopted the latest {}", pending->issue_id), false);
}

// Takes the states by value and moves each into resolve_project_state. The entries keep the order
// of the states.
std::vector<state::LinkedProjectEntry> load_linked_entries(std::vector<model::linked_projects::LinkedProjectState> states,
                                                           const fs::path& root) {
  std::vector<state::LinkedProjectEntry> entries;
  entries.reserve(states.size());
  for (auto& project : states) entries.push_back(linked_entries::resolve_project_state(std::move(project), root));
  return entries;
}

// Backlinks are appended after the linked projects are resolved, as that step is given the entries
// found so far.
std::vector<state::LinkedProjectEntry> load_all_linked_entries(const fs::path& root) {
  std::vector<state::LinkedProjectEntry> entries =
      load_linked_entries(model::service_linked_projects::load_linked_project_states(root), root);
  linked_entries_backlinks::append_backlinked_entries(entries, root);
  return entries;
}

// Unavailable entries are skipped, so positions in the result need not match those in `entries`.
std::vector<execution::ExecutionProject> execution_linked_projects(const std::vector<state::LinkedProjectEntry>& entries) {
  std::vector<execution::ExecutionProject> projects;
  for (const auto& entry : entries) {
    if (entry.available) projects.push_back({entry.key, entry.label, entry.issues, entry.root});
  }
  return projects;
}

void remove_toast(const Signal<std::vector<toast::Toast>>& toasts, std::uint64_t id) {
  const auto& list = toasts.peek();
  // A toast may be gone before its timer fires. Leaving here avoids a write, and with it a render,
  // for a list that would not change.
  if (std::none_of(list.begin(), list.end(), [id](const toast::Toast& t) { return t.id == id; })) return;
  toasts.update(
      [id](std::vector<toast::Toast>& l) { std::erase_if(l, [id](const toast::Toast& t) { return t.id == id; }); });
}

// Does nothing without a pool, where the work would hold up the calling thread. Call it after the
// large lists have been let go.
void release_freed_memory(const Signal<IssueList>& issues) {
  Runtime* runtime = owner_runtime(issues);
  if (runtime == nullptr || !runtime->platform().submit) return;
  runtime->platform().submit([] { base::freed_memory::release(); });
}

// The anchor names the dashboard whose pool is used. With no cell, no runtime or no pool the job
// runs before this returns, so a caller must not count on it being deferred.
void submit_on_pool(const Signal<IssueList>& anchor, std::function<void()> job) {
  Runtime* runtime = anchor.cell ? owner_runtime(anchor) : nullptr;
  if (runtime == nullptr || !runtime->platform().submit) {
    job();
    return;
  }
  runtime->platform().submit(std::move(job));
}

void print_error_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  // Text and line end go out in one call, so output from another thread is less likely to come
  // between them.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void add_toast(const state::AppState& app, std::string message, bool is_error) {
  // The id is taken and advanced before the toast is added, so toasts of one dashboard have
  // distinct ids and a timer removes just its own.
  const std::uint64_t id = app.next_toast_id.peek();
  app.next_toast_id.set(id + 1);
  app.toasts.update([&](std::vector<toast::Toast>& list) {
    list.push_back(toast::Toast{std::move(message), id, is_error});
  });
  Runtime* runtime = owner_runtime(app.toasts);
  // Without timers the toast stays in the list until something else removes it.
  if (runtime == nullptr || !runtime->platform().executor.after) return;
  // The timer holds the list weakly: once the dashboard's state is gone it changes nothing.
  // It starts when the page shows the toast: a slow page (a launch on a busy machine) would
  // otherwise never show a toast raised before it drew.
  std::weak_ptr<detail::Cell<std::vector<toast::Toast>>> weak = app.toasts.cell;
  runtime->when_shown([runtime, weak, id] {
    runtime->platform().executor.after(kToastLifetime, [weak, id] {
      Signal<std::vector<toast::Toast>> toasts;
      toasts.cell = weak.lock();
      if (toasts.cell) remove_toast(toasts, id);
    });
  });
}

void report_error(const state::AppState& app, const std::string& line) {
  print_error_line(line);
  add_toast(app, line, true);
}

// Counts labels ignoring ASCII case and shows each in the spelling met first: "Bug", "bug" and
// "UI" give Bug 2, UI 1. An empty registry lets every label through; otherwise its keys must be
// lower case to match. A label repeated within one issue counts each time.
std::vector<std::pair<std::string, std::size_t>> collect_labels(const std::vector<model::model_types::Issue>& issues,
                                                                const std::set<std::string>& registry_keys) {
  std::map<std::string, std::size_t> index;  // key to its row
  std::vector<std::pair<std::string, std::size_t>> rows;
  for (const auto& issue : issues) {
    for (const std::string& label : issue.labels) {
      std::string key = base::unicode::ascii_lower(label);
      if (!registry_keys.empty() && registry_keys.count(key) == 0) continue;
      // rows.size() is the place the new row will take, so the index is right once the row is
      // appended below. For a known key it is ignored.
      auto [it, fresh] = index.try_emplace(std::move(key), rows.size());
      if (fresh) rows.emplace_back(label, 0);
      ++rows[it->second].second;
    }
  }
  sort_by_count(rows);
  return rows;
}

// "ui-12" gives "UI". Without a dash find returns npos and the whole id is taken, so "note" gives
// "NOTE"; "-5" gives an empty category.
std::string issue_category(std::string_view id) { return base::unicode::ascii_upper(id.substr(0, id.find('-'))); }

// Most used first, ties by name: ui-1, api-2 and UI-3 give UI, then API. Ids with an empty
// category are left out.
std::vector<std::string> collect_categories(const std::vector<model::model_types::Issue>& issues) {
  std::map<std::string, std::size_t> counts;
  for (const auto& issue : issues) {
    std::string category = issue_category(issue.id);
    if (!category.empty()) ++counts[std::move(category)];
  }
  std::vector<std::pair<std::string, std::size_t>> rows(counts.begin(), counts.end());
  sort_by_count(rows);
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (auto& row : rows) names.push_back(std::move(row.first));
  return names;
}

}  // namespace olvet::ui::app::utils
