/*
 * Syncs the store ref with origin on a background thread and brings pulled changes into the
 * working store. `run_loop` sleeps, checks the stop flag and ticks; `reconcile_tick` syncs,
 * updates the failure count and maps the result to an outcome, and `report_line` decides whether
 * that outcome deserves a line. The count lives in the thread's `ReconcilerState` and links the
 * parts: it lengthens the next sleep and gates the fetch report, so it must be updated before
 * either reads it.
 */
#include "src/model/reconciler.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/poison_lock.hpp"
#include "base/src/thread_name.hpp"
#include "src/model/git_remote/store_ids.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/store_owner.hpp"
#include "src/model/store_owner_cache.hpp"

namespace olvet::model::reconciler {

namespace fs = std::filesystem;
using git_remote::store::StoreSyncOutcome;

constexpr std::string_view kRenumberedPublish = "chore(olvet): publish records renumbered after an id taken on origin";

// Assigning over a joinable `std::thread` terminates the process, so the old one is detached
// first. Its loop runs on with its own share of the old flag, which this handle can no longer set.
ReconcilerHandle& ReconcilerHandle::operator=(ReconcilerHandle&& other) noexcept {
  if (thread && thread->joinable()) thread->detach();
  stop = std::move(other.stop);
  thread = std::move(other.thread);
  return *this;
}

// Destroying a joinable `std::thread` would terminate the process too.
ReconcilerHandle::~ReconcilerHandle() {
  if (thread && thread->joinable()) thread->detach();
}

// With the defaults, failures 1, 2 and 3 give 5, 10 and 20 seconds; the seventh would give 5 * 64
// = 320 and is cut to 300.
std::chrono::milliseconds next_sleep(const LoopSettings& settings, std::uint32_t consecutive_failures) {
  if (consecutive_failures == 0) return settings.interval;
  // The capped shift and the 128-bit product keep the doubling from overflowing before the
  // comparison with the maximum.
  const std::uint32_t exponent = std::min<std::uint32_t>(consecutive_failures - 1, 31);
  const auto base = static_cast<unsigned __int128>(settings.initial_backoff.count());
  const unsigned __int128 product = base << exponent;
  const auto max = static_cast<unsigned __int128>(settings.max_backoff.count());
  return product > max ? settings.max_backoff : std::chrono::milliseconds(static_cast<std::int64_t>(product));
}

void run_loop(const LoopSettings& settings, const std::atomic<bool>& stop, std::uint32_t& consecutive_failures,
              const std::function<void()>& tick) {
  for (;;) {
    // The sleep comes first, so the first tick waits a full interval, and a stop request is
    // noticed only when the current sleep ends.
    std::this_thread::sleep_for(next_sleep(settings, consecutive_failures));
    if (stop.load()) return;
    tick();
  }
}

namespace {

void bump(std::uint32_t& count) {
  if (count != UINT32_MAX) ++count;
}

// Brings the working store up to the pulled ref under the owner's write queue and
// announces it; failures wait for the next tick or mutation.
void apply_pull(const fs::path& root) {
  auto started = store_owner::start(root);
  if (!started.ok()) return;
  store_owner::StoreOwner& owner = **started;
  // Held until the return, so no other holder of the queue gets between the store update, its
  // generation number and the event.
  base::poison_lock::Guard queue(owner.write_queue);
  if (queue.poisoned()) return;
  if (!git_remote::store_sync::reconcile_store_if_behind(owner.root).ok()) return;
  // `fetch_add` returns the old value: from 7, both the counter and the event carry 8. A failed
  // update returns earlier and announces nothing.
  const std::uint64_t generation = owner.generation.fetch_add(1) + 1;
  owner.events.send(store_owner::StoreOwnerEvent{owner.root, generation});
}

}  // namespace

ReconcileOutcome reconcile_tick(const fs::path& root, ReconcilerState& state) {
  // Runs before the sync, so embeddings are queued even when origin cannot be reached; an owner
  // that does not start does not hold up the tick.
  if (auto owner = store_owner::start(root); owner.ok() && (*owner)->resident.load()) {
    store_owner::queue_missing_embeddings(*owner);
  }
  auto synced = git_remote::store_sync::sync_store_ref(root);
  if (!synced.ok()) {
    bump(state.consecutive_failures);
    return {ReconcileOutcome::FetchFailed{synced.message()}};
  }
  return std::visit(
      [&](const auto& o) -> ReconcileOutcome {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, StoreSyncOutcome::Deferred>) {
          bump(state.consecutive_failures);
          return {ReconcileOutcome::FetchFailed{o.message}};
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::Conflict>) {
          bump(state.consecutive_failures);
          // Records this clone filed under ids taken on origin meanwhile: the queued publish
          // renumbers them and lands, and the next answer of the tool server says so.
          if (auto colliding = git_remote::store_ids::colliding_records(root, o.paths);
              colliding.ok() && colliding->size() == o.paths.size()) {
            (void)id_collisions::queue_publish(root, std::string(kRenumberedPublish));
          }
          return {ReconcileOutcome::Conflict{o.paths}};
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::NoRemote>) {
          return {ReconcileOutcome::NoRemote{}};
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::Pulled>) {
          // Reset before the apply: the count follows contact with origin, so an apply that gives
          // up does not lengthen the next sleep.
          state.consecutive_failures = 0;
          apply_pull(root);
          return {ReconcileOutcome::Applied{}};
        } else {
          // The remaining results, such as Pushed and UpToDate, leave nothing to apply here.
          state.consecutive_failures = 0;
          return {ReconcileOutcome::InSync{}};
        }
      },
      synced->value);
}

namespace detail {

std::optional<std::string> report_line(const ReconcileOutcome& outcome, std::uint32_t consecutive_failures,
                                       std::uint32_t escalate_after) {
  if (const auto* failed = std::get_if<ReconcileOutcome::FetchFailed>(&outcome.value)) {
    // From the threshold on, each further failed tick yields a line; a conflict below yields one
    // from its first tick.
    if (consecutive_failures < escalate_after) return std::nullopt;
    return fmt::format(
        "olvet store-reconcile: {} consecutive fetch failures; the store may be stale until the remote recovers. "
        "Last: {}\n",
        consecutive_failures, failed->message);
  }
  if (const auto* conflict = std::get_if<ReconcileOutcome::Conflict>(&outcome.value)) {
    return fmt::format("olvet store-reconcile: same-record conflict, resolve manually: {}\n",
                       fmt::join(conflict->paths, ", "));
  }
  return std::nullopt;
}

ReconcilerHandle spawn_with(fs::path root, LoopSettings settings, std::function<void(const std::string&)> report) {
  ReconcilerHandle handle;
  auto stop = handle.stop;
  handle.thread = base::thread_name::spawn(
      std::string(kThreadName), [root = std::move(root), settings, report = std::move(report), stop] {
        ReconcilerState state;
        run_loop(settings, *stop, state.consecutive_failures, [&] {
          const ReconcileOutcome outcome = reconcile_tick(root, state);
          // Reads the count `reconcile_tick` has just updated, so the fifth failure is the first
          // reported by default.
          if (auto line = report_line(outcome, state.consecutive_failures, settings.escalate_after)) report(*line);
        });
      });
  return handle;
}

}  // namespace detail

ReconcilerHandle spawn(fs::path root) {
  return detail::spawn_with(std::move(root), LoopSettings{}, [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  });
}

}  // namespace olvet::model::reconciler
