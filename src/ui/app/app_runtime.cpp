#include "src/ui/app/app_runtime.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/background_priority.hpp"
#include "base/src/broadcast.hpp"
#include "base/src/channel.hpp"
#include "base/src/owned_fd.hpp"
#include "base/src/thread_name.hpp"
#include "base/src/unicode.hpp"
#include "src/model/focus.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/store_owner.hpp"
#include "src/model/workspace/workspace_store.hpp"
#include "src/ui/app/utils.hpp"

namespace olvet::ui::app::app_runtime {

namespace fs = std::filesystem;
using model::model_types::Decision;
using model::model_types::Issue;
using model::model_types::Person;
using model::workspace::Workspace;

namespace {

// The path as compared: its bytes as UTF-8 (invalid sequences replaced), a verbatim
// prefix dropped unless it is the UNC one.
fs::path normalised(const fs::path& path) {
  std::string text = base::unicode::to_valid_utf8(path.native());
  if (text.rfind("\\\\?\\", 0) == 0 && text.rfind("\\\\?\\UNC\\", 0) != 0) text.erase(0, 4);
  return fs::path(text);
}

bool component_prefix(const fs::path& prefix, const fs::path& path) {
  auto p = path.begin();
  for (auto it = prefix.begin(); it != prefix.end(); ++it, ++p) {
    if (it->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *it) return false;
  }
  return true;
}

// Without `fill_times`, missing timestamps stay missing, for the backfill to save them.
base::Result<ReloadResult> full_load(const fs::path& root, const IssueList& shown, bool fill_times = true) {
  auto ws = fill_times ? Workspace::load_with_recorded_timestamps(root) : Workspace::load(root);
  if (!ws.ok()) return ws.error();
  // Filled in place: a moved whole makes one compiler see a field unset.
  base::Result<ReloadResult> result = ReloadResult{ReloadResult::Full{}};
  auto& full = std::get<ReloadResult::Full>(result->value);
  full.issues = share_unchanged(std::move(ws->issues), shown);
  full.read = utils::read_copies_of(full.issues);
  full.decisions = std::move(ws->decisions);
  full.people = std::move(ws->people);
  full.plans = model::plan::AllPlans::load(root);
  full.current_focus = model::focus::load_explicit_current_focus_issue_id(root);
  return result;
}

// ----- the file watcher -------------------------------------------------------------

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB;

// The inotify descriptor and its watches, used by its own thread only after the start.
struct FileWatcher {
  base::owned_fd::OwnedFd fd;
  base::owned_fd::OwnedFd stop_fd;
  fs::path root;
  fs::path olvet;
  fs::path records;
  // The repository's git directory and its store refs: the window's own publishing, the
  // reconciler and a fetch move them without touching `.olvet/`.
  fs::path git;
  fs::path git_refs;
  fs::path store_refs;
  std::map<int, fs::path> dirs;  // watch descriptor to its directory

  // The error text, or empty.
  std::string add(const fs::path& dir) {
    const int wd = ::inotify_add_watch(fd.get(), dir.c_str(), kWatchMask | IN_ONLYDIR);
    if (wd < 0) return std::strerror(errno);
    dirs[wd] = dir;
    return {};
  }

  // The directory and every directory below it, as they are now.
  void add_tree(const fs::path& dir) {
    if (!add(dir).empty()) return;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      std::error_code is;
      if (it->is_directory(is) && !it->is_symlink(is)) (void)add(it->path());
    }
  }

