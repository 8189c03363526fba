#pragma once
// The stat cache of the store snapshot: for each regular file below `.olvet/`, the
// file's identity and times when it was last hashed and the blob id it hashed to, so
// that a snapshot need not open and hash a file that has not changed since (as git's
// index does). Kept in `.olvet/cache/store-stat.cache`; an entry is trusted only while
// its stat is unchanged and its times are older than the walk that recorded it by more
// than the racy window. A missing or damaged cache file means hashing every file.
// A command walks the store several times (reconciles before its load and its save, the
// snapshot of its commit): while the cache file stays as this process last left it, the
// next walk takes the entries from memory, blobs this process just saw included, instead
// of parsing the file and asking the object database for each blob again. Every file is
// still examined by its stat, so a change made meanwhile by anyone is seen.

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

// A folder's entries and the tree they were written as.
struct TreeMemo {
  std::vector<git_library::TreeEntry> entries;
  git_library::ObjectId tree;
};

struct StatCache {
  std::filesystem::path file;  // empty: caching is off
  // Entries from the cache file, and the earlier of the walk that wrote it and its own
  // time: an entry stands only when last written well before that.
  std::unordered_map<std::string, Entry> recorded;
  std::int64_t recorded_at_ns = 0;
  // The recorded entries come from a walk of this process moments ago, so their blobs
  // are known to be in the object database.
  bool blobs_seen = false;
  std::int64_t blobs_checked_at_ns = 0;  // when that process last asked for each of them
  // This walk: its start, and every file it saw.
  std::int64_t walk_start_ns = 0;
  std::unordered_map<std::string, Entry> seen;
  bool changed = false;
  // The trees of the folders (by their path below `.olvet`, "" for `.olvet` itself) that
  // the last walk of this process wrote, and those of this walk.
  std::unordered_map<std::string, TreeMemo> recorded_trees;
  std::unordered_map<std::string, TreeMemo> seen_trees;
};

// The cache of the store folder `store_dir` (`.olvet`), read once before a walk.
// Never fails: what cannot be read or checked is left out.
StatCache load(const std::filesystem::path& store_dir);

// The blob id of the file at `path` (relative to `.olvet`) when the cache may stand
// for its content: an unchanged stat, times older than the racy window and a blob the
// repository still has. Marks the file as seen.
std::optional<git_library::ObjectId> lookup(StatCache& cache, git_repository& repo, const std::string& path,
                                            const struct stat& st);

// The file at `path` with the stat it had when it was read and the blob it hashed to.
void record(StatCache& cache, const std::string& path, const struct stat& st, const git_library::ObjectId& blob);

// The tree of the folder at `dir` (as for `seen_trees`) when the last walk of this
// process wrote one for the very same entries and the object database still has it.
std::optional<git_library::ObjectId> lookup_tree(StatCache& cache, git_repository& repo, const std::string& dir,
                                                 const std::vector<git_library::TreeEntry>& entries);

// The folder at `dir` holds `entries`, written as `tree`.
void record_tree(StatCache& cache, const std::string& dir, std::vector<git_library::TreeEntry> entries,
                 const git_library::ObjectId& tree);

// Writes the cache file again when the walk saw something the file does not hold.
// Failures are ignored: the next walk hashes what it cannot trust.
void save(const StatCache& cache);

}  // namespace olvet::model::git_remote::store_stat_cache
