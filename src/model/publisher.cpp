/*
 * Pushes a repository's integration branch and store ref to origin on a background thread and
 * keeps the latest health for status readers. Each tick's publish result becomes a `TickOutcome`,
 * which `record_tick` folds into the thread's own `PublisherState` and then copies into a
 * process-wide map under a mutex. `publish_health` reads that map from other threads and
 * `publish_health_json` renders the entry. The failure count in the state also sets the loop's
 * next sleep, so a tick must record its outcome before it returns.
 */
#include "src/model/publisher.hpp"

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "base/src/poison_lock.hpp"
#include "base/src/thread_name.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"

namespace olvet::model::publisher {

namespace fs = std::filesystem;
using git_remote::store::StoreSyncOutcome;

namespace {

// By canonical repository root: a process that serves several repositories (the
// dashboard switching projects, the hub) tells each one's health apart.
struct SharedHealth {
  base::poison_lock::Mutex mutex;
  // An entry appears with the first recorded tick and is then overwritten, not erased.
  std::map<std::string, PublishHealth> by_repository;  // guarded by `mutex`
};

// Writer and reader both go through this key, so a subdirectory and its repository root share one
// entry; a path with no repository found is keyed by itself. Callers compute it before locking,
// which keeps the lookup outside the mutex.
std::string repository_key(const fs::path& root) {
  auto found = git_remote::runtime::find_repo_root(root);
  return git_remote::runtime::canonical_workspace_root(found.ok() ? *found : root).string();
}

SharedHealth& shared_health() {
  static SharedHealth* h = new SharedHealth();  // publishers may outlive static destruction
  return *h;
}

}  // namespace

std::string publish_health_json(const PublishHealth& health) {
  nlohmann::ordered_json j;
  if (const auto* d = std::get_if<PublishHealth::Deferred>(&health.value)) {
    j["state"] = "deferred";
    j["consecutive_failures"] = d->consecutive_failures;
    j["escalated"] = d->escalated;
    j["reason"] = d->reason;
  } else if (const auto* c = std::get_if<PublishHealth::Conflict>(&health.value)) {
    j["state"] = "conflict";
    j["paths"] = c->paths;
  } else {
    j["state"] = "healthy";
  }
  // With the strict default, dump throws on text that is not UTF-8, which a path or git message
  // may hold; `replace` substitutes U+FFFD.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

PublishHealth publish_health(const fs::path& root) {
  const std::string key = repository_key(root);
  SharedHealth& h = shared_health();
  base::poison_lock::Guard guard(h.mutex);
  if (guard.poisoned()) return {};
  const auto found = h.by_repository.find(key);
  return found == h.by_repository.end() ? PublishHealth{} : found->second;
}

TickOutcome tick_outcome(const base::Result<StoreSyncOutcome>& published) {
  if (!published.ok()) return {TickOutcome::Deferred{published.message()}};
  return std::visit(
      [](const auto& o) -> TickOutcome {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, StoreSyncOutcome::Pushed>) {
          return {TickOutcome::Published{}};
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::NoRemote>) {
          return {TickOutcome::NoRemote{}};
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::Deferred>) {
          return {TickOutcome::Deferred{o.message}};
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::Conflict>) {
          return {TickOutcome::Conflict{o.paths}};
        } else {
          // Takes what is left, such as UpToDate and Pulled: nothing was pushed, yet it counts as
          // a success and clears the failures.
          return {TickOutcome::Idle{}};
        }
      },
      published->value);
}

void record_tick(const fs::path& root, const TickOutcome& outcome, PublisherState& state,
                 std::uint32_t escalate_after) {
  if (const auto* d = std::get_if<TickOutcome::Deferred>(&outcome.value)) {
    // Stops at the maximum: a wrap to 0 would end the back-off and the escalation.
    if (state.consecutive_failures != UINT32_MAX) ++state.consecutive_failures;
    // The count already includes this failure: with `escalate_after` 5, the fifth in a row is
    // escalated.
    state.health = {PublishHealth::Deferred{state.consecutive_failures,
                                            state.consecutive_failures >= escalate_after, d->reason}};
  } else if (const auto* c = std::get_if<TickOutcome::Conflict>(&outcome.value)) {
    if (state.consecutive_failures != UINT32_MAX) ++state.consecutive_failures;
    state.health = {PublishHealth::Conflict{c->paths}};
  } else {
    // `NoRemote` keeps the count.
    if (!std::holds_alternative<TickOutcome::NoRemote>(outcome.value)) state.consecutive_failures = 0;
    // After three failures, a NoRemote tick reads healthy, but the next deferral counts as the
    // fourth.
    state.health = {PublishHealth::Healthy{}};
  }
  const std::string key = repository_key(root);
  SharedHealth& h = shared_health();
  base::poison_lock::Guard guard(h.mutex);
  if (!guard.poisoned()) h.by_repository.insert_or_assign(key, state.health);
}

TickOutcome publish_tick(const fs::path& root, PublisherState& state, std::uint32_t escalate_after) {
  const std::string branch = git_remote::integration::integration_branch_or_default(root);
  TickOutcome outcome = tick_outcome(git_remote::integration::publish_main_and_store_background(root, branch));
  record_tick(root, outcome, state, escalate_after);
  return outcome;
}

namespace detail {

PublisherHandle spawn_with(fs::path root, reconciler::LoopSettings settings) {
  PublisherHandle handle;
  // The thread holds its own share of the flag, so it stays valid after the handle is gone.
  auto stop = handle.stop;
  handle.thread =
      base::thread_name::spawn(std::string(kThreadName), [root = std::move(root), settings, stop] {
        PublisherState state;
        // `run_loop` reads by reference the count that `publish_tick` updates.
        reconciler::run_loop(settings, *stop, state.consecutive_failures,
                             [&] { publish_tick(root, state, settings.escalate_after); });
      });
  return handle;
}

}  // namespace detail

PublisherHandle spawn(fs::path root) { return detail::spawn_with(std::move(root), reconciler::LoopSettings{}); }

}  // namespace olvet::model::publisher
