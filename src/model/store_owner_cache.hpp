#pragma once
// The store owner's resident copy of the loaded workspace, served as long as the store
// files keep their fingerprint: the hash of their relative paths and file stamps
// (base/src/file_stamp: device, inode, size, times, mode) under `.olvet/` (store.meta,
// records/, avatars/). A copy is kept only when every file was last written well before
// the load (file_stamp's racy window): a rewrite of the same size within one tick of
// the clock leaves a stamp as it was, and would be served stale.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/src/file_stamp.hpp"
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
  base::file_stamp::FileStamp stamp;

  friend bool operator==(const FingerprintEntry&, const FingerprintEntry&) = default;
};

struct StoreFingerprint {
  std::uint64_t hash = 0;
  // Every file was last written more than the racy window before the time given: what
  // is read from then on is the files' bytes while the hash stays.
  bool settled = true;
};

// Never fails: what cannot be read adds nothing; no entries give the FNV-1a basis.
StoreFingerprint store_fingerprint(const std::filesystem::path& path,
                                   std::int64_t read_at_ns = base::file_stamp::now_ns());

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