  // A directory that appeared: `.olvet` and `.olvet/records` as they come, and every
  // directory below the records and below the store refs.
  void directory_appeared(const fs::path& path) {
    if (!store_refs.empty() && (path == store_refs || component_prefix(store_refs, path))) {
      add_tree(path);
    } else if (path == olvet) {
      (void)add(olvet);
      std::error_code ec;
      if (fs::is_directory(records, ec)) add_tree(records);
    } else if (path == records || component_prefix(records, path)) {
      add_tree(path);
    }
  }
};

// For an event in the git directory's watched folders: whether it moved a store ref
// (a ref under refs/olvet written, or the packed refs rewritten); nothing for an event
// elsewhere. Lock files and git's other files are no move.
std::optional<bool> store_ref_moved(const FileWatcher& watcher, const fs::path& dir, const fs::path& path) {
  if (watcher.git.empty()) return std::nullopt;
  const std::string name = path.filename().string();
  if (dir == watcher.git) return name == "packed-refs";
  if (dir == watcher.git_refs) return name == "olvet";
  if (dir == watcher.store_refs || component_prefix(watcher.store_refs, dir)) return !name.ends_with(".lock");
  return std::nullopt;
}

struct Shared {
  std::atomic<bool> stop{false};
  std::atomic<bool> wake_posted{false};
};

// Asks the UI loop to look at the queue; one request at a time.
void wake(const std::shared_ptr<Shared>& shared, const Executor& executor, const std::function<void()>& on_wake) {
  if (shared->wake_posted.exchange(true)) return;
  executor.post(on_wake);
}

void watch_files(const std::shared_ptr<FileWatcher>& watcher, base::channel::Sender<RefreshSignal> tx,
                 std::shared_ptr<Shared> shared, Executor executor, std::function<void()> on_wake) {
  // Started from the UI thread, whose priority it would keep: it only passes signals on.
  base::background_priority::lower_current_thread();
  alignas(inotify_event) char buffer[64 * 1024];
  while (!shared->stop.load()) {
    pollfd fds[2] = {{watcher->fd.get(), POLLIN, 0}, {watcher->stop_fd.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[1].revents & POLLIN) != 0 || shared->stop.load()) return;
    const ssize_t n = ::read(watcher->fd.get(), buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return;
    }
    bool sent = false;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        // Events were lost: everything is read again.
        sent = tx.send(RefreshSignal{RefreshSignal::StoreEvent{}}) || sent;
        continue;
      }
      if ((event->mask & IN_IGNORED) != 0) {
        watcher->dirs.erase(event->wd);
        continue;
      }
      const auto dir = watcher->dirs.find(event->wd);
      if (dir == watcher->dirs.end()) continue;
      const fs::path path = event->len > 0 ? dir->second / event->name : dir->second;
      if ((event->mask & IN_ISDIR) != 0 && (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        watcher->directory_appeared(path);
      }
      if (const std::optional<bool> moved = store_ref_moved(*watcher, dir->second, path)) {
        // A store ref moved: the whole store is read again, which brings `.olvet/` up to it.
        if (*moved) sent = tx.send(RefreshSignal{RefreshSignal::StoreEvent{}}) || sent;
        continue;
      }
      if (is_ignorable_store_path(path)) continue;
      sent = tx.send(RefreshSignal{RefreshSignal::Paths{{path}}}) || sent;
    }
    if (sent) wake(shared, executor, on_wake);
  }
}

void forward_store_events(base::broadcast::Channel<model::store_owner::StoreOwnerEvent>::Receiver events,
                          base::channel::Sender<RefreshSignal> tx, std::shared_ptr<Shared> shared, Executor executor,
                          std::function<void()> on_wake) {
  base::background_priority::lower_current_thread();
  while (!shared->stop.load()) {
    auto got = events.recv_for(std::chrono::milliseconds(50));
    if (std::holds_alternative<base::broadcast::Empty>(got)) continue;
    // An event, or the notice that some were missed: either way the store changed.
    if (tx.send(RefreshSignal{RefreshSignal::StoreEvent{}})) wake(shared, executor, on_wake);
  }
}

// The UI side of one mounted watcher.
struct Loop {
  base::channel::Receiver<RefreshSignal> rx;
  std::shared_ptr<Shared> shared;
  std::vector<std::thread> threads;
  std::optional<RefreshSignal> first;  // taken from the queue, not handled yet
  bool busy = false;

  explicit Loop(base::channel::Receiver<RefreshSignal> receiver) : rx(std::move(receiver)) {}
  ~Loop() { end(); }

  void end() {
    if (!shared) return;
    shared->stop.store(true);
    for (std::thread& t : threads) {
      if (t.joinable()) t.join();
    }
    threads.clear();
  }

  bool take(RefreshSignal& out) {
    if (first) {
      out = std::move(*first);
      first.reset();
      return true;
    }
    return rx.recv_until(out, std::chrono::steady_clock::now()) == base::channel::Received::Value;
  }
  bool has_message() {
    if (first) return true;
    RefreshSignal next;
    if (rx.recv_until(next, std::chrono::steady_clock::now()) != base::channel::Received::Value) return false;
    first = std::move(next);
    return true;
  }
};

