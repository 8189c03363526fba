#pragma once
// The integration code: branch facts (the integration branch, the checked-out branch,
// what a revision resolves to, merged and drift tests, the execution branches), the
// landing of an execution branch with its one atomic publish, the safe rewind, the
// sweep of orphaned worktrees and merged branches, and the user's sync with origin.
//
// The read-only queries run git directly (no lock, no time limit, none of the
// runner's environment) and map every failure to a neutral answer; everything that
// changes a ref, the tree or the remote goes through the runner.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/durability_events.hpp"
#include "src/model/git_remote/store.hpp"

struct git_repository;  // libgit2's repository handle

namespace olvet::model::model_types {
struct Issue;
}

namespace olvet::model::git_remote::integration {

using store::StoreSyncOutcome;

// ----- branch facts -----------------------------------------------------------------

// `git rev-parse --verify --quiet --end-of-options revision`, trimmed; nothing when git
// cannot run, fails or prints only white space.
std::optional<std::string> rev_parse(const std::filesystem::path& repo, std::string_view revision);
std::optional<std::string> rev_parse(git_repository& repo, std::string_view revision);

// `git symbolic-ref --short HEAD`, trimmed; nothing on a detached HEAD or a failure.
std::optional<std::string> current_branch(const std::filesystem::path& repo);

// "main" when refs/heads/main verifies, else "master" when refs/heads/master does,
// else "main".
std::string integration_branch_or_default(const std::filesystem::path& repo);

// `rev-list --count target..branch` printed exactly "0".
bool branch_is_merged(const std::filesystem::path& repo, std::string_view branch, std::string_view target);
// `git branch -d` through the runner, never forced.
base::Status delete_branch(const std::filesystem::path& repo, std::string_view branch);
void delete_execution_branch_if_merged(const std::filesystem::path& repo, std::string_view issue_id);
bool execution_branch_absent_or_merged(const std::filesystem::path& repo, std::string_view issue_id);

struct ExecutionBranch {
  std::string branch;    // olvet/<id>
  std::string issue_id;  // the text after "olvet/"
  friend bool operator==(const ExecutionBranch&, const ExecutionBranch&) = default;
  friend auto operator<=>(const ExecutionBranch&, const ExecutionBranch&) = default;
};

// The entries of a `for-each-ref --format=%(refname:short)` listing, sorted.
std::vector<ExecutionBranch> parse_execution_branches(std::string_view output);
base::Result<std::vector<ExecutionBranch>> list_execution_branches(const std::filesystem::path& repo);

// origin's refs/heads/<branch> is `expected`, read within the store push time limit.
bool remote_ref_matches(const std::filesystem::path& repo, std::string_view branch, std::string_view expected);

struct AheadBehind {
  std::uint32_t ahead = 0;   // on the tip, not on the base
  std::uint32_t behind = 0;  // on the base, not on the tip
  friend bool operator==(const AheadBehind&, const AheadBehind&) = default;
};
// The two counts of `rev-list --left-right --count base...tip` (base-only first);
// words that are not 32-bit numbers count 0.
AheadBehind parse_ahead_behind(std::string_view output);
AheadBehind branch_ahead_behind(const std::filesystem::path& repo, std::string_view base, std::string_view tip);

// `merge --ff-only target` on the primary checkout through the runner.
base::Status fast_forward_branch(const std::filesystem::path& repo, std::string_view target);

// ----- landing and publishing ---------------------------------------------------------

// Asked with the store tip a landing is about to publish (none without a store ref): why
// that store must not go out with the landing's code, or nothing when it may. A landing
// asks again after every merge of origin's store and before every retry of its push.
using PublishGuard = std::function<std::optional<std::string>(const std::optional<std::string>& store_tip)>;

struct IntegrationOutcome {
  struct FastForwarded {
    std::string branch;
    bool pushed = false;
    // The store tip origin took in the same atomic push: the Done record's save may start
    // from it instead of fetching again.
    std::optional<std::string> store_tip;
    friend bool operator==(const FastForwarded&, const FastForwarded&) = default;
  };
  struct AlreadyIntegrated {
    friend bool operator==(const AlreadyIntegrated&, const AlreadyIntegrated&) = default;
  };
  struct NotFastForward {
    friend bool operator==(const NotFastForward&, const NotFastForward&) = default;
  };
  // The guard turned the store down: nothing was published and the branch is back.
  struct Refused {
    std::string reason;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  std::variant<FastForwarded, AlreadyIntegrated, NotFastForward, Refused> value;
  friend bool operator==(const IntegrationOutcome&, const IntegrationOutcome&) = default;
};

// Fast-forwards the primary checkout's integration branch to the execution tip and
// publishes it; when origin turns the branch down, the local branch goes back to where it
// was, so a landing is never left half done on this side. With a guard, the branch goes
// out only together with a store the guard let through.
base::Result<IntegrationOutcome> integrate_done_commit(const std::filesystem::path& repo, std::string_view issue_id,
                                                       const PublishGuard& guard = {});

// Origin's integration branch brought to a local commit.
struct BranchPublish {
  struct NoRemote {
    friend bool operator==(const NoRemote&, const NoRemote&) = default;
  };
  struct Published {  // origin's branch holds the commit
    std::optional<std::string> store_tip;  // the store tip origin took with it, when it went too
    friend bool operator==(const Published&, const Published&) = default;
  };
  struct Moved {  // origin's branch has commits the local commit lacks
    friend bool operator==(const Moved&, const Moved&) = default;
  };
  struct Refused {  // the guard turned the store down; nothing was pushed
    std::string reason;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  std::variant<NoRemote, Published, Moved, Refused> value;
  friend bool operator==(const BranchPublish&, const BranchPublish&) = default;
};
// Whether origin's `branch` holds `commit`, pushing it (a fast-forward, never forced)
// when origin's tip is behind it; a failure when origin cannot be reached within the
// store push time limit. With a guard, the store is merged with origin's and goes in the
// same atomic push, once the guard let it through.
base::Result<BranchPublish> publish_branch_commit(const std::filesystem::path& repo, std::string_view branch,
                                                  std::string_view commit, const PublishGuard& guard = {});
// Origin's tip of `branch` after a bounded look (fetched when it is not known here), none
// when origin has no such branch; a failure when origin cannot be reached.
base::Result<std::optional<std::string>> remote_branch_tip(const std::filesystem::path& repo,
                                                           std::string_view branch);
bool staged_tree_matches_execution_tip(const std::filesystem::path& repo, std::string_view issue_id,
                                       std::string_view tree);
// One `git push --atomic origin` of the branch and refs/olvet/store, never forced.
base::Result<StoreSyncOutcome> publish_main_and_store_with_timeout(const std::filesystem::path& repo,
                                                                   std::string_view branch,
                                                                   std::chrono::milliseconds limit);
// The store ref alone when origin already holds the branch's tip, else both at once.
base::Result<StoreSyncOutcome> publish_main_and_store_background(const std::filesystem::path& repo,
                                                                 std::string_view branch);

// ----- hand-off -----------------------------------------------------------------------

// Pushes the issue's execution branch to origin (never forced) so that the receiver of a
// hand-off in another clone starts from its commits; nothing to do without origin or without
// the branch. The failure says why the push did not happen.
base::Status publish_execution_branch(const std::filesystem::path& repo, std::string_view issue_id);
// Creates the local execution branch from origin's when only origin has it; true when it did.
bool fetch_execution_branch(const std::filesystem::path& repo, std::string_view issue_id);

// ----- restore ------------------------------------------------------------------------

struct RestoreReport {
  std::string target_commit;
  std::string restore_commit;
  std::vector<std::string> undone_issue_ids;
  friend bool operator==(const RestoreReport&, const RestoreReport&) = default;
};

struct RestorePreviewFacts {
  std::optional<std::string> head;
  std::optional<std::string> target_commit;
  std::optional<std::string> target_tree;
  std::vector<std::string> changed_paths;
  std::vector<std::string> undone_issue_ids;
  std::vector<std::string> untracked_collisions;
  bool dirty_tree = false;
  bool target_is_ancestor = false;
  bool target_is_head = false;
  std::optional<AheadBehind> upstream_divergence;
  friend bool operator==(const RestorePreviewFacts&, const RestorePreviewFacts&) = default;
};

// A new commit with the target's tree and HEAD as its only parent, then a fast-forward.
base::Result<RestoreReport> restore_to_commit(const std::filesystem::path& repo, std::string_view target);
RestorePreviewFacts restore_preview_facts(const std::filesystem::path& repo, std::optional<std::string_view> target);
// The values of "Issue:" lines of a `log --format=%B` text, first seen first.
std::vector<std::string> parse_issue_trailers(std::string_view log_output);
base::Result<std::vector<std::string>> issue_trailers_in_range(const std::filesystem::path& repo,
                                                                std::string_view from, std::string_view to);

// ----- sweep ----------------------------------------------------------------------------

struct GcReport {
  std::vector<std::string> removed_worktrees;
  std::vector<std::string> deleted_branches;
  std::vector<std::string> kept_unmerged_branches;
  std::vector<std::pair<std::string, std::size_t>> kept_worktrees;
  friend bool operator==(const GcReport&, const GcReport&) = default;
};

base::Result<GcReport> gc(const std::filesystem::path& repo);
std::optional<std::set<std::string>> durably_owned_ids(const std::filesystem::path& repo);
std::vector<std::string> list_worktree_ids(const std::filesystem::path& repo);
std::vector<std::string> leaked_worktree_ids(const std::filesystem::path& repo);
// The same over the issues of the repository's store as already loaded, without loading them again.
std::vector<std::string> leaked_worktree_ids(const std::filesystem::path& repo,
                                             const std::vector<model_types::Issue>& issues);

// ----- user sync ------------------------------------------------------------------------

struct SyncReport {
  struct NoRemote {
    friend bool operator==(const NoRemote&, const NoRemote&) = default;
  };
  struct Detached {
    friend bool operator==(const Detached&, const Detached&) = default;
  };
  struct NoUpstream {
    std::string branch;
    friend bool operator==(const NoUpstream&, const NoUpstream&) = default;
  };
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct DirtyBehind {
    std::string branch;
    std::uint32_t behind = 0;
    StoreSyncOutcome store;
    friend bool operator==(const DirtyBehind&, const DirtyBehind&) = default;
  };
  struct Diverged {
    std::string branch;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    StoreSyncOutcome store;
    friend bool operator==(const Diverged&, const Diverged&) = default;
  };
  struct FastForwarded {
    std::string branch;
    std::uint32_t behind = 0;
    StoreSyncOutcome store;
    friend bool operator==(const FastForwarded&, const FastForwarded&) = default;
  };
  struct Published {
    std::string branch;
    std::uint32_t ahead = 0;
    friend bool operator==(const Published&, const Published&) = default;
  };
  struct Current {
    std::string branch;
    StoreSyncOutcome store;
    friend bool operator==(const Current&, const Current&) = default;
  };
  std::variant<NoRemote, Detached, NoUpstream, Failed, DirtyBehind, Diverged, FastForwarded, Published, Current> value;

  // "{files line}. {board line}."
  std::string ui_summary() const;
  std::string_view ui_explanation() const;

  friend bool operator==(const SyncReport&, const SyncReport&) = default;
};

SyncReport sync_with_remote(const std::filesystem::path& repo);
StoreSyncOutcome reconcile_store_recorded(const std::filesystem::path& repo, durability_events::SyncCycle& cycle);

}  // namespace olvet::model::git_remote::integration
