#pragma once
// The one place that calls libgit2, the in-process git library. Its headers stay in
// the source file; callers see paths, texts and base::Result values.

#include <filesystem>
#include <optional>

#include "base/src/result.hpp"

namespace olvet::model::git_remote::git_library {

// Opens the repository at exactly `path` (a work-tree directory or a `.git`
// directory; no upward search), takes its main repository (itself, or the owning
// repository of a linked worktree) and gives that one's work-tree directory as
// libgit2 names it (with a trailing separator); nothing when the main repository is
// bare.
base::Result<std::optional<std::filesystem::path>> main_worktree_dir(const std::filesystem::path& path);

}  // namespace olvet::model::git_remote::git_library
