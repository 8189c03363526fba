#pragma once
// The store ref `refs/olvet/store` and what stands around it: the refs, the fetch
// refspec and the store base file that say where the store ref and the working
// `.olvet/` stand; the outcome of every store sync, commit and push; the time limits
// and retries of its network commands; the snapshot of `.olvet/` as a git tree; and
// the three-way merge of two diverged store tips.
//
// Local git children are started directly (no per-repository lock, no time limit):
// store commands (`runtime::store_git`: LANG and LC_ALL "C", line-ending conversion
// and hooks off) for what writes an index or a ref, and plain git
// (`runtime::plain_git`, the inherited environment) for read-only queries.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/result.hpp"
#include "src/model/git_remote/git_library.hpp"

namespace olvet::model::git_remote::store_stat_cache {
struct StatCache;
}

namespace olvet::model::project_store::store_index {
struct IssueIndex;
}

namespace olvet::model::git_remote::store {

// ----- refs, configuration and files ------------------------------------------------

inline constexpr std::string_view remote_name = "origin";
// The local store ref: commits whose root tree holds the single entry `.olvet`.
inline constexpr std::string_view store_ref = "refs/olvet/store";
// Origin's store tip as of the last sync fetch.
inline constexpr std::string_view sync_store_ref = "refs/olvet/remotes/sync/store";
// The remote-tracking store tip.
inline constexpr std::string_view remote_tracking_store_ref = "refs/olvet/remotes/origin/store";
// Makes a plain `git fetch` update the remote-tracking store tip and never the store ref.
inline constexpr std::string_view store_fetch_key = "remote.origin.fetch";
inline constexpr std::string_view store_fetch_refspec = "+refs/olvet/store:refs/olvet/remotes/origin/store";

// "refs/remotes/origin/{branch}".
std::string remote_tracking_branch_ref(std::string_view branch);

// ----- the outcome of a sync, commit or push ----------------------------------------

// A field of a store file that both sides changed differently: the file's path in a
// store commit and the field's key path ("named_plans.active_plan_id").
struct ConflictedField {
  std::string path;
  std::string field;
  friend bool operator==(const ConflictedField&, const ConflictedField&) = default;
};

// The paths joined by ", ", each followed by the fields of it that both sides changed:
// ".olvet/store.meta (both changed charter.audience)".
std::string conflict_list_text(const std::vector<std::string>& paths, const std::vector<ConflictedField>& fields);

struct StoreSyncOutcome {
  // The repository has no remote named "origin".
  struct NoRemote {
    friend bool operator==(const NoRemote&, const NoRemote&) = default;
  };
  // Nothing to pull or publish.
  struct UpToDate {
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
  };
  // The atomic push succeeded.
  struct Pushed {
    friend bool operator==(const Pushed&, const Pushed&) = default;
  };
  // The push continues on a background thread.
  struct Queued {
    friend bool operator==(const Queued&, const Queued&) = default;
  };
  // The local store ref was moved to origin's tip.
  struct Pulled {
    friend bool operator==(const Pulled&, const Pulled&) = default;
  };
  // Publishing could not complete now; the message says why.
  struct Deferred {
    std::string message;
    friend bool operator==(const Deferred&, const Deferred&) = default;
  };
  // The tips diverged and a three-way merge left same-record conflicts.
  struct Conflict {
    std::vector<std::string> paths;
    std::vector<ConflictedField> fields = {};  // of the paths that were compared field by field
    friend bool operator==(const Conflict&, const Conflict&) = default;
  };

  std::variant<NoRemote, UpToDate, Pushed, Queued, Pulled, Deferred, Conflict> value;

