#include "src/model/git_remote/git_library.hpp"

#include <git2.h>

#include <cstring>
#include <mutex>

#include <fmt/format.h>

namespace olvet::model::git_remote::git_library {

namespace fs = std::filesystem;

namespace {

// Initialised once and never shut down: other threads may still hold repositories.
void ensure_initialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    git_libgit2_init();
    // Strict creation reads back every object a new tree names, which doubles the
    // cost of a store snapshot; the ids we pass are of objects just written or read.
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_OBJECT_CREATION, 0);
  });
}

std::string last_error() {
  const git_error* e = git_error_last();
  return e != nullptr && e->message != nullptr ? std::string(e->message) : std::string("unknown error");
}

base::Error failure(std::string_view action) {
  return base::error(fmt::format("Failed to {} through {}: {}", action, library_name, last_error()));
}

base::Result<Repository> open_exactly(const fs::path& path) {
  ensure_initialised();
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    return base::error(fmt::format("libgit2 could not open the repository at {}: {}", path.string(), last_error()));
  }
  return Repository(raw);
}

ObjectId from_oid(const git_oid& oid) {
  ObjectId id;
  static_assert(sizeof(oid.id) == sizeof(id.bytes));
  std::memcpy(id.bytes.data(), oid.id, id.bytes.size());
  return id;
}

git_oid to_oid(const ObjectId& id) {
  git_oid oid;
  std::memcpy(oid.id, id.bytes.data(), id.bytes.size());
  return oid;
}

struct TreeBuilderFree {
  void operator()(git_treebuilder* b) const { git_treebuilder_free(b); }
};

}  // namespace

void RepositoryCloser::operator()(git_repository* repo) const { git_repository_free(repo); }

base::Result<std::optional<fs::path>> main_worktree_dir(const fs::path& path) {
  auto opened = open_exactly(path);
  if (!opened.ok()) return opened.error();
  Repository repo = std::move(opened).value();
  if (git_repository_is_worktree(repo.get()) == 1) {
    const char* common = git_repository_commondir(repo.get());
    if (common == nullptr) {
      return base::error(fmt::format("libgit2 found no main repository for the worktree at {}", path.string()));
    }
    auto main = open_exactly(common);
    if (!main.ok()) return main.error();
    repo = std::move(main).value();
  }
  const char* workdir = git_repository_workdir(repo.get());
  if (workdir == nullptr) return std::optional<fs::path>();
  return std::optional<fs::path>(fs::path(workdir));
}

base::Result<Repository> open_repository(const fs::path& path) { return open_exactly(path); }

std::string ObjectId::hex() const {
  const git_oid oid = to_oid(*this);
  char text[GIT_OID_HEXSZ + 1];
  git_oid_tostr(text, sizeof text, &oid);
  return std::string(text, GIT_OID_HEXSZ);
}

ObjectId blob_id(std::string_view bytes) {
  ensure_initialised();
  git_oid oid;
  // Hashing a buffer in memory cannot fail.
  (void)git_odb_hash(&oid, bytes.data(), bytes.size(), GIT_OBJECT_BLOB);
  return from_oid(oid);
}

base::Result<ObjectId> write_blob(git_repository& repo, std::string_view bytes, std::string_view action) {
  // Straight to the object database: it hashes first and only freshens an object it
  // already has, where the blob writer streams every blob through a temporary file.
  git_odb* odb = nullptr;
  if (git_repository_odb(&odb, &repo) != 0) return failure(action);
  git_oid oid;
  const int rc = git_odb_write(&oid, odb, bytes.data(), bytes.size(), GIT_OBJECT_BLOB);
  git_odb_free(odb);
  if (rc != 0) return failure(action);
  return from_oid(oid);
}

base::Result<ObjectId> write_tree(git_repository& repo, const std::vector<TreeEntry>& entries, std::string_view action) {
  git_treebuilder* raw = nullptr;
  if (git_treebuilder_new(&raw, &repo, nullptr) != 0) return failure(action);
  std::unique_ptr<git_treebuilder, TreeBuilderFree> builder(raw);
  for (const auto& entry : entries) {
    const git_oid oid = to_oid(entry.id);
    if (git_treebuilder_insert(nullptr, builder.get(), entry.name.c_str(), &oid,
                               static_cast<git_filemode_t>(entry.mode)) != 0) {
      return failure(action);
    }
  }
  git_oid written;
  if (git_treebuilder_write(&written, builder.get()) != 0) return failure(action);
  return from_oid(written);
}

base::Result<bool> has_remote(const fs::path& path, std::string_view name) {
  auto opened = open_exactly(path);
  if (!opened.ok()) return opened.error();
  // Keys are read one by one: libgit2 1.5 leaks a match of every pattern its remote
  // listing and look-up apply to the configuration.
  git_config* config = nullptr;
  if (git_repository_config_snapshot(&config, opened->get()) != 0) {
    return base::error(fmt::format("libgit2 could not read the configuration of {}: {}", path.string(), last_error()));
  }
  bool found = false;
  for (const char* key : {"url", "pushurl"}) {
    git_config_entry* entry = nullptr;
    const std::string full = fmt::format("remote.{}.{}", name, key);
    if (git_config_get_entry(&entry, config, full.c_str()) == 0) {
      git_config_entry_free(entry);
      found = true;
      break;
    }
  }
  git_config_free(config);
  return found;
}

}  // namespace olvet::model::git_remote::git_library
