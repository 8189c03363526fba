/*
 * Takes the process from a project folder to a running window and on to its exit. The launch fixes
 * the workspace root first, since code that asks for the root earlier ends the process. It then
 * tries for the single-instance lock: when another instance holds it, the folder is only added to
 * the project library and the launch returns. Otherwise the project starts loading, the display is
 * opened and the shell runs until the window closes, after which background work gets a bounded
 * wait.
 */
#include "src/ui/dashboard.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/src/atomic_file.hpp"
#include "base/src/freed_memory.hpp"
#include "base/src/unicode.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/project_registry.hpp"
#include "src/ui/app/app.hpp"
#include "src/ui/app/app_runtime.hpp"
#include "src/ui/app/handlers.hpp"
#include "src/ui/app/stylesheet.hpp"
#include "src/ui/kit/launch_marks.hpp"

namespace olvet::ui {

namespace fs = std::filesystem;
namespace entry = main_dispatch::entry;

WorkspaceRoot WORKSPACE_ROOT;
// Takes over the lock from the launch's local attempt, so that it belongs to the process and not
// to one call.
SingleInstanceLockCell SINGLE_INSTANCE_LOCK;

// Returns a copy, because a reference could be read after the shared lock is released while a
// setter replaces the path.
fs::path get_workspace_path() {
  {
    std::shared_lock read(WORKSPACE_ROOT.lock);
    if (WORKSPACE_ROOT.path) return *WORKSPACE_ROOT.path;
  }
  entry::print_err("Error: workspace path not initialized - call launch_dashboard first\n");
  entry::end_process(1);
}

// The path is simplified before the exclusive lock is taken, so readers wait only for the move. A
// later call replaces the root.
void set_workspace_path(fs::path path) {
  fs::path simplified = model::project_registry::simplify_verbatim_path(path);
  std::unique_lock write(WORKSPACE_ROOT.lock);
  WORKSPACE_ROOT.path = std::move(simplified);
}

std::string display_path(const fs::path& path) {
  std::string text = base::unicode::to_valid_utf8(path.native());
  // Tested before the shorter prefix, which matches these paths too: "\\?\UNC\srv\x" becomes
  // "\\srv\x", where dropping only four characters would leave "UNC\srv\x".
  if (text.starts_with("\\\\?\\UNC\\")) return "\\\\" + text.substr(8);
  if (text.starts_with("\\\\?\\")) return text.substr(4);
  return text;
}

// The first lock stays; a later one is refused with false and not stored.
bool SingleInstanceLockCell::set(SingleInstanceLock l) {
  std::lock_guard guard(mutex);
  if (lock) return false;
  lock.emplace(std::move(l));
  return true;
}

bool SingleInstanceLockCell::held() const {
  std::lock_guard guard(mutex);
  return lock.has_value();
}

// A missing data directory or any file error gives the default attempt, while Busy is kept for a
// lock that someone else holds.
LockAttempt take_single_instance_lock(const std::optional<fs::path>& data_dir) {
  using Outcome = LockAttempt::Outcome;
  if (!data_dir) return {};
  const fs::path file = *data_dir / kLockFileName;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return {};
  // Not truncated on open: the holder's pid stays until the new holder has the lock.
  auto taken = base::file_lock::try_lock_file(file, std::chrono::milliseconds(250));
  if (!taken.ok()) return {};
  // The call succeeded but yielded no lock: another holder kept it through the 250 ms.
  if (!*taken) return {Outcome::Busy, {}};
  SingleInstanceLock lock = std::move(**taken);
  // Emptied and rewound before the pid is written; otherwise 4321 written over 98765 would read
  // 43215.
  if (::ftruncate(lock.fd(), 0) != 0 || ::lseek(lock.fd(), 0, SEEK_SET) != 0) return {};
  if (!base::atomic_file::write_all(lock.fd(), std::to_string(::getpid())).ok()) return {};
  return {Outcome::Acquired, std::move(lock)};
}

// Without a saved state only the minimum size is set here. A saved size is kept even when its
// position is dropped, and one bad coordinate drops both.
WindowConfig window_config(const std::optional<WindowState>& saved) {
  WindowConfig config;
  config.min_width = kMinWindowWidth;
  config.min_height = kMinWindowHeight;
  if (!saved) return config;
  config.width = saved->width;
  config.height = saved->height;
  // A position that is not a number would place the window nowhere.
  if (std::isfinite(saved->x) && std::isfinite(saved->y)) config.position = std::make_pair(saved->x, saved->y);
  return config;
}

namespace {

std::string no_display_line() {
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as unset.
  if (display == nullptr || *display == '\0') {
    return "olvet: cannot open the dashboard window: no display (DISPLAY is not set)\n";
  }
  return "olvet: cannot open the dashboard window: no display (cannot connect to DISPLAY " +
         base::unicode::to_valid_utf8(display) + ")\n";
}

}  // namespace

void launch_dashboard(fs::path folder, const DesktopShell& shell) {
  launch_marks::mark("launch began");
  (void)model::model_paths::ensure_olvet_gitignore(folder);
  const fs::path root = model::git_remote::runtime::canonical_workspace_root(folder);
  set_workspace_path(root);
  LockAttempt attempt = take_single_instance_lock(model::project_registry::data_dir());
  switch (attempt.outcome) {
    case LockAttempt::Outcome::Acquired:
      (void)SINGLE_INSTANCE_LOCK.set(std::move(attempt.lock));
      break;
    case LockAttempt::Outcome::Busy: {
      // Registering is all this process does for the folder; a failure changes only the message,
      // and both ways return without opening a window.
      const base::Status registered = model::project_registry::register_project(root);
      if (!registered.ok()) {
        entry::print_err("olvet: could not add " + root.string() + " to the project library: " + registered.message() +
                         "\n");
      } else {
        entry::print_err("Olvet is already running; added " + root.string() +
                         " to your project library \xe2\x80\x94 open it from the Library.\n");
      }
      return;
    }
    // Failing to get a lock for other reasons does not keep the user out of the dashboard.
    case LockAttempt::Outcome::Unavailable:
      entry::print_err("olvet: single-instance lock unavailable; launching anyway.\n");
      break;
  }
  // The UI thread waited up to 140 ms on the memory-map lock behind background threads
  // growing their arenas a page at a time while two busy programs shared its cores.
  base::freed_memory::grow_in_whole_heaps();
  // The project's load runs while the window and its page are made.
  app::preload_project(root);
  const WindowConfig config = window_config(load_window_state(root));
  // A shell without an opener is treated like a display that cannot be opened. The preload has
  // already begun by then, so the process is ended rather than returned from.
  if (!shell.open_display || !shell.open_display()) {
    entry::print_err(no_display_line());
    entry::end_process(1);
  }
  shell.run(config, app::stylesheet_text(), [](Cx& cx) { return app::render_app_shell(cx); });
  // A plan save or a backfill begun before the window closed gets a moment to finish.
  (void)app::handlers::wait_for_plan_saves(std::chrono::seconds(5));
  (void)app::app_runtime::wait_for_backfills(std::chrono::seconds(5));
  (void)app::app_runtime::wait_for_index_catch_ups(std::chrono::seconds(5));
  // Reached even when a wait ran out; the three run one after another, so closing can take about
  // 15 seconds.
  entry::end_process(0);
}

}  // namespace olvet::ui
