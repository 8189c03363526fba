#pragma once
// A repository's store as one command or tool call opens it, once, at its top: the
// working store brought in step with the store ref (or checked out the first time), the
// root that holds it, the open repository, and the issue index against the store base,
// read when first asked for. Every layer below is handed this value instead of a path
// to find and open again.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/src/result.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/project_store/store_index.hpp"

namespace olvet::model::opened_store {

struct OpenedStore {
  std::filesystem::path root;       // the folder whose `.olvet` holds the store
  std::filesystem::path store_dir;  // root / ".olvet"
  // The repository holding the store (its main work tree) and its open handle; none
  // for a store outside git.
  std::optional<std::filesystem::path> repository;
  git_remote::git_library::Repository repo;
  // The repository's root, known to every layer below as canonical while this is open.
  git_remote::runtime::OpenRoot open_root;

  OpenedStore() = default;
  OpenedStore(OpenedStore&&) = default;
  OpenedStore& operator=(OpenedStore&&) = default;
  OpenedStore(const OpenedStore&) = delete;
  OpenedStore& operator=(const OpenedStore&) = delete;

  // The issue index of the working store; nothing when it cannot stand for the working
  // store (no store base, record folders changed by someone else, a store outside git),
  // and the caller reads every record instead. Read once and kept with this value.
  std::shared_ptr<const project_store::store_index::IssueIndex> issue_index();
  // The same, but only when bringing the kept index up to the store base reads at most
  // `most_records` record files; nothing otherwise, with nothing read or written, and
  // `issue_index` may still be asked (it then brings the index up to date).
  std::shared_ptr<const project_store::store_index::IssueIndex> issue_index_within(std::size_t most_records);
  // Forgets the index read, after this value's own save changed the records.
  void forget_index() { index_.reset(); }
  // The index read so far (none: not read, or none stands for the store); reads nothing.
  std::shared_ptr<const project_store::store_index::IssueIndex> index_read() const {
    return index_ ? *index_ : nullptr;
  }
  // This value as its store commit takes it.
  git_remote::store::OpenedForCommit for_commit() const;

 private:
  std::shared_ptr<const project_store::store_index::IssueIndex> index_within(std::optional<std::size_t> most_records);
  std::optional<std::shared_ptr<const project_store::store_index::IssueIndex>> index_;
};

// Brings the working store at `dir` in step with the store ref (checking it out the
// first time) and opens it; fails, saying what to do, when there is no store.
base::Result<OpenedStore> open_store(const std::filesystem::path& dir);

// The same for a root already in step (its store root as `Workspace::synced_store_root`
// gave it): nothing is reconciled.
OpenedStore open_synced(const std::filesystem::path& store_root);

}  // namespace olvet::model::opened_store