struct WatchedValues {
  fs::path root;
  Signal<bool> reload_hold;
  Signal<std::uint64_t> local_revision;
  Signal<IssueList> issues;
  Signal<std::vector<Decision>> decisions;
  Signal<std::vector<Person>> people;
  Signal<model::plan::AllPlans> plans;
  Signal<std::optional<std::string>> current_focus;
  // The records folder was there at the start: its loss is damage, not an empty project.
  bool expect_records = false;
  std::function<void(StoreDamage)> on_damaged;
  // Set while the issues on screen are briefs: the next pass reads the whole store.
  Signal<bool> briefs;
};

// A whole load after briefs that failed is tried again after this wait.
constexpr std::chrono::milliseconds kRetryWholeLoad{1000};
constexpr std::string_view kLoadDidNotEnd = "the load did not finish";

bool holds_briefs(const WatchedValues& v) { return v.briefs.cell && v.briefs.peek(); }

// The whole store in place of the briefs the window opened on, as the launch reads it (the
// backfill saves missing times after it; records set aside were said at the start).
base::Result<ReloadResult> whole_after_briefs(const fs::path& root, bool expect_records, const IssueList& shown) {
  if (expect_records) {
    if (auto damage = store_damage(root, true, 0); damage && damage->records_gone) {
      return ReloadResult{ReloadResult::Damaged{std::move(*damage)}};
    }
  }
  return full_load(root, shown, false);
}

void apply(const WatchedValues& v, ReloadResult result) {
  // A damaged store keeps the screen as it is; the window is told what is wrong.
  if (auto* damaged = std::get_if<ReloadResult::Damaged>(&result.value)) {
    utils::print_error_line(fmt::format("Live reload found the store damaged: {}", damaged->damage.message));
    if (v.on_damaged) v.on_damaged(std::move(damaged->damage));
    return;
  }
  // What did not change is not written: nothing that reads it is worked out again (a
  // reload after the window's own save finds what is on screen already).
  const auto put = [](const auto& signal, auto&& value) {
    if (!(signal.peek() == value)) signal.set(std::forward<decltype(value)>(value));
  };
  if (auto* full = std::get_if<ReloadResult::Full>(&result.value)) {
    utils::adopt_read(v.issues, std::move(full->read));
    if (!(v.issues.peek() == full->issues)) {
      IssueList old = v.issues.peek();
      v.issues.set(std::move(full->issues));
      utils::release_on_pool(v.issues, std::move(old));
    }
    put(v.decisions, std::move(full->decisions));
    put(v.people, std::move(full->people));
    put(v.plans, std::move(full->plans));
    put(v.current_focus, std::move(full->current_focus));
    // The load's copies and the lists it replaced are gone by now.
    utils::release_freed_memory(v.issues);
    return;
  }
  auto& changed = std::get<ReloadResult::Issues>(result.value);
  for (const auto& [id, issue] : changed.changes) utils::remember_issue(v.issues, id, issue);
  const IssueList& shown = v.issues.peek();
  const bool differs = std::any_of(changed.changes.begin(), changed.changes.end(), [&](const auto& change) {
    const Issue* found = shown.find(change.first);
    return change.second ? found == nullptr || !(*found == *change.second) : found != nullptr;
  });
  if (differs) v.issues.update([&](IssueList& list) {
    for (auto& change : changed.changes) {
      // Named, not bound: clang 14 does not let a lambda capture a structured binding.
      const std::string& id = change.first;
      auto& issue = change.second;
      if (!issue) {
        (void)list.erase_id(id);
        continue;
      }
      if (const std::size_t at = list.index_of(id); at != list.size()) {
        list.replace(at, std::move(*issue));
      } else {
        list.push_back(std::move(*issue));
      }
    }
  });
  if (changed.plans) {
    put(v.plans, std::move(*changed.plans));
    put(v.current_focus, std::move(changed.current_focus));
  }
}

void start_pass(const std::shared_ptr<Loop>& loop, const WatchedValues& v, const Timers& timers,
                const Task<base::Result<ReloadResult>>& task);

