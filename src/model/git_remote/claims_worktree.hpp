#pragma once
// Execution worktrees: one linked git worktree per claimed issue under
// `.olvet/worktrees/<id>` on the branch "olvet/<id>", with its build-output redirect
// files and the sibling path-dependency links; their teardown, which never loses
// uncommitted work unless told to; the staged-commit operations of the lifecycle
// gates; and the remote queries and git error text that much of the program shares.
//
// Every id that names a directory here is checked first: only a canonical issue id
// (one path component) may, so a stray "", ".." or absolute id never names the
// store or another directory that a teardown would then delete.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/json.hpp"
#include "base/src/process.hpp"
#include "base/src/result.hpp"

struct git_repository;  // libgit2's repository handle

namespace olvet::model::git_remote::claims_worktree {

// ----- layout and creation ------------------------------------------------------------

// root/.olvet/worktrees/<issue_id>. Pure.
std::filesystem::path worktree_path(const std::filesystem::path& root, std::string_view issue_id);
// root/target/olvet-worktrees/<issue_id>. Pure.
std::filesystem::path issue_target_path(const std::filesystem::path& root, std::string_view issue_id);

// True when the id is a valid issue id exactly as written (no surrounding white space).
bool is_worktree_issue_id(std::string_view issue_id);
// The refusal of an id that `is_worktree_issue_id` does not accept.
base::Status check_worktree_issue_id(std::string_view issue_id);

// Makes or re-attaches the issue's execution worktree; its path.
base::Result<std::filesystem::path> create_worktree(const std::filesystem::path& root, std::string_view issue_id);

// ----- worktree adds and fetches --------------------------------------------------------
//
// `git worktree add` gives the new worktree a placeholder HEAD that names no commit
// before it checks the branch out, and `git fetch` checks what it received against the
// HEAD of every worktree: a fetch meeting one fails ("bad object worktrees/<id>/HEAD"),
// and an add killed at that moment leaves it there for every later fetch. Adds of
// execution worktrees take the repository's worktree turn (a lock file in its git
// directory, shared by every process); a fetch that failed on a worktree's HEAD takes
// the turn too, so that no add of ours is half done, removes an execution worktree an
// interrupted add left without a checkout, and runs once more.

// A fetch child of the repository at `root` (built with "-C" and `root`) through the
// bounded runner, as above: the wait for the turn and the second run have `limit` each.
// When it still fails on a worktree's HEAD, its standard error ends with a line naming
// the worktree and the commands that remove it.
base::process::Outcome run_fetch(const std::filesystem::path& root, base::process::Command fetch,
                                 std::chrono::milliseconds limit);

// Each worktree of the repository that an interrupted add left half made, as one line
// naming it and the commands that remove it; nothing is changed.
std::vector<std::string> half_made_worktrees(const std::filesystem::path& root);

// ----- teardown and preserved work ----------------------------------------------------

struct WorktreeTeardown {
  struct Removed {
    friend bool operator==(const Removed&, const Removed&) = default;
  };
  struct Refused {
    std::filesystem::path path;
    std::vector<std::string> uncommitted;  // in git's order; may be empty
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  struct LeftBehind {
    std::filesystem::path path;
    friend bool operator==(const LeftBehind&, const LeftBehind&) = default;
  };
  std::variant<Removed, Refused, LeftBehind> value;

  // The stop gate's message for `Refused`; nothing otherwise.
  std::optional<std::string> refusal_reason(std::string_view issue_id) const;

  friend bool operator==(const WorktreeTeardown&, const WorktreeTeardown&) = default;
};

struct PreservedWork {
  std::string branch;  // olvet/<id>, or refs/olvet/preserved/<id> beside a diverged branch
  std::string commit;
  std::vector<std::string> files;  // sorted, without duplicates
  std::string recover_with;

