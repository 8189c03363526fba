#pragma once
// The directory walk of the code map: depth first from a root, links never followed,
// entries in the order the file system gives them, unreadable parts passed over
// silently. Each caller brings its own filter.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/src/file_stamp.hpp"

namespace morvex::walk {

// One entry met by the walk; depth 0 is the root itself.
struct WalkEntry {
  std::filesystem::path path;
  std::size_t depth = 0;
  bool is_directory = false;     // a directory, not a link to one
  bool is_regular_file = false;  // a regular file, not a link to one
};

// Visits every entry below `root` that `skip` lets through; a skipped directory is
// not descended into. The root itself is neither filtered nor visited.
void walk_tree(const std::filesystem::path& root, const std::function<bool(const WalkEntry&)>& skip,
               const std::function<void(const WalkEntry&)>& visit);

// A regular file met by walk_files: its path below the root and its directory's (raw
// bytes, "/" separators, no leading "/"), its name, and its stamp as lstat gives it.
struct FileMet {
  std::string_view relative;
  std::string_view dir;  // empty for the root
  std::string_view name;
  base::file_stamp::FileStamp stamp;
};

// Whether walk_files takes each regular file's status (else its fields stay 0 and only
// an entry whose type the listing does not give is queried).
enum class Status : bool { Skipped, Taken };

// The walk of walk_tree (depth first, links never followed, unreadable parts passed
// over) for a caller that needs the regular files, with their status: one open per
// directory and at most one status query per regular file, no allocation per entry. A
// directory for which `skip_dir` holds (given its raw path below the root and its raw
// name) is not entered; every regular file goes to `visit`.
void walk_files(const std::filesystem::path& root,
                const std::function<bool(std::string_view relative, std::string_view name)>& skip_dir,
                const std::function<void(const FileMet&)>& visit, Status status = Status::Taken);

// Text as UTF-8, each invalid byte replaced by U+FFFD.
std::string lossy_utf8(std::string_view raw);

}  // namespace morvex::walk
