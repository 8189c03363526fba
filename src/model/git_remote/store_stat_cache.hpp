#pragma once
// The stat cache of the store snapshot: for each regular file below `.olvet/`, the
// file's identity and times when it was last hashed and the blob id it hashed to, so
// that a snapshot need not open and hash a file that has not changed since (as git's
// index does). Kept in `.olvet/cache/store-stat.cache`; an entry is trusted only while
// its stat is unchanged and its times are older than the walk that recorded it by more
// than the racy window. A missing or damaged cache file means hashing every file.
// Every blob an entry names is confirmed in the object database before it is used, and
// nothing of a walk is kept in memory for the next: each walk reads the file.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/src/file_stamp.hpp"
#include "src/model/git_remote/git_library.hpp"

namespace olvet::model::git_remote::store_stat_cache {

struct Entry {
  base::file_stamp::FileStamp stat;  // with the mode, which git keeps apart from the bytes
  git_library::ObjectId blob;
};

struct StatCache {
  std::filesystem::path file;  // empty: caching is off
  // Entries from the cache file, and the earlier of the walk that wrote it and its own
  // time: an entry stands only when last written well before that.
  std::unordered_map<std::string, Entry> recorded;
  std::int64_t recorded_at_ns = 0;
  // This walk: its start, and every file it saw.
  std::int64_t walk_start_ns = 0;
  std::unordered_map<std::string, Entry> seen;
  bool changed = false;
};

// The cache of the store folder `store_dir` (`.olvet`), read once before a walk.
// Never fails: what cannot be read or checked is left out.
StatCache load(const std::filesystem::path& store_dir);

// The blob id of the file at `path` (relative to `.olvet`) when the cache may stand
// for its content: an unchanged stat, times older than the racy window and a blob the
// repository holds. Marks the file as seen.
std::optional<git_library::ObjectId> lookup(StatCache& cache, git_repository& repo, const std::string& path,
                                            const struct stat& st);

// The file at `path` with the stat it had when it was read and the blob it hashed to.
void record(StatCache& cache, const std::string& path, const struct stat& st, const git_library::ObjectId& blob);

// Writes the cache file again when the walk saw something the file does not hold.
// Failures are ignored: the next walk hashes what it cannot trust.
void save(const StatCache& cache);

}  // namespace olvet::model::git_remote::store_stat_cache
