#pragma once
// What every language adapter of the dependency graph shares: the known-file set it
// resolves against (exact, case-sensitive whole paths, never the disk) and the list
// of targets it returns.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "morvex/src/types.hpp"

namespace morvex::deps::adapter {

// (target path, kind) pairs in the adapter's order; repeats and self-references are
// left to the caller.
using Imports = std::vector<std::pair<std::string, types::DepKind>>;

// The mapped source files an adapter may name, with the lookups the adapters make
// over all of them built once: by directory and by "/"-boundary suffix. Not
// copyable: the indexes point into its paths.
struct KnownFiles {
  KnownFiles() = default;
  explicit KnownFiles(const std::vector<std::string>& paths);
  explicit KnownFiles(const std::vector<std::string_view>& paths);
  KnownFiles(const KnownFiles&) = delete;
  KnownFiles& operator=(const KnownFiles&) = delete;
  KnownFiles(KnownFiles&&) = default;
  KnownFiles& operator=(KnownFiles&&) = default;

  bool contains(std::string_view path) const { return members_.contains(path); }
  bool empty() const { return sorted_.empty(); }
  // Every path once, ascending byte order.
  const std::vector<std::string>& sorted() const { return sorted_; }
  // The paths whose text before their last "/" is `dir` ("" for paths without "/"),
  // ascending.
  const std::vector<std::string_view>& in_dir(std::string_view dir) const;
  // The paths that end with "/" followed by `suffix`, ascending.
  const std::vector<std::string_view>& ending_with(std::string_view suffix) const;

 private:
  void build();

  std::vector<std::string> sorted_;
  std::unordered_set<std::string_view> members_;
  std::unordered_map<std::string_view, std::vector<std::string_view>> by_dir_;
  std::unordered_map<std::string_view, std::vector<std::string_view>> by_suffix_;
};

}  // namespace morvex::deps::adapter