// After the quiet period: everything queued is one pass.
void run_pass(const std::shared_ptr<Loop>& loop, const WatchedValues& v, const Timers& timers,
              const Task<base::Result<ReloadResult>>& task) {
  std::vector<fs::path> paths;
  bool store_event = false;
  RefreshSignal message;
  while (loop->take(message)) {
    if (auto* p = std::get_if<RefreshSignal::Paths>(&message.value)) {
      paths.insert(paths.end(), p->paths.begin(), p->paths.end());
    } else {
      store_event = true;
    }
  }
  if (store_event) utils::count_store_move(v.issues);
  const bool briefs = holds_briefs(v);
  const std::optional<RefreshPlan> plan = plan_refresh(paths, store_event || briefs, v.root);
  if (!plan) {
    utils::note_reloaded(v.issues, paths);
    loop->busy = false;
    start_pass(loop, v, timers, task);
    return;
  }
  const bool hold_before = v.reload_hold.peek();
  const std::uint64_t revision_before = v.local_revision.peek();
  const std::uint64_t writes_before = utils::save_memory(v.issues).writes;
  // Every plan write puts what the store then holds on screen at once, so a plan change
  // meanwhile makes the pass's plans older than the screen's.
  const std::uint64_t plans_before = v.plans.version();
  std::weak_ptr<Loop> weak = loop;
  task.start([root = v.root, plan = *plan, expect = v.expect_records, shown = v.issues.peek(), briefs] {
               if (briefs) return whole_after_briefs(root, expect, shown);
               return load_external_change(root, plan.issue_ids, plan.reload_plans, plan.full, expect, shown);
             },
             [weak, v, timers, task, hold_before, revision_before, writes_before, plans_before, briefs,
              paths = std::move(paths)](std::optional<base::Result<ReloadResult>> result) {
               auto loop = weak.lock();
               if (!loop) return;
               loop->busy = false;
               if (briefs) {
                 // No save runs over briefs, so nothing on screen is newer than this read.
                 if (result && result->ok()) {
                   const bool whole = std::holds_alternative<ReloadResult::Full>((*result)->value);
                   apply(v, std::move(**result));
                   if (whole) v.briefs.set(false);
                 } else {
                   utils::print_error_line(fmt::format("Loading the whole project failed: {}; trying again",
                                                       result ? result->message() : std::string(kLoadDidNotEnd)));
                   loop->first = RefreshSignal{RefreshSignal::StoreEvent{}};
                 }
                 utils::note_reloaded(v.issues, paths);
                 if (!holds_briefs(v)) {
                   start_pass(loop, v, timers, task);
                   return;
                 }
                 std::weak_ptr<Loop> again = loop;
                 timers.after(kRetryWholeLoad, [again, v, timers, task] {
                   if (auto l = again.lock()) start_pass(l, v, timers, task);
                 });
                 return;
               }
               // A save waiting or running puts its own fresh list on screen when it ends.
               const bool stale = hold_before || v.reload_hold.peek() || v.local_revision.peek() != revision_before ||
                                  utils::save_memory(v.issues).writes != writes_before ||
                                  utils::saves_pending(v.issues) ||
                                  v.plans.version() != plans_before;
               // A failed read keeps the screen as it is; the next event tries again.
               if (result && !result->ok()) {
                 utils::print_error_line(fmt::format("Live reload failed: {}", result->message()));
               }
               const bool damaged = result && result->ok() && std::holds_alternative<ReloadResult::Damaged>((*result)->value);
               if (result && result->ok() && (!stale || damaged)) apply(v, std::move(**result));
               utils::note_reloaded(v.issues, paths);
               start_pass(loop, v, timers, task);
             });
}

void start_pass(const std::shared_ptr<Loop>& loop, const WatchedValues& v, const Timers& timers,
                const Task<base::Result<ReloadResult>>& task) {
  if (loop->busy || !loop->has_message()) return;
  loop->busy = true;
  std::weak_ptr<Loop> weak = loop;
  timers.after(kQuietPeriod, [weak, v, timers, task] {
    if (auto loop = weak.lock()) run_pass(loop, v, timers, task);
  });
}

}  // namespace

bool is_ignorable_store_path(const fs::path& path) {
  for (const fs::path& part : path) {
    if (part == ".git") return true;
  }
  const fs::path name = path.filename();
  if (name.empty() || !base::unicode::is_valid_utf8(name.native())) return false;
  const std::string_view text = name.native();
  return text.ends_with(".local.toml") || text.ends_with(".lock") ||
         base::atomic_file::temporary_file_writer(text).has_value();
}

