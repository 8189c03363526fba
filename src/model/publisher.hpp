#pragma once
// The auto-publisher of a long-lived process: a thread that pushes the integration
// branch with refs/olvet/store to origin every two minutes (the store ref alone when
// the branch has nothing new), backs off after failures, and keeps one process-wide
// publish health for the status report.

#include <atomic>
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

#include "base/src/result.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/reconciler.hpp"

namespace olvet::model::publisher {

inline constexpr std::string_view kThreadName = "olvet-auto-publisher";

struct TickOutcome {
  struct Published {
    friend bool operator==(const Published&, const Published&) = default;
  };
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct NoRemote {
    friend bool operator==(const NoRemote&, const NoRemote&) = default;
  };
  struct Deferred {
    std::string reason;
    friend bool operator==(const Deferred&, const Deferred&) = default;
  };
  struct Conflict {
    std::vector<std::string> paths;
    friend bool operator==(const Conflict&, const Conflict&) = default;
  };
  std::variant<Published, Idle, NoRemote, Deferred, Conflict> value;
  friend bool operator==(const TickOutcome&, const TickOutcome&) = default;
};

struct PublishHealth {
  struct Healthy {
    friend bool operator==(const Healthy&, const Healthy&) = default;
  };
  struct Deferred {
    std::uint32_t consecutive_failures = 0;
    bool escalated = false;
    std::string reason;
    friend bool operator==(const Deferred&, const Deferred&) = default;
  };
  struct Conflict {
    std::vector<std::string> paths;
    friend bool operator==(const Conflict&, const Conflict&) = default;
  };
  std::variant<Healthy, Deferred, Conflict> value;
  friend bool operator==(const PublishHealth&, const PublishHealth&) = default;
};

// The status report's form: {"state":...} with the variant's keys in order.
std::string publish_health_json(const PublishHealth& health);

// The health of the repository holding `root`, as its publisher in this process last
// left it: `Healthy` until one finished a tick there, and when its lock is poisoned.
PublishHealth publish_health(const std::filesystem::path& root);

struct PublisherState {
  std::uint32_t consecutive_failures = 0;
  PublishHealth health;
};

// The outcome of one publish result.
TickOutcome tick_outcome(const base::Result<git_remote::store::StoreSyncOutcome>& published);
// Counts the outcome into the state, builds its health and stores it as the health of
// the repository holding `root`.
void record_tick(const std::filesystem::path& root, const TickOutcome& outcome, PublisherState& state,
                 std::uint32_t escalate_after);
// One publish of the root's integration branch and store ref, recorded.
TickOutcome publish_tick(const std::filesystem::path& root, PublisherState& state, std::uint32_t escalate_after);

// The stop flag and the thread. Dropping the handle neither stops nor joins the thread.
using PublisherHandle = reconciler::ReconcilerHandle;

// Starts "olvet-auto-publisher" for the root; a thread that cannot start is not reported.
PublisherHandle spawn(std::filesystem::path root);

namespace detail {
PublisherHandle spawn_with(std::filesystem::path root, reconciler::LoopSettings settings);
}  // namespace detail

}  // namespace olvet::model::publisher
