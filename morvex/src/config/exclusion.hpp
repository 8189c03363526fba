#pragma once
// Where the excluded directory names apply. A hidden folder and an excluded name are
// skipped with everything below them; but the excluded names that are also ordinary
// package names (build, site, docs, docs_src, examples) are skipped only at the top of
// the repository, directly in a package's root (a folder holding a package manifest),
// or where git ignores the folder. Every walk that decides what the map holds (the
// collection, the staleness check, the marker detection) asks here.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvex::config::exclusion {

// build, site, docs, docs_src, examples.
bool is_package_like(std::string_view name);

enum class Verdict {
  Enter,
  Skip,
  // Entered unless git ignores it: a package-like name deeper down.
  EnterUnlessIgnored,
};

// The verdict for the directory `relative` (below the root, "/"-separated, its last
// component `name`).
Verdict judge_dir(const std::filesystem::path& root, std::string_view relative, std::string_view name,
                  const std::vector<std::string>& excluded);

// Of `dirs` (below the root), those git ignores; none when git is missing, fails or the
// root is no work tree. One run of git for all of them, none for an empty list.
std::unordered_set<std::string> ignored_by_git(const std::filesystem::path& root, const std::vector<std::string>& dirs);

// Whether `relative` lies below (or is) one of `dirs`.
bool lies_below(std::string_view relative, const std::unordered_set<std::string>& dirs);

}  // namespace morvex::config::exclusion