  friend bool operator==(const StoreSyncOutcome&, const StoreSyncOutcome&) = default;
};

// The diagnostic form: the variant's name, with its payload in parentheses for
// `Deferred` (the message) and `Conflict` (the paths joined by ", ").
std::string store_sync_outcome_text(const StoreSyncOutcome& outcome);
// The quoted form that repair reports show: the name, then for `Deferred` its message in
// double quotes and for `Conflict` its paths, each in double quotes, joined by ", " in
// square brackets, all in parentheses; `"` and `\` inside a quoted text get a backslash.
std::string store_sync_outcome_quoted_text(const StoreSyncOutcome& outcome);
// The word of the outcome's kind, as tool results report it: "no_remote", "up_to_date",
// "pushed", "queued", "pulled", "deferred" or "conflict".
std::string_view store_sync_outcome_word(const StoreSyncOutcome& outcome);

// ----- settings, read from the environment at every call ----------------------------

inline constexpr std::string_view store_push_timeout_variable = "OLVET_STORE_PUSH_TIMEOUT_MS";
inline constexpr std::string_view remote_repo_timeout_variable = "OLVET_GIT_NETWORK_TIMEOUT_MS";
inline constexpr std::string_view store_sync_retries_variable = "OLVET_STORE_SYNC_RETRIES";
inline constexpr std::string_view store_sync_backoff_variable = "OLVET_STORE_SYNC_BACKOFF_MS";

// The limit of every push of the store ref: a non-zero setting, else 2 s.
std::chrono::milliseconds store_push_timeout();
// The limit of fetches, clones and remote listings: a non-zero setting, else 30 s.
std::chrono::milliseconds remote_repo_timeout();
// Fetch and push attempts: a non-zero 32-bit setting, else 3.
std::uint32_t store_sync_retry_attempts();
// The delay after attempt `attempt` (counted from 1; 0 counts as 1): the base (a
// non-zero setting, else 200 ms) doubled per attempt up to 32 times, at most 5000 ms.
std::chrono::milliseconds store_sync_retry_backoff(std::uint32_t attempt);

// ----- small helpers ----------------------------------------------------------------

// `git rev-parse --verify --quiet revision`: the trimmed id, nothing when git fails or
// prints nothing, or "Failed to {action}: {system error}" when git cannot run.
base::Result<std::optional<std::string>> read_optional_rev(const std::filesystem::path& root,
                                                           std::string_view revision, std::string_view action);
base::Result<std::optional<std::string>> read_optional_rev(git_repository& repo, std::string_view revision,
                                                           std::string_view action);

// <root>/.olvet/cache/store-base: the commit of the store ref that the working
// `.olvet/` was last made from or committed as.
std::filesystem::path store_base_path(const std::filesystem::path& root);
// The trimmed text of the store base file; nothing when it is absent, unreadable or blank.
std::optional<std::string> read_store_base(const std::filesystem::path& root);
// The store base when it names a commit of the repository; a file holding anything
// else, or a commit that is gone, counts as none.
std::optional<std::string> usable_store_base(const std::filesystem::path& root);
// The same in the repository of `root` already open.
std::optional<std::string> usable_store_base(git_repository& repo, const std::filesystem::path& root);
// Writes the id in place (no line end), creating the directory, unless the file
// already holds exactly that id. Failures are ignored.
void stamp_store_base(const std::filesystem::path& root, std::string_view id);

// Points "refs/olvet/backup/{label}-{n}" at the tip; the ref's name.
base::Result<std::string> backup_store_tip(const std::filesystem::path& root, std::string_view label,
                                           std::string_view tip, std::uint64_t n);

// The committer time (seconds since the epoch) of the last commit reachable from
// the tip that touched the path; 0 when that cannot be told.
std::int64_t last_change_time(const std::filesystem::path& root, std::string_view tip, std::string_view path);

// Makes origin's fetch refspecs hold the store refspec once and nothing else under
// "refs/olvet/". Failures are ignored.
void ensure_store_fetch_refspec(const std::filesystem::path& root);
// The same, its first reading from the repository of `root` already open.
void ensure_store_fetch_refspec(git_repository& repo, const std::filesystem::path& root);

// ----- the snapshot of `.olvet/` -----------------------------------------------------

// Whether a working entry of `.olvet/` stays out of store commits, by its name and
// its depth below `.olvet/` (1 for the entries of `.olvet/` itself): "cache",
// "target" and "worktrees" at depth 1; at every depth the machine-local files (names
// ending in ".local.toml", ".local.jsonl", ".bak" or ".lock") and the temporary files
// that an interrupted store write leaves ("ISS-7.rec.tmp.4711", ".name.tmp.4711.3").
// A depth-1 folder holding a file CACHEDIR.TAG is excluded as well (by the snapshot).
bool is_excluded_store_name(std::string_view name, std::size_t depth);

// What a snapshot is for. A comparison takes the working `.olvet/` as it is: a link
// is written as a link and a pipe or device is left out. A commit refuses what would
// publish records that are not there: `.olvet` itself, `store.meta`, `records` or
// anything below it being a link, a pipe or a device (left out, it would be published
// as a deletion; as a link, every peer would lose the records).
enum class SnapshotUse { Compare, Commit };

// Writes the working `.olvet/` of the root into the repository's object database
// and gives the id of a root tree with the one entry ".olvet" (the empty tree when
// nothing is left to snapshot). Touches neither the index nor the working tree.
// Callers hold the store's snapshot lock around it, so that it never sees half of
// another process's save.
// The records are taken from the tree of the store base with only the record files that
// saves noted replaced (no other record is read or hashed), while their folders are as
// the last writer sealed them; otherwise every file is examined, and `walked`, when
// given, says so.
// `every_file` examines every file whatever was noted.
base::Result<std::string> snapshot_store_tree(git_repository& repo, const std::filesystem::path& root,
                                              SnapshotUse use = SnapshotUse::Compare, bool* walked = nullptr,
                                              bool every_file = false);

// The tree of one directory below `base` (the `.olvet` directory); nothing when the
// directory holds nothing to snapshot.
// With a stat cache, a regular file it may trust is not read again.
base::Result<std::optional<git_library::ObjectId>> write_store_subtree(
    git_repository& repo, const std::filesystem::path& dir, const std::filesystem::path& base,
    SnapshotUse use = SnapshotUse::Compare, store_stat_cache::StatCache* cache = nullptr);

// The object id of `path` in `commit` (an id or a revision); nothing when git finds
// none, or "Failed to resolve store blob {commit}:{path}: {system error}".
base::Result<std::optional<std::string>> blob_at(const std::filesystem::path& root, std::string_view commit,
                                                 std::string_view path);

// Who owns an issue as one store commit records it.
struct IssueOwnership {
  std::optional<std::string> owner_id;
  std::uint64_t ownership_epoch = 0;
  friend bool operator==(const IssueOwnership&, const IssueOwnership&) = default;
};

// The ownership that the issue record at `path` (".olvet/records/issues/...") holds in
// `commit`; nothing when the commit has no such record, a failure when it cannot be read.
base::Result<std::optional<IssueOwnership>> issue_ownership_at(const std::filesystem::path& root,
                                                               std::string_view commit, std::string_view path);
// The path inside a store commit of the record of issue `id`.
std::string issue_record_path(std::string_view id);

// ----- the three-way merge of two store tips ----------------------------------------

struct StoreTreeMerge {
  struct Clean {
    std::string tree;
    friend bool operator==(const Clean&, const Clean&) = default;
  };
  // Conflicting record paths, relative to the repository root; of the files that join
  // field by field, the fields that both sides changed.
  struct Conflict {
    std::vector<std::string> paths;
    std::vector<ConflictedField> fields = {};
    friend bool operator==(const Conflict&, const Conflict&) = default;
  };

