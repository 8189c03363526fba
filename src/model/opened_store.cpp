/*
 * Opens a repository's store once and hands out an issue index that is worked out on first request
 * and then kept. `open_store` finds the synced root and passes it to `open_synced`, which fills in
 * the repository handle when there is one. Both index getters go through `index_within` and share
 * `index_`: an empty optional means not asked yet, a held null means asked and no index can be
 * used.
 */
#include "src/model/opened_store.hpp"

#include <system_error>

#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/project_store/store_changes.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::opened_store {

namespace fs = std::filesystem;
namespace store_index = project_store::store_index;

std::shared_ptr<const store_index::IssueIndex> OpenedStore::issue_index() { return index_within(std::nullopt); }

std::shared_ptr<const store_index::IssueIndex> OpenedStore::issue_index_within(std::size_t most_records) {
  return index_within(most_records);
}

std::shared_ptr<const store_index::IssueIndex> OpenedStore::index_within(std::optional<std::size_t> most_records) {
  if (index_) return *index_;
  // Only the store of the repository's main work tree has a store base.
  if (!repo || !repository || !fs::equivalent(*repository, root)) {
    index_ = std::shared_ptr<const store_index::IssueIndex>();
    return *index_;
  }
  bool declined = false;
  // Base, changes and index are read in one lock callback, so that all three describe the same
  // state of the store. A null from here means the caller must read the records.
  auto read = project_store::io::with_store_snapshot_lock(
      store_dir, [&]() -> base::Result<std::shared_ptr<const store_index::IssueIndex>> {
        const auto base = git_remote::store::read_store_base(root);
        if (!base) return std::shared_ptr<const store_index::IssueIndex>();
        const auto changes = project_store::store_changes::read_changes(store_dir, *base);
        if (!changes.sealed) return std::shared_ptr<const store_index::IssueIndex>();
        if (most_records) {
          const auto behind = store_index::records_behind(*repo, store_dir, *base);
          // An unknown distance declines as well. With a limit of 50, being 50 records behind goes
          // on and 51 declines.
          if (!behind || *behind > *most_records) {
            declined = true;
            return std::shared_ptr<const store_index::IssueIndex>();
          }
        }
        auto index = store_index::open_index(*repo, store_dir, *base, changes.paths);
        if (!index.ok() || index->misfiled) return std::shared_ptr<const store_index::IssueIndex>();
        return std::make_shared<const store_index::IssueIndex>(std::move(index).value());
      });
  // Declined: nothing is kept, so `issue_index` still brings it up.
  if (declined) return nullptr;
  // A failed read is kept as null too, so later calls do not retry until `forget_index`.
  index_ = read.ok() ? std::move(read).value() : std::shared_ptr<const store_index::IssueIndex>();
  return *index_;
}

git_remote::store::OpenedForCommit OpenedStore::for_commit() const {
  if (!repo || !repository) return {};
  // The repository pointer is borrowed, so the result must not outlive this value.
  return git_remote::store::OpenedForCommit{repo.get(), *repository, index_read()};
}

OpenedStore open_synced(const fs::path& store_root) {
  OpenedStore opened;
  opened.root = store_root;
  opened.store_dir = store_root / ".olvet";
  if (auto found = git_remote::runtime::find_repo_root(store_root); found.ok()) {
    // The main repository and the canonical root in one open.
    auto main = git_remote::git_library::open_main_repository(*found);
    const fs::path canonical = git_remote::runtime::canonical_root_of(*found, main);
    // Without a main work tree the canonical root is opened directly. If that fails too,
    // `repository` and `repo` stay empty and the store is treated as one outside git.
    if (main.ok() && main->workdir) {
      opened.repository = canonical;
      opened.repo = std::move(main->repo);
      opened.open_root = git_remote::runtime::OpenRoot(canonical);
    } else if (auto repo = git_remote::git_library::open_repository(canonical); repo.ok()) {
      opened.repository = canonical;
      opened.repo = std::move(repo).value();
    }
  }
  return opened;
}

base::Result<OpenedStore> open_store(const fs::path& dir) {
  auto root = workspace::Workspace::synced_store_root(dir);
  if (!root.ok()) return root.error();
  return open_synced(*root);
}

}  // namespace olvet::model::opened_store
