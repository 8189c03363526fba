/*
 * Computes issue embeddings in the background and stores them in the owner's cache file by issue
 * id. The first task sent to an owner starts a worker thread, which takes tasks from the owner's
 * channel and passes each to its own `OwnerEmbedder`, so the loaded model is reused from task to
 * task. Failures end up as search diagnostics, not as errors to the sender. A process-wide count
 * covers each task from just before its send until its work is over, and `wait_for_embed_tasks`
 * waits on that count. At shutdown `end_embed_workers` refuses new tasks, closes the channels and
 * joins the threads.
 */
#include "src/model/store_owner_embed.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <unordered_set>

#include "base/src/freed_memory.hpp"
#include "base/src/poison_lock.hpp"
#include "base/src/thread_name.hpp"
#include "base/src/work_count.hpp"
#include "src/model/issue_search.hpp"
#include "src/model/issue_search/cache.hpp"
#include "src/model/issue_search/embed.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/store_owner_cache.hpp"

namespace olvet::model::store_owner {

namespace cache = issue_search::cache;

namespace {

constexpr std::string_view kStage = "owner_embed";

// Stops new sends only; tasks already in a channel are still received and processed.
std::atomic<bool> g_drop_tasks{false};

// Never destroyed: a worker may still finish a task while the process exits.
base::work_count::WorkCount& queued_tasks() {
  static auto* tasks = new base::work_count::WorkCount;
  return *tasks;
}

// Every worker started, with its owner, until `end_embed_workers`; never destroyed, as above.
struct Workers {
  std::mutex lock;
  std::vector<std::pair<std::weak_ptr<StoreOwner>, std::thread>> started;
};

Workers& workers() {
  static auto* all = new Workers;
  return *all;
}

// The worker holds the owner, and the owner holds the sender that keeps this loop alive. Neither
// lets go by itself: the sender has to be reset for `recv` to return false.
void run_worker(StoreOwnerHandle owner, base::channel::Receiver<std::unique_ptr<EmbedTask>> receiver) {
  OwnerEmbedder embedder;
  std::unique_ptr<EmbedTask> task;
  while (receiver.recv(task)) {
    embedder.process(owner, *task);
    // A worker waits for its next task until the process exits: it keeps no finished one,
    // nor the pages of what it read for it.
    task.reset();
    base::freed_memory::release();
    // Counted as ended last, so a waiter that sees no tasks left knows their cache writes are
    // over.
    base::work_count::ended(queued_tasks());
  }
}

}  // namespace

// Nothing is loaded here; the backend loads when the returned function is called. The closure then
// owns the backend, which lives as long as the `EmbedModel`.
ModelLoader default_model_loader() {
  return []() -> base::Result<EmbedModel> {
    auto backend = issue_search::embed::EmbeddingBackend::load();
    if (!backend.ok()) return backend.error();
    return EmbedModel{[b = std::move(*backend)](const std::vector<std::string>& texts) { return b.embed(texts); }};
  };
}

void drop_embed_tasks_in_this_process() { g_drop_tasks.store(true, std::memory_order_release); }

bool wait_for_embed_tasks(std::chrono::milliseconds limit) {
  return base::work_count::wait_until_none(queued_tasks(), limit);
}

// Holds the `embed` lock from the check for a sender to the send, so two first tasks cannot start
// two workers. A task is dropped silently when dropping is on, the lock is poisoned or the thread
// does not start.
void send_embed_task(const StoreOwnerHandle& owner, EmbedTask task) {
  if (g_drop_tasks.load(std::memory_order_acquire)) return;
  base::poison_lock::Guard guard(owner->embed);
  if (guard.poisoned()) return;
  if (!owner->embed_sender) {
    auto [sender, receiver] = base::channel::unbounded<std::unique_ptr<EmbedTask>>();
    auto shared_receiver = std::make_shared<base::channel::Receiver<std::unique_ptr<EmbedTask>>>(std::move(receiver));
    auto thread = base::thread_name::spawn(std::string(kEmbedThreadName), [owner, shared_receiver] {
      run_worker(owner, std::move(*shared_receiver));
    });
    // No sender has been stored yet, so the next task tries to start a worker again.
    if (!thread) return;
    {
      std::lock_guard<std::mutex> list(workers().lock);
      workers().started.emplace_back(owner, std::move(*thread));
    }
    owner->embed_sender.emplace(std::move(sender));
  }
  // Counted before the send, because the worker may finish the task before `send` returns. A
  // failed send takes the count back and clears the sender, so that the next task starts a new
  // worker.
  base::work_count::started(queued_tasks());
  if (!owner->embed_sender->send(std::make_unique<EmbedTask>(std::move(task)))) {
    base::work_count::ended(queued_tasks());
    owner->embed_sender.reset();
  }
}

void end_embed_workers() {
  drop_embed_tasks_in_this_process();
  std::vector<std::pair<std::weak_ptr<StoreOwner>, std::thread>> started;
  {
    // The list is moved out under the lock, so the joins below run without holding it.
    std::lock_guard<std::mutex> list(workers().lock);
    started.swap(workers().started);
  }
  for (auto& [weak, thread] : started) {
    // The worker holds its owner, so the owner is there; its queue closes with the sender.
    if (const StoreOwnerHandle owner = weak.lock()) {
      base::poison_lock::Guard guard(owner->embed);
      // Must come before the join: with the sender still open, the worker would wait in `recv` and
      // the join would not return.
      owner->embed_sender.reset();
    }
    if (thread.joinable()) thread.join();
  }
}

void enqueue_embed(const StoreOwnerHandle& owner, std::vector<std::string> ids) {
  if (ids.empty()) return;
  send_embed_task(owner, EmbedTask{EmbedTask::Embed{std::move(ids)}});
}

// An exception leaving a thread's function would end the process, so all are caught here. The
// model is dropped as its state is unknown, and the next task that needs it loads it again.
void OwnerEmbedder::process(const StoreOwnerHandle& owner, const EmbedTask& task) {
  try {
    if (const auto* e = std::get_if<EmbedTask::Embed>(&task.value)) {
      embed_ids(owner, e->ids);
    } else if (const auto* r = std::get_if<EmbedTask::Remove>(&task.value)) {
      remove_ids(owner, r->ids);
    } else {
      embed_missing(owner);
    }
  } catch (...) {
    model.reset();
    issue_search::record_search_diagnostic(owner->root, kStage, "embed task panicked; embedder reset");
  }
}

void OwnerEmbedder::remove_ids(const StoreOwnerHandle& owner, const std::vector<std::string>& ids) {
  const auto path = cache::cache_path(owner->root);
  auto loaded = cache::EmbeddingCache::load_with_note(path, cache::kModelId);
  const std::size_t before = loaded.cache.entries.size();
  for (const auto& id : ids) loaded.cache.entries.erase(id);
  // Ids without an entry erase nothing, and the file is rewritten only if the entry count fell.
  if (loaded.cache.entries.size() != before) loaded.cache.save(path);
}

// Loads the model on first need and keeps it. After a failure, calls within `kModelRetryPeriod`
// return false without trying; the first later call loads again. The outcome is copied to the
// owner, where `queue_missing_embeddings` reads it from other threads.
bool OwnerEmbedder::have_model(const StoreOwnerHandle& owner) {
  if (model) return true;
  // A missing model is a download: asked for once per period, not once per task.
  if (failed_load_at && now() - *failed_load_at < kModelRetryPeriod) return false;
  auto loaded = load_model();
  model_missing = !loaded.ok();
  owner->embed_model_missing.store(model_missing);
  if (model_missing) {
    failed_load_at = now();
    issue_search::record_search_diagnostic(owner->root, kStage, loaded.message());
    return false;
  }
  failed_load_at.reset();
  model = std::move(*loaded);
  return true;
}

void OwnerEmbedder::embed_ids(const StoreOwnerHandle& owner, const std::vector<std::string>& ids) {
  const auto& root = owner->root;
  // After a model that would not load, the model first: the issues are not read again for
  // nothing (a store whose every issue lacks its embedding would be read whole each time).
  if (model_missing && !have_model(owner)) return;
  auto opened = opened_store::open_synced(workspace::Workspace::resolved_store_root(root));
  auto ws = workspace::Workspace::load_issues(opened, ids);
  if (!ws.ok()) {
    issue_search::record_search_diagnostic(root, kStage, ws.message());
    return;
  }
  embed_among(owner, ws->issues, ids);
}

void OwnerEmbedder::embed_missing(const StoreOwnerHandle& owner) {
  // The model comes first here because the next step reads the whole store, which would be wasted
  // without it.
  if (!have_model(owner)) return;
  auto ws = load_whole(owner, owner->root);
  if (!ws.ok()) {
    issue_search::record_search_diagnostic(owner->root, kStage, ws.message());
    return;
  }
  std::vector<std::string> ids;
  ids.reserve(ws->issues.size());
  for (const auto& issue : ws->issues) ids.push_back(issue.id);
  embed_among(owner, ws->issues, ids);
}

void OwnerEmbedder::embed_among(const StoreOwnerHandle& owner, const std::vector<model_types::Issue>& issues,
                                const std::vector<std::string>& ids) {
  const auto& root = owner->root;
  const auto path = cache::cache_path(root);
  cache::EmbeddingCache c = cache::EmbeddingCache::load_with_note(path, cache::kModelId).cache;
  const auto candidates = cache::select_to_embed(c, issues, ids);
  // The model is asked for only once there is something to embed, so a task whose embeddings are
  // all current does not load it.
  if (candidates.empty() || !have_model(owner)) return;
  // Works in chunks and saves after each, so a failure loses only the chunk in hand. If
  // `kEmbedChunk` were 32, 70 candidates would go as 0 to 31, 32 to 63 and 64 to 69.
  for (std::size_t start = 0; start < candidates.size(); start += kEmbedChunk) {
    const std::size_t end = std::min(candidates.size(), start + kEmbedChunk);
    std::vector<std::string> texts;
    texts.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) texts.push_back(candidates[i].text);
    auto vectors = model->embed(texts);
    if (!vectors.ok()) {
      issue_search::record_search_diagnostic(root, kStage, vectors.message());
      return;
    }
    if (!vectors->empty()) {
      const std::uint64_t dim = vectors->front().size();
      // A new vector length empties the whole cache, so that old and new lengths do not mix: with
      // 384 cached and 768 returned, the old entries go. A `dim` of 0 means no length is set yet.
      if (c.dim != 0 && c.dim != dim) c = cache::EmbeddingCache::fresh(cache::kModelId, 0);
      c.dim = dim;
    }
    // Vectors pair with texts by position, and both bounds matter: 3 vectors for 5 texts store 3
    // entries, and surplus vectors are ignored. `position` indexes `issues`, not `candidates`.
    for (std::size_t i = 0; i < vectors->size() && start + i < end; ++i) {
      const auto& candidate = candidates[start + i];
      c.entries.insert_or_assign(issues[candidate.position].id,
                                 cache::CachedEmbedding{std::move((*vectors)[i]), candidate.hash});
    }
    c.save(path);
  }
}

}  // namespace olvet::model::store_owner
