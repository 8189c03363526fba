#pragma once
// A small derived index beside the store, so that reading one issue needs no pass over
// every issue record: which issues name which other issue as their replacement. It is
// written from a whole load, in `.olvet/cache/`, and trusted only while the issues
// folder is exactly as that load found it: every record write, checkout and removal
// replaces or removes a file there, which changes the folder's own times.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/file_stamp.hpp"

namespace olvet::model::project_store::issue_index {

// The issues folder's stamp with the time it was taken (taken first, then the folder
// examined).
struct FolderLook {
  base::file_stamp::FileStamp stamp;
  std::int64_t looked_at_ns = 0;
};

// Nothing when the folder cannot be examined.
std::optional<FolderLook> look_at_issues_folder(const std::filesystem::path& store_dir);

// (issue id, the id it names as its replacement), in project order.
using Replacements = std::vector<std::pair<std::string, std::string>>;

// What a whole load read of the issues.
struct LoadedIssues {
  std::vector<std::string> ids;  // every issue read, in project order
  Replacements replacements;
  std::vector<std::string> unreadable_files;  // file names of the issue records it set aside
};

// The index when it was written for the issues folder as it stands now; nothing when
// there is none, it does not read, or the folder changed since.
std::optional<Replacements> read_replacements(const std::filesystem::path& store_dir);

// Writes the index of a whole load that began reading the folder after `before`, when
// the folder is still as it was then, its last change lies well before the look (a
// change in the same tick of the file system's clock would leave the times alike), and
// every record file there is the file of one loaded (or set aside) issue id. Failures
// are ignored: without an index, reads load the whole store.
void write_replacements(const std::filesystem::path& store_dir, const FolderLook& before, const LoadedIssues& loaded);

}  // namespace olvet::model::project_store::issue_index
