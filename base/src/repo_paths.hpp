#pragma once
// Paths as a repository sees them: the working tree a folder lies in, and a relative
// path that stays below the folder it is joined to.

#include <filesystem>
#include <optional>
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

// Whether a "/"-separated path names something below the folder it is joined to: not
// empty, not absolute, no ".." part and no NUL (which would cut the name short).
bool stays_inside(std::string_view path);

}  // namespace base::repo_paths
