/*
 * Sorts and deduplicates the given paths once at construction, then fills the hash indexes that
 * both lookups read without changing them.
 */
#include "morvex/src/deps/adapter.hpp"

#include <algorithm>

namespace morvex::deps::adapter {

namespace {

// Lookups return references, so a miss needs an empty list that outlives the call.
const std::vector<std::string_view> kNone;

}  // namespace

KnownFiles::KnownFiles(const std::vector<std::string>& paths) : sorted_(paths) { build(); }

KnownFiles::KnownFiles(const std::vector<std::string_view>& paths) : sorted_(paths.begin(), paths.end()) { build(); }

void KnownFiles::build() {
  std::sort(sorted_.begin(), sorted_.end());
  sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
  members_.reserve(sorted_.size());
  // Views are taken only now that sorting and erasing are done, since moving a string could leave
  // them dangling. Walking in sorted order keeps each index list ascending.
  for (const std::string& p : sorted_) {
    const std::string_view path = p;
    members_.insert(path);
    const std::size_t last = path.rfind('/');
    by_dir_[last == std::string_view::npos ? std::string_view{} : path.substr(0, last)].push_back(path);
    // "a/b/c.h" is listed under "b/c.h" and "c.h", but not under its whole path; a path without
    // "/" gets no entry.
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      by_suffix_[path.substr(slash + 1)].push_back(path);
    }
  }
}

const std::vector<std::string_view>& KnownFiles::in_dir(std::string_view dir) const {
  const auto it = by_dir_.find(dir);
  return it == by_dir_.end() ? kNone : it->second;
}

const std::vector<std::string_view>& KnownFiles::ending_with(std::string_view suffix) const {
  const auto it = by_suffix_.find(suffix);
  return it == by_suffix_.end() ? kNone : it->second;
}

}  // namespace morvex::deps::adapter
