#pragma once
// Paths as a repository sees them: the working tree a folder lies in, and a relative
// path that stays below the folder it is joined to.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace base::repo_paths {

// Whether `dir` holds a `.git` git would open: a directory with a HEAD, or a file
// (the pointer of a linked worktree or a submodule).
bool holds_git_entry(const std::filesystem::path& dir);

// The nearest folder from `start` up that holds a `.git` entry, as reached: a relative
// start is taken from the current directory, "." and empty parts are dropped, and the
// search stops at the filesystem root.
std::optional<std::filesystem::path> find_git_root(const std::filesystem::path& start);

// The main working tree of the linked worktree at `dir` (its `.git` file names a gitdir
// whose `commondir` leads to the main tree's `.git`); nothing for any other folder.
std::optional<std::filesystem::path> main_worktree(const std::filesystem::path& dir);

// Why a "/"-separated path does not name something below the folder it is joined to.
enum class Outside {
  Empty,
  Absolute,
  Parent,  // a ".." part
  Nul,     // a NUL, which would cut the name short
};

// Whether the path names something below the folder it is joined to, and if not why
// (the first of the reasons above that holds).
std::optional<Outside> outside(std::string_view path);
bool stays_inside(std::string_view path);

// The part of the "/"-separated path `path` below `dir`, both compared part by part as
// written (a leading "/" a part of its own, empty and "." parts dropped, nothing
// resolved) and joined by "/": empty for `dir` itself; none when `path` lies elsewhere
// or a ".." in the rest climbs out again.
std::optional<std::string> below(std::string_view path, std::string_view dir);

}  // namespace base::repo_paths
