#pragma once
// The store owner's embedding worker: one thread per owner, started by the first task,
// that keeps the repository's embedding cache current. It loads the model on the first
// task that needs it and keeps it; an exception in a task drops the model and is
// recorded as a diagnostic, and the worker goes on.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/model/store_owner.hpp"

namespace olvet::model::store_owner {

inline constexpr std::size_t kEmbedChunk = 32;
// After a model that would not load (none on disk and the hub unreachable), how long the
// worker leaves it before asking again: tasks meanwhile neither download nor read issues.
inline constexpr std::chrono::minutes kModelRetryPeriod{10};
inline constexpr std::string_view kEmbedThreadName = "olvet-owner-embed";

// Queues the task, starting the worker on first use; a task that cannot be queued is dropped.
void send_embed_task(const StoreOwnerHandle& owner, EmbedTask task);

// From now on this process drops embedding tasks instead of starting a worker. For a
// process that ends right after one command: a worker would load (and may save) the
// workspace while the command's change is committed, and would be cut off at exit anyway.
void drop_embed_tasks_in_this_process();

// Waits until the workers have processed every task queued so far, or the limit has
// passed; true when none is left. A worker reads the environment and the files of its
// repository, so whatever changes them under it, or ends the process, waits first.
bool wait_for_embed_tasks(std::chrono::milliseconds limit);

// Closes every worker's queue and joins the workers once they have done what was queued;
// later tasks are dropped as after `drop_embed_tasks_in_this_process`. For a process that
// leaves nothing of a worker behind at its exit, not even its thread's own data.
void end_embed_workers();

// `Embed` with the ids; nothing for no ids.
void enqueue_embed(const StoreOwnerHandle& owner, std::vector<std::string> ids);

// What the worker needs of a loaded model: texts to vectors.
struct EmbedModel {
  std::function<base::Result<std::vector<std::vector<float>>>(const std::vector<std::string>&)> embed;
};
using ModelLoader = std::function<base::Result<EmbedModel>()>;

// The embedding backend's `load`.
ModelLoader default_model_loader();

// The worker's state: the model, loaded on demand.
struct OwnerEmbedder {
  ModelLoader load_model = default_model_loader();
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
  std::optional<EmbedModel> model;
  // The last load of the model failed: the next task asks for it before reading issues,
  // and not before `kModelRetryPeriod` has passed since that load.
  bool model_missing = false;
  std::optional<std::chrono::steady_clock::time_point> failed_load_at;

  // One task for the owner's current root; an escaping exception drops the model and is
  // recorded as "embed task panicked; embedder reset".
  void process(const StoreOwnerHandle& owner, const EmbedTask& task);
  void embed_ids(const StoreOwnerHandle& owner, const std::vector<std::string>& ids);
  // The model first, then the whole store (counted in the owner's full loads) read for
  // the issues without a current embedding.
  void embed_missing(const StoreOwnerHandle& owner);
  void remove_ids(const StoreOwnerHandle& owner, const std::vector<std::string>& ids);

 private:
  bool have_model(const StoreOwnerHandle& owner);
  void embed_among(const StoreOwnerHandle& owner, const std::vector<model_types::Issue>& issues,
                   const std::vector<std::string>& ids);
};

}  // namespace olvet::model::store_owner
