#pragma once
// The store owner's resident copy of the loaded workspace, served as long as the store
// files keep their fingerprint: the hash of their relative paths, sizes and
// modification times under `.olvet/` (store.meta, records/, avatars/).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/store_owner.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::store_owner {

struct CachedWorkspace {
  std::filesystem::path root;  // the root it was loaded for
  workspace::Workspace workspace;
  std::uint64_t fingerprint = 0;
};

struct FingerprintEntry {
  std::string path;  // relative to the store directory
  std::uint64_t size = 0;
  unsigned __int128 mtime_ns = 0;  // 0 when unknown or before the epoch

  friend bool operator==(const FingerprintEntry&, const FingerprintEntry&) = default;
};

// Never fails: what cannot be read adds nothing; no entries give the FNV-1a basis.
std::uint64_t store_fingerprint(const std::filesystem::path& path);

// Appends the entries of `path` (a file, or a directory walked recursively) relative
// to `store_dir`; lock files, backups, temporaries and anything not a regular file or
// directory are left out.
void collect_fingerprint_entries(const std::filesystem::path& path, const std::filesystem::path& store_dir,
                                 std::vector<FingerprintEntry>& out);

// A copy of the owner's resident workspace for `root` while the store is unchanged,
// else a fresh load that replaces it.
base::Result<workspace::Workspace> load_cached(const StoreOwnerHandle& owner, const std::filesystem::path& root);
// `start`, then the owner's `load_cached`.
base::Result<workspace::Workspace> load_cached(const std::filesystem::path& root);

}  // namespace olvet::model::store_owner
