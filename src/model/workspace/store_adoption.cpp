#include "src/model/workspace/store_adoption.hpp"

#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/project_store/container.hpp"

namespace olvet::model::workspace::store_adoption {

namespace fs = std::filesystem;
namespace runtime = git_remote::runtime;

namespace {

thread_local const Adopted* innermost = nullptr;

fs::path main_root(const fs::path& dir) {
  auto found = runtime::find_repo_root(dir);
  return found.ok() ? runtime::canonical_workspace_root(*found) : fs::path();
}

// A working store made from the store ref's tip, or committed as it, lacks nothing of
// the ref while origin's tip as last fetched is not ahead: the step then has nothing to
// do, and needs no snapshot of the whole store to tell.
bool made_from_tip(git_repository& repo, const fs::path& root) {
  auto seen = git_remote::store_drift::remote_store_drift_observed(repo);
  if (!seen.ok() || !seen->local || seen->relation == git_remote::store_drift::RemoteStoreRelation::Behind) return false;
  return git_remote::store::usable_store_base(repo, root) == seen->local;
}

// The step for the main worktree `root` of a repository, with that repository when
// it is open already.
base::Status adopt_root(const fs::path& root, git_repository* open) {
  if (root.empty()) return base::ok();
  if (project_store::container::store_exists(root)) {
    git_remote::git_library::Repository opened;
    if (open == nullptr) {
      if (auto repo = git_remote::git_library::open_repository(root); repo.ok()) opened = std::move(repo).value();
      open = opened.get();
    }
    if (open != nullptr && made_from_tip(*open, root)) return base::ok();
    auto reconciled = git_remote::store_sync::reconcile_store_if_behind(root);
    if (!reconciled.ok()) return reconciled.error();
    return base::ok();
  }
  return git_remote::store_drift::materialize_store_if_absent(root);
}

}  // namespace

base::Status adopt(const fs::path& dir) {
  // The store of a repository is its main worktree's, whichever folder of it asks.
  return adopt_root(main_root(dir), nullptr);
}

Adopted::Adopted(const fs::path& dir) : outer_(innermost) {
  // The root and the repository in one open.
  git_remote::git_library::Repository repo;
  if (auto found = runtime::find_repo_root(dir); found.ok()) {
    auto main = git_remote::git_library::open_main_repository(*found);
    root_ = runtime::canonical_root_of(*found, main);
    if (main.ok() && main->workdir) repo = std::move(main->repo);
  }
  // Known as canonical from here on: the loads and saves of the command resolve it no more.
  if (!root_.empty()) open_root_ = runtime::OpenRoot(root_);
  status_ = adopt_root(root_, repo.get());
  innermost = this;
}

Adopted::~Adopted() { innermost = outer_; }

const base::Status* adopted_here(const fs::path& dir) {
  if (innermost == nullptr) return nullptr;
  const fs::path root = main_root(dir);
  for (const Adopted* a = innermost; a != nullptr; a = a->outer_) {
    if (!a->root_.empty() && a->root_ == root) return &a->status_;
  }
  return nullptr;
}

}  // namespace olvet::model::workspace::store_adoption
