#pragma once
// Remote queries and the one-line form of git's error text, shared by the staging,
// publishing and sync code.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace olvet::model::git_remote::claims_worktree {

// A failed child's standard error as one line: decoded leniently, each line trimmed,
// blank lines dropped, the rest joined with "; "; "push failed" when nothing remains.
std::string compact_git_error(std::string_view stderr_bytes);

// True only when the repository at the path (opened in-process) has a remote named
// "origin"; false when it has none or cannot be opened.
bool has_coordination_remote(const std::filesystem::path& repo);

// `git remote get-url [--push] origin`, trimmed; nothing when git cannot run, fails
// or prints only white space.
std::optional<std::string> remote_get_url(const std::filesystem::path& repo, bool push);

}  // namespace olvet::model::git_remote::claims_worktree
