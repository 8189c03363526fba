/*
 * Keeps one owner per canonical repository root in a process-wide registry and runs store writes
 * one at a time on that owner's write queue. The four public writes hand a raw store operation to
 * `mutate`, which reaches `run_mutation`: find the owner, take its queue, reconcile the store, run
 * the body, then count and announce the success. The registry lock is given back before the queue
 * is taken, so a long write in one repository does not hold up the lookup of another.
 * `resident_defect` inspects the same locks from outside and creates no owner.
 */
#include "src/model/store_owner.hpp"

#include <mutex>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/std.h>

#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/model_paths.hpp"

namespace olvet::model::store_owner {

namespace fs = std::filesystem;

namespace {

struct Registry {
  base::poison_lock::Mutex mutex;
  std::unordered_map<std::string, StoreOwnerHandle> owners;  // by canonical root
};

// Null until `registry()` first runs, which lets `resident_defect` see that nothing has started
// without building a registry itself.
std::atomic<Registry*> g_registry{nullptr};

Registry& registry() {
  static Registry* instance = [] {
    auto* r = new Registry();  // lives until the process ends
    g_registry.store(r);
    return r;
  }();
  return *instance;
}

// Gives the registry key. Outside a repository the path itself serves as the key, so two spellings
// of one such directory get separate owners.
fs::path canonical_root_of(const fs::path& path) {
  auto repo = git_remote::runtime::find_repo_root(path);
  if (!repo.ok()) return path;
  return git_remote::runtime::canonical_workspace_root(*repo);
}

// The discovered root counts only if it is a directory that holds a store. Otherwise the caller's
// own path is used, not the canonical one.
fs::path owner_root_for(const fs::path& path, const fs::path& canonical) {
  const fs::path discovered = model_paths::discover_root(canonical);
  std::error_code ec;
  if (fs::is_directory(discovered, ec) && model_paths::store_present(discovered)) return discovered;
  return path;
}

}  // namespace

std::string OwnerDefect::detail() const {
  if (std::holds_alternative<RegistryPoisoned>(kind)) {
    return "the resident store-owner registry lock is poisoned; no workspace in this process can be served";
  }
  return fmt::format(
      "the serial write queue for {} is poisoned, so every store mutation is refused until this process is replaced",
      std::get<WriteQueuePoisoned>(kind).root.string());
}

base::Result<StoreOwnerHandle> start(const fs::path& path) {
  const fs::path canonical = canonical_root_of(path);
  const fs::path owner_root = owner_root_for(path, canonical);
  Registry& r = registry();
  base::poison_lock::Guard guard(r.mutex);
  if (guard.poisoned()) return base::error("store owner registry lock poisoned");
  // The first caller for a key fixes the owner's root and start time; later callers share that
  // owner even if their own path gave a different `owner_root`.
  auto& slot = r.owners[canonical.string()];
  if (!slot) slot = std::make_shared<StoreOwner>(owner_root, std::chrono::system_clock::now());
  return slot;
}

base::Result<StoreOwnerHealth> health(const fs::path& path) {
  auto owner = start(path);
  if (!owner.ok()) return owner.error();
  const auto& o = **owner;
  return StoreOwnerHealth{o.root, o.started_at, o.generation.load(), o.full_loads.load()};
}

std::optional<OwnerDefect> resident_defect() {
  Registry* r = g_registry.load();
  if (r == nullptr) return std::nullopt;
  // The lock is polled up to a deadline, so a stuck holder cannot hang this check. The last sleep
  // is cut to the time left: with 50 microseconds to go it sleeps 50, not 200.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  std::unique_lock lock(r->mutex.mutex, std::defer_lock);
  for (;;) {
    // The poison mark is read under the lock only.
    if (lock.try_lock()) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                              std::chrono::microseconds(200)));
  }
  if (r->mutex.poisoned) return OwnerDefect{OwnerDefect::RegistryPoisoned{}};
  for (const auto& [_, owner] : r->owners) {
    // A queue held by a running mutation was not poisoned when it was taken: a poisoned
    // queue refuses at once.
    std::unique_lock queue(owner->write_queue.mutex, std::try_to_lock);
    if (queue.owns_lock() && owner->write_queue.poisoned) {
      return OwnerDefect{OwnerDefect::WriteQueuePoisoned{owner->root}};
    }
  }
  return std::nullopt;
}

namespace detail {

base::Status run_mutation(const fs::path& path, const std::function<base::Status()>& body) {
  auto started = start(path);
  if (!started.ok()) return started.error();
  StoreOwner& owner = **started;
  base::poison_lock::Guard queue(owner.write_queue);
  if (queue.poisoned()) {
    return base::error(fmt::format("store owner write queue poisoned for {}", owner.root.string()));
  }
  // Done with the queue already held, so no other mutation of this owner can slip in between the
  // reconcile and the body.
  auto reconciled = git_remote::store_sync::reconcile_store_if_behind(owner.root);
  if (!reconciled.ok()) {
    return base::error(
        fmt::format("Refusing store write until it is reconciled with refs/olvet/store: {}", reconciled.message()));
  }
  base::Status result = body();
  if (!result.ok()) return result;
  // `fetch_add` returns the old value: at 4 it stores 5, and the event carries 5. The queue is
  // still held during the send, which keeps events in generation order.
  const std::uint64_t generation = owner.generation.fetch_add(1) + 1;
  owner.events.send(StoreOwnerEvent{owner.root, generation});
  return result;
}

}  // namespace detail

base::Status save(const project_store::types::ProjectStore& store, const fs::path& root) {
  return mutate(root, [&] { return project_store::container::save_raw(store, root); });
}

base::Status save_changes(const fs::path& root, const project_store::types::ProjectStore& base,
                          const project_store::types::ProjectStore& next) {
  return mutate(root, [&] { return project_store::container::save_changes_raw(root, base, next); });
}

base::Status update(const fs::path& root, const project_store::container::StoreChange& change) {
  return mutate(root, [&] { return project_store::container::update_raw(root, change); });
}

// A successful result holding false still counts as a completed mutation: it moves the generation
// and sends an event.
base::Result<bool> migrate_to_v3(const fs::path& root) {
  return mutate(root, [&] { return project_store::container::migrate_to_v3_raw(root); });
}

}  // namespace olvet::model::store_owner
