#include "src/model/store_owner_cache.hpp"

#include <mutex>
#include <string>

#include "base/src/freed_memory.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/issue_search.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/store_owner_embed.hpp"

namespace olvet::model::store_owner {

namespace fs = std::filesystem;

base::Result<workspace::Workspace> load_whole(const StoreOwnerHandle& owner, const fs::path& root) {
  auto loaded = workspace::Workspace::load_with_recorded_timestamps(root);
  if (!loaded.ok()) return loaded.error();
  owner->full_loads.fetch_add(1);
  return loaded;
}

base::Result<workspace::Workspace> load_whole(const fs::path& root) {
  auto owner = start(root);
  if (!owner.ok()) return owner.error();
  return load_whole(*owner, root);
}

namespace {

// The issues tree of the store base, "" when it cannot be told.
std::string issues_tree_now(const fs::path& root) {
  auto store = opened_store::open_synced(workspace::Workspace::resolved_store_root(root));
  if (!store.repo) return {};
  const auto base = git_remote::store::read_store_base(store.root);
  const auto commit = base ? git_remote::git_library::parse_object_id(*base) : std::nullopt;
  if (!commit) return {};
  auto tree = git_remote::git_library::entry_at(*store.repo, *commit, ".olvet/records/issues", "read store base");
  if (!tree.ok() || !*tree) return {};
  return (*tree)->hex();
}

}  // namespace

void queue_missing_embeddings(const StoreOwnerHandle& owner) {
  if (!owner->resident.load() || owner->embed_model_missing.load()) return;
  const std::string tree = issues_tree_now(owner->root);
  {
    std::lock_guard held(owner->looked_lock);
    // Unknown (no store base yet) counts as changed: the whole load is the only way to tell.
    if (!tree.empty() && tree == owner->looked_at_issues_tree) return;
  }
  // The worker reads the store for them, once it has the model: no whole load on the
  // call's path, nor while the model would not load.
  send_embed_task(owner, EmbedTask{EmbedTask::Missing{}});
  std::lock_guard held(owner->looked_lock);
  owner->looked_at_issues_tree = tree;
}

void release_freed_memory() { base::freed_memory::release(); }

}  // namespace olvet::model::store_owner
