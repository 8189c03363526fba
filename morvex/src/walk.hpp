#pragma once
// The directory walk of the code map: depth first from a root, links never followed,
// entries in the order the file system gives them, unreadable parts passed over
// silently. Each caller brings its own filter.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

// Text as UTF-8, each invalid byte replaced by U+FFFD.
std::string lossy_utf8(std::string_view raw);

}  // namespace morvex::walk