std::optional<RefreshPlan> plan_refresh(const std::vector<fs::path>& paths, bool store_event, const fs::path& root) {
  std::vector<const fs::path*> kept;
  for (const fs::path& p : paths) {
    if (!is_ignorable_store_path(p)) kept.push_back(&p);
  }
  if (kept.empty() && !store_event) return std::nullopt;
  RefreshPlan plan;
  plan.full = store_event;
  const fs::path issue_dir = normalised(root) / ".olvet" / "records" / "issues";
  for (const fs::path* raw : kept) {
    const fs::path p = normalised(*raw);
    const fs::path name = raw->filename();
    if (component_prefix(issue_dir, p)) {
      const std::string_view text = name.native();
      if (!name.empty() && base::unicode::is_valid_utf8(text) && text.size() > 4 && text.ends_with(".rec")) {
        std::string id(text.substr(0, text.size() - 4));
        if (std::find(plan.issue_ids.begin(), plan.issue_ids.end(), id) == plan.issue_ids.end()) {
          plan.issue_ids.push_back(std::move(id));
        }
      } else {
        plan.full = true;
      }
    } else if (name == "store.meta") {
      plan.reload_plans = true;
    } else {
      plan.full = true;
    }
  }
  if (plan.issue_ids.size() >= 9) plan.full = true;
  return plan;
}

std::optional<StoreDamage> store_damage(const fs::path& root, bool expect_records, std::size_t loaded_issues) {
  const fs::path records = root / ".olvet" / "records";
  std::error_code ec;
  if (expect_records && !fs::is_directory(records, ec)) {
    return StoreDamage{fmt::format("The records folder {} disappeared while this window was open, so the store reads "
                                   "as empty although no record was deleted. Nothing is saved from this window. Put "
                                   "the folder back (run `olvet doctor` to inspect and recover the store), then "
                                   "choose Retry.",
                                   records.string()),
                       true};
  }
  std::size_t files = 0;
  for (fs::directory_iterator it(records / "issues", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.ends_with(".rec")) ++files;
  }
  if (files <= loaded_issues) return std::nullopt;
  auto snapshot = model::workspace::workspace_store::load_snapshot_from_store(root);
  if (!snapshot.ok() || snapshot->store.quarantined_records.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& q : snapshot->store.quarantined_records) {
    names.push_back(fmt::format("{} ({})", fs::path(q.path).stem().string(), q.path));
  }
  return StoreDamage{fmt::format("{} record(s) could not be read and are quarantined (set aside): {}. "
                                 "Nothing can be saved until they are repaired: run `olvet doctor` to inspect and "
                                 "recover them.",
                                 names.size(), fmt::join(names, ", ")),
                     false};
}

base::Result<ReloadResult> load_external_change(const fs::path& root, const std::vector<std::string>& issue_ids,
                                                bool reload_plans, bool full, bool expect_records,
                                                const IssueList& shown) {
  if (expect_records) {
    if (auto damage = store_damage(root, true, 0); damage && damage->records_gone) {
      return ReloadResult{ReloadResult::Damaged{std::move(*damage)}};
    }
  }
  if (full) {
    auto loaded = full_load(root, shown);
    if (!loaded.ok()) return loaded;
    const std::size_t count = std::get<ReloadResult::Full>(loaded->value).issues.size();
    if (auto damage = store_damage(root, false, count)) return ReloadResult{ReloadResult::Damaged{std::move(*damage)}};
    return loaded;
  }
  ReloadResult::Issues changed;
  for (const std::string& id : issue_ids) {
    auto issue = Workspace::reload_single_issue(root, id);
    if (!issue.ok()) return load_external_change(root, {}, false, true, expect_records, shown);
    changed.changes.emplace_back(id, std::move(*issue));
  }
  if (reload_plans) {
    changed.plans = model::plan::AllPlans::load(root);
    changed.current_focus = model::focus::load_explicit_current_focus_issue_id(root);
  }
  return ReloadResult{std::move(changed)};
}

