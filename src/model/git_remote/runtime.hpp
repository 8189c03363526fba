#pragma once
// The bounded git runner and the small repository queries built on it.
//
// Every git child that changes a repository, its index, a ref or a remote runs
// through `output_with_timeout`: standard input from the null device, no terminal
// prompt, a non-interactive SSH command unless our environment names one, its own
// process group killed (TERM, then KILL 25 ms later) when the limit passes, and a
// per-repository mutex held while it runs, so that git children of one repository
// never overlap within the process. Read-only queries start git directly and wait
// for it without lock or limit. Every git child, runner or direct, has the git
// environment of `base::process::use_git_environment`.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/process.hpp"
#include "base/src/result.hpp"
#include "src/model/git_remote/git_library.hpp"

struct git_repository;  // libgit2's repository handle

namespace olvet::model::git_remote::runtime {

inline constexpr std::string_view no_cwd_lock_key = "<no-cwd>";
inline constexpr std::string_view default_git_ssh_command = base::process::default_git_ssh_command;
inline constexpr std::string_view local_git_timeout_variable = "OLVET_LOCAL_GIT_TIMEOUT_MS";

// ----- the runner -------------------------------------------------------------------

// The repository a command works in: the directory after its first "-C", cut back to
// the repository root when it is a worktree under `.olvet/worktrees/`; "<no-cwd>"
// without "-C". Compared component-wise; no link or relative path is resolved.
std::filesystem::path lock_key(const std::vector<std::string>& args);

// OLVET_LOCAL_GIT_TIMEOUT_MS (an optional '+' and decimal digits, not 0), else 90 s.
// Read at every call.
std::chrono::milliseconds local_git_timeout();

// A git command for work on the store, refs and worktrees: LANG and LC_ALL "C",
// "-c core.autocrlf=false" and, unless hooks are allowed, "-c core.hooksPath=".
// Callers add "-C", the directory and the sub-command.
base::process::Command git_mut(bool allow_hooks);
// The same for commits and fast-forwards of the user's source tree, without the
// line-ending option.
base::process::Command git_source_mut(bool allow_hooks);

// `git -C dir args...` with nothing but the git environment added: read-only queries and the store's local
// plumbing start it directly, without lock or limit.
base::process::Command plain_git(const std::filesystem::path& dir, std::vector<std::string> args);
// `git -C dir -c core.fsmonitor=false args...` as a direct child: no lock, the local
// time limit. For read-only probes of a user's
// repository, which must neither start a program its config names nor hang. Nothing
// when git could not start or ran past the limit.
std::optional<base::process::Finished> bounded_probe(const std::filesystem::path& dir,
                                                     const std::vector<std::string>& args);
// `git_mut(false)`, then `-C dir args...`: a store or ref command.
base::process::Command store_git(const std::filesystem::path& dir, std::vector<std::string> args);

// Runs the command under its repository's mutex with the time limit counted from
// the child's start (or from its last output, for a command that reports progress).
// Blocks for the wait on the mutex plus the limit plus 25 ms.
base::process::Outcome output_with_timeout(base::process::Command command, std::chrono::milliseconds limit,
                                           base::process::LimitFrom from = base::process::LimitFrom::start);

// `output_with_timeout` with the local limit; the finished output whatever its exit
// status, or a message naming `label` (by convention the git sub-command).
base::Result<base::process::Finished> output_bounded(base::process::Command command, std::string_view label);

// `git -C dir args...` (hooks off) through `output_bounded`, labelled by the first
// argument: the trimmed standard output, or "git {label} failed: {stderr}".
base::Result<std::string> git_capture(const std::filesystem::path& dir, const std::vector<std::string>& args);
base::Status run_git(const std::filesystem::path& dir, const std::vector<std::string>& args);

// ----- repository roots and working-tree queries ----------------------------------

// The path made absolute against the current directory and rebuilt from its
// components ("." and repeated or trailing separators dropped, ".." kept, no link
// resolved).
base::Result<std::filesystem::path> absolute_path(const std::filesystem::path& path);

// The nearest directory at or above `start` holding a `.git` file, or a `.git`
// directory with a HEAD entry.
std::optional<std::filesystem::path> find_git_root(const std::filesystem::path& start);

// `find_git_root` of the absolute path, or "Not inside a git repository".
base::Result<std::filesystem::path> find_repo_root(const std::filesystem::path& path);

// The work-tree directory of the main repository of the repository at exactly this
// path (a linked worktree maps to its main worktree); the path unchanged when that
// cannot be determined. The key of every per-repository registry and store path.
std::filesystem::path canonical_workspace_root(const std::filesystem::path& path);

// `canonical_workspace_root` of `path` from its main repository as already opened there.
std::filesystem::path canonical_root_of(const std::filesystem::path& path,
                                        const base::Result<git_library::MainRepository>& main);

// The main work tree of a repository whose store is open (`open_store`), held for as
// long as that store is: `canonical_workspace_root` answers it as it is, without
// opening the repository again, so the layers a command hands its root to do not each
// resolve it anew. Move-only; empty after a move.
class OpenRoot {
 public:
  OpenRoot() = default;
  // `root` as `canonical_workspace_root` gave it.
  explicit OpenRoot(std::filesystem::path root);
  ~OpenRoot();
  OpenRoot(OpenRoot&& other) noexcept;
  OpenRoot& operator=(OpenRoot&& other) noexcept;
  OpenRoot(const OpenRoot&) = delete;
  OpenRoot& operator=(const OpenRoot&) = delete;

 private:
  std::filesystem::path root_;
};

// True when two consecutive components are ".olvet" and "cache".
bool is_cache_clone(const std::filesystem::path& path);

// `git merge-base --is-ancestor a b` exited 0, answered in process: a revision that
// names no commit is no ancestor.
bool is_ancestor(const std::filesystem::path& repo, std::string_view a, std::string_view b);
// The same on a repository the caller has open.
bool is_ancestor(git_repository& repo, std::string_view a, std::string_view b);

// Compare-and-swap of refs/olvet/store from `expected_old` (empty: must not exist) to `new_id`.
base::Status update_store_ref(const std::filesystem::path& repo, std::string_view new_id,
                              std::string_view expected_old);

// `git init` in a directory that is not inside a repository yet.
base::Status init_repository(const std::filesystem::path& path);

// `git check-ignore -q path` exited 0.
bool path_is_ignored(const std::filesystem::path& repo, std::string_view path);

// `git add -A` and `git commit -m message`; the new commit's short id.
base::Result<std::string> commit_all_as_initial(const std::filesystem::path& dir, std::string_view message);

// True when a tracked file outside `.olvet/`, `.morvex/` and MORVEX.md differs from HEAD.
bool has_dirty_tracked_tree(const std::filesystem::path& repo);

// The code map's changed files as `git status --porcelain` prints them, sorted.
std::vector<std::string> dirty_morvex_index_paths(const std::filesystem::path& repo);

// The commit id of HEAD, or nothing (no commit yet, or git cannot run).
std::optional<std::string> head_sha(const std::filesystem::path& repo);

}  // namespace olvet::model::git_remote::runtime
