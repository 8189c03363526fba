#pragma once
// The store reconciler of a long-lived process: a thread that syncs refs/olvet/store
// with origin every two minutes, applies a pull to the working store under the
// store owner's write queue and announces it, backs off after failures and reports
// persistent fetch trouble and same-record conflicts on standard error.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace olvet::model::reconciler {

inline constexpr std::string_view kThreadName = "olvet-store-reconciler";

// The timing of a background loop (the auto-publisher shares it).
struct LoopSettings {
  std::chrono::milliseconds interval{120'000};
  std::chrono::milliseconds initial_backoff{5'000};
  std::chrono::milliseconds max_backoff{300'000};
  std::uint32_t escalate_after = 5;
};

// The sleep before the next tick: the interval without failures, else the back-off
// doubled per further failure up to its maximum.
std::chrono::milliseconds next_sleep(const LoopSettings& settings, std::uint32_t consecutive_failures);

// Sleeps, stops when asked after a sleep, and runs `tick`, which gets the failure count.
void run_loop(const LoopSettings& settings, const std::atomic<bool>& stop, std::uint32_t& consecutive_failures,
              const std::function<void()>& tick);

struct ReconcilerState {
  std::uint32_t consecutive_failures = 0;
};

struct ReconcileOutcome {
  struct Applied {
    friend bool operator==(const Applied&, const Applied&) = default;
  };
  struct InSync {
    friend bool operator==(const InSync&, const InSync&) = default;
  };
  struct NoRemote {
    friend bool operator==(const NoRemote&, const NoRemote&) = default;
  };
  struct FetchFailed {
    std::string message;
    friend bool operator==(const FetchFailed&, const FetchFailed&) = default;
  };
  struct Conflict {
    std::vector<std::string> paths;
    friend bool operator==(const Conflict&, const Conflict&) = default;
  };
  std::variant<Applied, InSync, NoRemote, FetchFailed, Conflict> value;
  friend bool operator==(const ReconcileOutcome&, const ReconcileOutcome&) = default;
};

// The stop flag and the thread. Dropping the handle neither stops nor joins the thread.
struct ReconcilerHandle {
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::optional<std::thread> thread;

  ReconcilerHandle() = default;
  ReconcilerHandle(ReconcilerHandle&&) noexcept = default;
  ReconcilerHandle& operator=(ReconcilerHandle&&) noexcept;
  ~ReconcilerHandle();
};

// One sync with origin, and the apply of a pull; counts failures in `state`.
ReconcileOutcome reconcile_tick(const std::filesystem::path& root, ReconcilerState& state);

// Starts "olvet-store-reconciler" for the root; a thread that cannot start is not reported.
ReconcilerHandle spawn(std::filesystem::path root);

namespace detail {
// As `spawn` with other timings and another sink for the standard-error lines.
ReconcilerHandle spawn_with(std::filesystem::path root, LoopSettings settings,
                            std::function<void(const std::string&)> report);
// The line for a tick's outcome after the count was updated, if any.
std::optional<std::string> report_line(const ReconcileOutcome& outcome, std::uint32_t consecutive_failures,
                                       std::uint32_t escalate_after);
}  // namespace detail

}  // namespace olvet::model::reconciler