void setup_workspace_watcher(Cx& cx, const fs::path& root, const Signal<bool>& reload_hold,
                             const Signal<std::uint64_t>& local_revision, const Signal<IssueList>& issues,
                             const Signal<std::vector<Decision>>& decisions, const Signal<std::vector<Person>>& people,
                             const Signal<model::plan::AllPlans>& plans,
                             const Signal<std::optional<std::string>>& current_focus,
                             std::function<void(StoreDamage)> on_damaged, const Signal<bool>& briefs) {
  const Timers timers = cx.timers();
  const Task<base::Result<ReloadResult>> task = cx.task<base::Result<ReloadResult>>();
  const Task<std::optional<StoreDamage>> first_check = cx.task<std::optional<StoreDamage>>();
  const WatchedValues watched{root,  reload_hold, local_revision, issues, decisions, people, plans, current_focus,
                              false, std::move(on_damaged), briefs};
  const Executor executor = cx.runtime->platform().executor;
  cx.on_mount([watched, timers, task, executor, first_check]() -> std::function<void()> {
    WatchedValues v = watched;
    std::error_code missing;
    v.expect_records = fs::is_directory(v.root / ".olvet" / "records", missing);
    // The load that opened the window passes over unreadable records: said once at the start.
    first_check.start([root = v.root, count = v.issues.peek().size()] { return store_damage(root, false, count); },
                      [v](std::optional<std::optional<StoreDamage>> found) {
                        if (found && *found && v.on_damaged) v.on_damaged(std::move(**found));
                      });
    // Named, not bound: clang 14 does not let a lambda capture a structured binding.
    auto channel = base::channel::unbounded<RefreshSignal>();
    auto tx = std::move(channel.first);
    auto loop = std::make_shared<Loop>(std::move(channel.second));
    loop->shared = std::make_shared<Shared>();
    std::weak_ptr<Loop> weak = loop;
    std::shared_ptr<Shared> shared = loop->shared;
    const std::function<void()> on_wake = [weak, shared, v, timers, task] {
      shared->wake_posted.store(false);
      if (auto l = weak.lock()) start_pass(l, v, timers, task);
    };
    // The issues on screen are briefs: the first pass reads the whole store.
    if (holds_briefs(v)) {
      loop->first = RefreshSignal{RefreshSignal::StoreEvent{}};
      start_pass(loop, v, timers, task);
    }

    if (auto owner = model::store_owner::start(v.root); !owner.ok()) {
      utils::print_error_line(fmt::format("Failed to subscribe to store owner events: {}", owner.message()));
    } else {
      auto forwarder = base::thread_name::spawn(
          std::string(kForwarderThreadName),
          [events = (*owner)->events.subscribe(), tx, shared, executor, on_wake]() mutable {
            forward_store_events(std::move(events), tx, shared, executor, on_wake);
          });
      if (forwarder) loop->threads.push_back(std::move(*forwarder));
    }

    auto watcher = std::make_shared<FileWatcher>();
    watcher->root = v.root;
    watcher->olvet = v.root / ".olvet";
    watcher->records = watcher->olvet / "records";
    watcher->fd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    watcher->stop_fd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!watcher->fd || !watcher->stop_fd) {
      utils::print_error_line(fmt::format("Failed to create file watcher: {}", std::strerror(errno)));
      return [loop] { loop->end(); };
    }
    if (const std::string failed = watcher->add(v.root); !failed.empty()) {
      utils::print_error_line(fmt::format("Failed to watch {}: {}", v.root.string(), failed));
      return [loop] { loop->end(); };
    }
    std::error_code ec;
    if (fs::is_directory(watcher->olvet, ec)) {
      if (const std::string failed = watcher->add(watcher->olvet); !failed.empty()) {
        utils::print_error_line(fmt::format("Failed to watch .olvet: {}", failed));
      }
    }
    if (fs::is_directory(watcher->records, ec)) {
      if (const std::string failed = watcher->add(watcher->records); !failed.empty()) {
        utils::print_error_line(fmt::format("Failed to watch .olvet/records: {}", failed));
      } else {
        watcher->add_tree(watcher->records);
      }
    }
    // The store refs of the repository's own git directory (a linked worktree's root has
    // a `.git` file and is not the window's root, which is the main working tree).
    if (fs::is_directory(v.root / ".git", ec)) {
      watcher->git = v.root / ".git";
      watcher->git_refs = watcher->git / "refs";
      watcher->store_refs = watcher->git_refs / "olvet";
      if (watcher->add(watcher->git).empty() && watcher->add(watcher->git_refs).empty() &&
          fs::is_directory(watcher->store_refs, ec)) {
        watcher->add_tree(watcher->store_refs);
      }
    }
    auto files = base::thread_name::spawn(std::string(kWatcherThreadName),
                                          [watcher, tx = std::move(tx), shared, executor, on_wake]() mutable {
                                            watch_files(watcher, std::move(tx), shared, executor, on_wake);
                                          });
    if (files) loop->threads.push_back(std::move(*files));
    // The watcher (and its descriptors) outlives its thread: the stop is written, then joined.
    return [loop, watcher] {
      loop->shared->stop.store(true);
      const std::uint64_t one = 1;
      (void)!::write(watcher->stop_fd.get(), &one, sizeof one);
      loop->end();
    };
  });
}

}  // namespace olvet::ui::app::app_runtime
