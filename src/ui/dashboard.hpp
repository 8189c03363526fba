#pragma once
// What the command line hands to the dashboard, and the launch: the one workspace root
// whose dashboard is to open (written once by the dispatcher, read by the entry point
// after the command-line thread ended), the process-wide workspace path, the per-user
// single-instance lock, and the opening of the window through the desktop shell that
// the program gives.

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/src/file_lock.hpp"
#include "src/ui/kit/runtime.hpp"
#include "src/ui/window_state.hpp"

namespace olvet::ui {

// A write-once path: the first `set` stores it, later ones change nothing. The state is
// published with release and read with acquire ordering, so the path needs no lock.
struct RequestedDashboard {
  // Whether this call stored the path.
  bool set(const std::filesystem::path& root);
  std::optional<std::filesystem::path> get() const;

  // 0 empty, 1 being written, 2 holds `root`.
  std::atomic<int> state{0};
  std::filesystem::path root{};
};

extern RequestedDashboard REQUESTED_DASHBOARD;

// The process-wide workspace path: empty until the launch sets it.
struct WorkspaceRoot {
  std::shared_mutex lock;
  std::optional<std::filesystem::path> path;
};

extern WorkspaceRoot WORKSPACE_ROOT;

// A copy of the workspace path. Before any was set it prints "Error: workspace path not
// initialized - call launch_dashboard first" and ends the process with 1.
std::filesystem::path get_workspace_path();
// Replaces the workspace path (a Windows verbatim prefix simplified).
void set_workspace_path(std::filesystem::path path);
// The path as text shown in the dashboard: invalid UTF-8 replaced, a verbatim prefix
// dropped (the verbatim UNC prefix becomes "\\").
std::string display_path(const std::filesystem::path& path);

inline constexpr std::string_view kLockFileName = "ui-instance.lock";

// The open lock file; the advisory lock lives as long as it is open.
using SingleInstanceLock = base::file_lock::Held;

// Set once by the launch that won the lock and never emptied: the lock is held until the
// process ends.
struct SingleInstanceLockCell {
  // False (and the lock given back) when the cell holds one already.
  bool set(SingleInstanceLock lock);
  bool held() const;

  mutable std::mutex mutex;
  std::optional<SingleInstanceLock> lock;
};

extern SingleInstanceLockCell SINGLE_INSTANCE_LOCK;

struct LockAttempt {
  enum class Outcome { Acquired, Busy, Unavailable };
  Outcome outcome = Outcome::Unavailable;
  SingleInstanceLock lock;  // when acquired
};

// The lock file in the data directory: an exclusive advisory lock asked for at once and
// then every 2 ms until 250 ms have passed; the winner writes its process id. Busy when
// another process holds it that long; unavailable without a directory or on any other
// failure.
LockAttempt take_single_instance_lock(const std::optional<std::filesystem::path>& data_dir);

// The window the launch asks the shell for, in logical units.
struct WindowConfig {
  std::string title = "Olvet";
  bool decorations = false;
  bool resizable = true;
  bool transparent = false;
  bool always_on_top = false;
  double min_width = 880.0;
  double min_height = 620.0;
  double width = 1200.0;
  double height = 860.0;
  // The outer position; the shell places the window when absent, and when the frame
  // would meet no monitor's work area.
  std::optional<std::pair<double, double>> position;
};

// The desktop window and web-view shell, given to the launch by the program.
struct DesktopShell {
  // Connects to the display: false when there is none.
  std::function<bool()> open_display;
  // Opens the window with the page's stylesheet and the root component and runs the event
  // loop; the process ends when the loop ends.
  std::function<void(const WindowConfig&, std::string_view stylesheet, RootComponent root)> run;
};

// The window's configuration from the saved state (or the default size).
WindowConfig window_config(const std::optional<WindowState>& saved);

// The window and web-view libraries are large to load and start threads of their own,
// so the dashboard is a program of its own beside `olvet`, which only the dashboard
// commands start: every other command starts without them.
inline constexpr std::string_view kDashboardProgram = "olvet-dashboard";

// The dashboard program beside this process's executable.
std::filesystem::path dashboard_program();
// Replaces this process (the same process id) with the dashboard program for the folder;
// when it cannot be started, prints why and ends the process with 1.
[[noreturn]] void exec_dashboard(const std::filesystem::path& folder);

// Opens the dashboard for the folder: the ignore rules, the workspace path (the canonical
// root), the single-instance lock, the window. Returns only when another dashboard holds
// the lock (the root is then added to the project library); when no display can be
// opened it prints why and ends the process with 1.
void launch_dashboard(std::filesystem::path folder, const DesktopShell& shell);

}  // namespace olvet::ui