  friend bool operator==(const PreservedWork&, const PreservedWork&) = default;
};

// {"branch","commit","file_count","files","recover_with"}.
base::json::Json to_json(const PreservedWork& work);

// Up to 10 rounds of delete-and-check, 100 ms apart; true when the directory is gone.
// A symbolic link is removed itself, never what it points at.
bool remove_dir_all_retrying(const std::filesystem::path& dir);

base::Result<WorktreeTeardown> remove_worktree(const std::filesystem::path& root, std::string_view issue_id,
                                               bool refuse_dirty);

// Commits the worktree's uncommitted work onto its execution branch (or beside it),
// in up to three rounds; nothing when there was nothing to keep.
base::Result<std::optional<PreservedWork>> preserve_uncommitted_worktree_state(const std::filesystem::path& root,
                                                                              std::string_view issue_id);

// ----- index snapshots and staged commits ---------------------------------------------

base::Result<std::string> index_tree(const std::filesystem::path& dir);
base::Status restore_index_tree(const std::filesystem::path& dir, std::string_view tree);
// `git add -A` and the staged tree, only in the top directory of a checkout (not a link).
base::Result<std::string> stage_worktree_all(const std::filesystem::path& dir);
std::optional<std::string> current_branch_name(const std::filesystem::path& dir);
base::Result<std::vector<std::string>> dirty_tracked_paths(const std::filesystem::path& dir);
base::Result<std::vector<std::string>> staged_paths_against_head(const std::filesystem::path& dir);
// `git add -A` of exactly these paths, taken literally (no pattern matching), then the tree.
base::Result<std::string> stage_exact_tracked_paths(const std::filesystem::path& dir,
                                                    const std::vector<std::string>& paths);
// Commits exactly `expected_tree` onto `expected_parent` and moves HEAD under its old
// value; false when the tree equals the parent's (no commit made).
base::Result<bool> commit_worktree_staged(const std::filesystem::path& dir, std::string_view message,
                                          std::string_view expected_tree, std::string_view expected_parent);

// The paths of a `-z` listing: split at NUL, empty pieces dropped, decoded with
// U+FFFD, backslashes turned into slashes, sorted and deduplicated.
std::vector<std::string> parse_z_path_list(std::string_view output);
// The paths of `status --porcelain -z`, in git's order; a rename's source skipped.
std::vector<std::string> parse_porcelain_z_paths(std::string_view output);

// ----- build-output redirect and sibling links ----------------------------------------

// The shared redirect root/.olvet/worktrees/.cargo/config.toml.
base::Status write_shared_build_redirect(const std::filesystem::path& root);
// The worktree's own build directory; warns on standard error, never fails.
void warn_on_issue_build_redirect(const std::filesystem::path& worktree, const std::filesystem::path& root,
                                  std::string_view issue_id);
// Rewrites the file in place only when its text differs.
base::Status write_if_changed(const std::filesystem::path& path, std::string_view content);
std::string cargo_path_string(const std::filesystem::path& path);

struct SiblingLink {
  std::filesystem::path link;    // root/.olvet/worktrees/<name>
  std::filesystem::path target;  // <parent of root>/<name>
  friend bool operator==(const SiblingLink&, const SiblingLink&) = default;
};

// The sibling pairs one manifest text names (tables only, keys in byte order); an
// error when the text does not parse.
base::Result<std::vector<SiblingLink>> sibling_path_deps_of_manifest(const std::filesystem::path& manifest_dir,
                                                                     const std::filesystem::path& links_dir,
                                                                     std::string_view manifest_text);
base::Result<std::vector<SiblingLink>> cargo_sibling_path_dep_links(const std::filesystem::path& root);
base::Status ensure_sibling_path_dep_links(const std::filesystem::path& root);

// ----- remote queries and git error text ----------------------------------------------

// A failed child's standard error as one line: decoded leniently, each line trimmed,
// blank lines dropped, the rest joined with "; "; "push failed" when nothing remains.
std::string compact_git_error(std::string_view stderr_bytes);

// True only when the repository at the path (opened in-process) has a remote named
// "origin"; false when it has none or cannot be opened.
bool has_coordination_remote(const std::filesystem::path& repo);
bool has_coordination_remote(git_repository& repo);

// `git remote get-url [--push] origin`, trimmed; nothing when git cannot run, fails
// or prints only white space.
std::optional<std::string> remote_get_url(const std::filesystem::path& repo, bool push);
std::optional<std::string> remote_get_url(git_repository& repo, bool push);

}  // namespace olvet::model::git_remote::claims_worktree