  std::variant<Clean, Conflict> value;

  friend bool operator==(const StoreTreeMerge&, const StoreTreeMerge&) = default;
};

// How each conflicting record is resolved.
enum class StoreConflictSide {
  KeepMine = 0,    // the local tip's version
  TakeRemote = 1,  // origin's version
  Newest = 2,      // the version whose last change is newer; mine at equal times
};

// "keep-mine", "take-remote" or "newest".
std::string_view store_conflict_side_word(StoreConflictSide side);

struct ResolvedConflict {
  std::string path;
  std::string kept;  // "mine" or "remote"
  // The side asked for was overruled: the other side holds the issue at a later ownership epoch.
  bool fenced = false;
  // The fields both sides changed, taken from the kept side while everything else of
  // both joined; empty when the whole record is the kept side's.
  std::vector<std::string> fields = {};
  friend bool operator==(const ResolvedConflict&, const ResolvedConflict&) = default;
};

struct ResolvedStoreTree {
  std::string tree;
  std::vector<ResolvedConflict> resolved;
  friend bool operator==(const ResolvedStoreTree&, const ResolvedStoreTree&) = default;
};

// Whether two commits have a common ancestor; a failure when git cannot read them.
base::Result<bool> share_history(const std::filesystem::path& root, std::string_view a, std::string_view b);

// That this clone's store and origin's were started apart and how to join them, without
// a final full stop: the one text of every refusal that meets two such stores.
std::string started_apart_text();

// The paths that two store commits which share no history both hold differently.
base::Result<std::vector<std::string>> started_apart_conflicts(const std::filesystem::path& root,
                                                               std::string_view ours, std::string_view theirs);
// The tree joining two store commits that share no history: every path of either, for a
// path both hold differently the side's version (never an earlier ownership epoch's), and
// `store_meta_blob` as store.meta. Writes no ref.
base::Result<ResolvedStoreTree> join_started_apart_trees(const std::filesystem::path& root, std::string_view ours,
                                                         std::string_view theirs, StoreConflictSide side,
                                                         const std::string& store_meta_blob);

// Merges the trees of two store commits through `git merge-tree --write-tree`, or,
// on a git without it, through a temporary index; a store file that both changed
// joins field by field and conflicts only where both changed one field. Writes no ref.
// Commits that share no history are refused with `started_apart_text`.
base::Result<StoreTreeMerge> compute_store_tree_merge(const std::filesystem::path& root, std::string_view ours,
                                                      std::string_view theirs);

// The merged tree of ours (the local tip) and theirs (origin's). A conflicting store
// file changed on both sides joins field by field, the fields both changed taken from
// the chosen side; any other conflicting path is taken from the chosen side (mode
// 100644) or left out when that side deleted it. Writes no ref.
base::Result<ResolvedStoreTree> merge_store_tree_resolving(const std::filesystem::path& root, std::string_view ours,
                                                           std::string_view theirs, StoreConflictSide side);

// ----- the store commit ---------------------------------------------------------------

inline constexpr std::string_view behind_remote_refusal =
    "Refusing to snapshot: the local {} is behind the last-fetched remote tip, so this store is missing records that "
    "exist on the remote and snapshotting it would record them as deletions. Reload the store (it fast-forwards from "
    "the remote) before mutating.";
// The refusal of a commit over a remote tip that shares no history with the local one.
std::string unrelated_refusal_text();

// Snapshots the working `.olvet/` of the repository holding the path (its main
// worktree) into a commit on refs/olvet/store whose parent is the current tip, stamps
// the store base and pushes: on a detached thread (`Queued`) when `background`, else
// here. All of it but the push runs under the store's snapshot lock, so that no save
// and no other commit of this clone comes between. A working store that the ref moved
// past first takes the ref's changes (keeping its own); when origin's tip as last
// fetched holds commits the local tip lacks, the local tip is merged with it ("chore(
// olvet): merge store ref (GIT-11)", local first) and the working store takes the
// merge, or, when a record changed on both sides, `Conflict` names the records and
// leaves the ref on the local commit. Nothing to commit and nothing unpublished, or no
// store to commit, is `UpToDate`; a first commit over a fetched remote tip, and tips
// that share no history, are refused.
base::Result<StoreSyncOutcome> commit_store_mutation_inner_with_timeout(const std::filesystem::path& path,
                                                                        std::string_view message, bool background,
                                                                        std::chrono::milliseconds push_limit);

// The working `.olvet/` as a commit on `parent` (each blob confirmed in the object
// database), refused when a record file of the parent is missing and no save removed it;
// moves no ref. The caller holds the store's snapshot lock.
base::Result<git_library::ObjectId> commit_working_store(git_repository& repo, const std::filesystem::path& root,
                                                        const git_library::ObjectId& parent, std::string_view message);

// The commit of `commit_store_mutation_inner_with_timeout` without its push: `Queued` when
// there is something to publish (a new commit, or one left unpublished before).
base::Result<StoreSyncOutcome> commit_store_locally(const std::filesystem::path& path, std::string_view message);

// Runs the job on a detached thread counted with the background pushes, so that
// `wait_for_background_pushes` waits for it too; false when no thread could start.
bool run_in_background(std::function<void()> job);

// Waits until every push that a commit of this process started in the background has
// ended, or the limit has passed; true when none is left. A process that returns from
// main while one runs would destroy what it still uses.
bool wait_for_background_pushes(std::chrono::milliseconds limit);

// The store commit with a synchronous push bounded by `store_push_timeout`; every
// outcome, `Deferred` included, is success, except `Conflict`: a failure of kind
// `conflict` naming the records and `olvet resolve-store`.
base::Status commit_store_mutation(const std::filesystem::path& path, std::string_view message);

// The failure of a change committed here that cannot be merged with origin's: of kind
// `conflict`, naming the records and `olvet resolve-store`.
base::Error not_merged(const StoreSyncOutcome::Conflict& conflict);

// Whether a push was turned down because origin's store ref moved on since the last fetch.
bool rejected_by_moved_origin(const StoreSyncOutcome& outcome);

// The store commit of a command that changed the store: the commit with a
// synchronous push, and when origin turned the push down because it moved on since
// the last fetch, a fetch of origin's store ref and the commit again (which merges
// and pushes), while attempts (`store_sync_retry_attempts`) and the push time limit
// last. Also makes a plain `git fetch` keep the remote-tracking store tip current.
// The outcome is the last commit's: `Deferred` when the change is committed here but
// not published, `Conflict` when it cannot be merged with origin's.
base::Result<StoreSyncOutcome> publish_store_mutation(const std::filesystem::path& path, std::string_view message);

// What the command opened already, handed to its store commit instead of opened again:
// the open repository of its canonical root, and the issue index it read (none: not
// read), used when it still stands for the store base the commit finds.
struct OpenedForCommit {
  git_repository* repo = nullptr;
  std::filesystem::path root;
  std::shared_ptr<const project_store::store_index::IssueIndex> index;
};
base::Result<StoreSyncOutcome> publish_store_mutation(const std::filesystem::path& path, std::string_view message,
                                                      const OpenedForCommit* opened);

// The working `.olvet/` of the main repository root committed on top of the local store
// tip, the ref left where it is; refused, like the store commit, when record files
// vanished that no command removed. Under the snapshot lock. The commit's id.
base::Result<std::string> commit_working_store_aside(const std::filesystem::path& root, std::string_view message);

// After a store owner's mutation committed with a synchronous push: fails with
// "ownership mutation produced no store commit" when refs/olvet/store does not exist.
base::Status confirm_ownership_authority_impl(const std::filesystem::path& root);

// ----- conflict listing and resolution ------------------------------------------------

struct StoreResolveReport {
  StoreSyncOutcome outcome;
  std::vector<ResolvedConflict> resolved;  // in path order; empty unless the tips diverged
  std::vector<std::string> backups;        // the two backup refs; empty unless the tips diverged
  friend bool operator==(const StoreResolveReport&, const StoreResolveReport&) = default;
};

// The same-record conflicts between the local tip and origin's, fetched now; empty
// when there is nothing to resolve or origin cannot be reached. `fields`, when given,
// receives the fields both sides changed. For tips started apart, the paths both hold
// differently.
base::Result<std::vector<std::string>> store_conflict_paths(const std::filesystem::path& root,
                                                            std::vector<ConflictedField>* fields = nullptr);

// Brings the local store ref together with origin's: pulls or pushes when one is
// ahead; when they diverged, backs up both tips, commits a merge keeping the chosen
// side of every conflicting record (local tip first, origin's second), pushes it and
// brings `.olvet/` up to it.
base::Result<StoreResolveReport> resolve_store_conflict(const std::filesystem::path& root, StoreConflictSide side);

}  // namespace olvet::model::git_remote::store

namespace base::enum_words {

template <>
struct EnumWords<olvet::model::git_remote::store::StoreConflictSide> {
  static constexpr std::string_view name = "StoreConflictSide";
  static constexpr std::array<std::string_view, 3> words = {"keep-mine", "take-remote", "newest"};
};

}  // namespace base::enum_words
