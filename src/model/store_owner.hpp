#pragma once
// The one writer of a repository's store within this process. Every write of the record
// files runs as a mutation on the owner's serial write queue, after the working store is
// brought up to the store ref; each completed mutation counts one generation and is
// announced to every subscriber, in generation order. The write queue is not re-entrant:
// a mutation must call the raw store operations, never `mutate` again.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/src/broadcast.hpp"
#include "base/src/channel.hpp"
#include "base/src/poison_lock.hpp"
#include "base/src/result.hpp"
#include "src/model/project_store/container.hpp"

namespace olvet::model::workspace::workspace_store {
struct WorkspaceData;
struct Part;
}
namespace olvet::model::plan {
struct AllPlans;
}

namespace olvet::model::store_owner {

inline constexpr std::size_t kEventCapacity = 256;

// The work unit of an owner's embedding worker.
struct EmbedTask {
  // Compute and store the embeddings of these issues where missing or stale.
  struct Embed {
    std::vector<std::string> ids;
    friend bool operator==(const Embed&, const Embed&) = default;
  };
  // Delete these issues' cache entries.
  struct Remove {
    std::vector<std::string> ids;
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  // Compute and store the embedding of every issue of the store where missing or stale.
  struct Missing {
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  std::variant<Embed, Remove, Missing> value;
  friend bool operator==(const EmbedTask&, const EmbedTask&) = default;
};

struct StoreOwnerEvent {
  std::filesystem::path root;
  std::uint64_t generation = 0;

  friend bool operator==(const StoreOwnerEvent&, const StoreOwnerEvent&) = default;
};

struct StoreOwner {
  StoreOwner(std::filesystem::path owner_root, std::chrono::system_clock::time_point started)
      : root(std::move(owner_root)), started_at(started), events(kEventCapacity) {}

  std::filesystem::path root;
  std::chrono::system_clock::time_point started_at;
  base::broadcast::Channel<StoreOwnerEvent> events;
  base::poison_lock::Mutex write_queue;
  std::atomic<std::uint64_t> generation{0};
  std::atomic<std::uint64_t> full_loads{0};
  std::atomic<bool> resident{false};
  // The issues tree of the store base when the owner last queued missing embeddings.
  std::mutex looked_lock;
  std::string looked_at_issues_tree;  // guarded by `looked_lock`
  // The embedding worker's last load of the model failed: missing embeddings are not
  // looked for (a whole load of the store) until a task finds the model again.
  std::atomic<bool> embed_model_missing{false};
  base::poison_lock::Mutex embed;
  // Guarded by `embed`; absent until the first task. Boxed: GCC 12 misreads moves of the
  // task's variant inlined into the queue as uninitialised reads.
  std::optional<base::channel::Sender<std::unique_ptr<EmbedTask>>> embed_sender;
};

using StoreOwnerHandle = std::shared_ptr<StoreOwner>;

struct StoreOwnerHealth {
  std::filesystem::path root;
  std::chrono::system_clock::time_point started_at;
  std::uint64_t completed_mutations = 0;
  std::uint64_t full_loads = 0;
};

struct OwnerDefect {
  struct RegistryPoisoned {};
  struct WriteQueuePoisoned {
    std::filesystem::path root;
  };
  std::variant<RegistryPoisoned, WriteQueuePoisoned> kind;

  std::string detail() const;
};

// The owner of the repository holding `path`, created on first use. Every path of one
// repository, its linked worktrees included, reaches the same owner.
base::Result<StoreOwnerHandle> start(const std::filesystem::path& path);

base::Result<StoreOwnerHealth> health(const std::filesystem::path& path);

// Why this process can no longer serve a store, if it cannot; a registry busy for more
// than 200 ms is no defect.
std::optional<OwnerDefect> resident_defect();

namespace detail {
base::Status run_mutation(const std::filesystem::path& path, const std::function<base::Status()>& body);
}  // namespace detail

// Runs `mutation` (returning base::Status or base::Result<T>) on the owner's write queue and
// returns its result. A failed mutation moves no generation and announces nothing. An
// exception leaving the mutation poisons the queue for the rest of the process.
template <class Mutation>
auto mutate(const std::filesystem::path& path, Mutation&& mutation) -> std::invoke_result_t<Mutation&&> {
  using R = std::invoke_result_t<Mutation&&>;
  if constexpr (std::is_same_v<R, base::Status>) {
    return detail::run_mutation(path, std::function<base::Status()>(std::forward<Mutation>(mutation)));
  } else {
    std::optional<R> out;
    base::Status status = detail::run_mutation(path, [&]() -> base::Status {
      out.emplace(mutation());
      if (!out->ok()) return out->error();
      return base::ok();
    });
    if (!out) return status.error();
    return std::move(*out);
  }
}

// The store writes of the store files, each on the owner's queue. The whole-store save is
// for creating a project only: it writes every record with no staleness check, so every
// other writer saves its changes against the store it loaded.
base::Status save(const project_store::types::ProjectStore& store, const std::filesystem::path& root);
base::Status save_changes(const std::filesystem::path& root, const project_store::types::ProjectStore& base,
                          const project_store::types::ProjectStore& next);
base::Status update(const std::filesystem::path& root, const project_store::container::StoreChange& change);
base::Result<bool> migrate_to_v3(const std::filesystem::path& root);

// A workspace save that moves the ownership of issues: inside the write queue the remote
// must first agree with the local store ref, the records are written with a per-record
// check, the store is committed and pushed, and the save counts only when the remote's
// store ref ends at the new commit. A candidate the remote did not take is kept under
// refs/olvet/pending/ownership/ and the store ref and the written files are put back.
// Without a remote (or outside git) the records are written and nothing is committed.
// `origin_store_tip` is origin's store tip as a push this command just made left it: while
// the local store ref still holds it, the remote is not asked again before the save.
base::Status save_with_ownership_authority(const std::filesystem::path& root,
                                           const workspace::workspace_store::WorkspaceData& base,
                                           const workspace::workspace_store::WorkspaceData& next,
                                           const plan::AllPlans* plans, const std::vector<std::string>& ids,
                                           std::string_view commit_message,
                                           const std::optional<std::string>& origin_store_tip,
                                           const workspace::workspace_store::Part& part);

}  // namespace olvet::model::store_owner
