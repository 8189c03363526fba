#pragma once
// What the command line hands to the dashboard: the one workspace root whose dashboard is
// to open, written once by the dispatcher and read by the entry point after the
// command-line thread ended; and the dashboard launcher.

#include <atomic>
#include <filesystem>
#include <optional>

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

inline constexpr std::string_view kDashboardUnavailable =
    "Error: the dashboard is not available yet in this build; run `olvet help` to see the commands.\n";

// Opens the dashboard for the root. This build has none: it prints that on standard
// error and ends the process with 2.
void launch_dashboard(const std::filesystem::path& root);

}  // namespace olvet::ui
