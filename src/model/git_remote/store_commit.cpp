// The store commit and the resolution of diverged store tips.

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <set>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/src/quoted.hpp"
#include "base/src/work_count.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/store_ids.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/project_store/store_changes.hpp"
#include "src/model/project_store/store_index.hpp"
#include "src/model/publish_state.hpp"

namespace olvet::model::git_remote::store {

namespace fs = std::filesystem;
using store_children::run_direct;
using store_children::text_of;
using store_drift::RemoteStoreRelation;

namespace {

// Serves both for a store that needs no push and for a place with nothing to commit: no
// repository, or no `.olvet/` directory.
StoreSyncOutcome up_to_date() { return StoreSyncOutcome{StoreSyncOutcome::UpToDate{}}; }

// The text is a format string known only at run time, and `store_ref` is its single argument. A
// text with more placeholders than that makes fmt throw.
base::Error refusal(std::string_view text) { return base::error(fmt::format(fmt::runtime(text), store_ref)); }

// For the ways out of `resolve_store_conflict` that happen before a backup is made or a record is
// decided, so both lists stay empty.
StoreResolveReport report_of(StoreSyncOutcome outcome) { return StoreResolveReport{std::move(outcome), {}, {}}; }

// Clamped at zero before the cast: a clock set before 1970 gives a negative count, which would
// wrap to a huge unsigned number.
std::uint64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count()));
}

}  // namespace

namespace {

// Never destroyed: a push may still end while the process exits.
base::work_count::WorkCount& background_pushes() {
  static auto* pushes = new base::work_count::WorkCount;
  return *pushes;
}

}  // namespace

// Waits on the count that `run_in_background` raises and lowers. Pushes run by the caller's own
// thread are not in it.
bool wait_for_background_pushes(std::chrono::milliseconds limit) {
  return base::work_count::wait_until_none(background_pushes(), limit);
}

namespace {

// What the commit did to the local store ref, under the snapshot lock.
struct LocalCommit {
  bool moved = false;         // a commit, merge or fast-forward moved refs/olvet/store
  // When no tip of origin has been fetched there is nothing to compare with, and this simply
  // equals `moved`.
  bool unpublished = false;   // the local tip is not origin's as last fetched
  // Set does not mean that nothing was committed: the clone's own commit lands before the join, so
  // `moved` can be true beside it.
  std::optional<std::vector<std::string>> conflicts;  // records changed here and on origin
  std::vector<ConflictedField> conflicted_fields;     // of those, the fields both changed
};

// Brings the local tip together with origin's tip as last fetched: a fast-forward
// when nothing of ours is missing there, else the three-way merge of the two (local
// first), whose result the working store takes. A record changed on both sides
// leaves every ref as it was.
base::Status join_remote_tip(git_repository& repo, const fs::path& root, std::string& local,
                             const std::string& remote, LocalCommit& done) {
  // Origin's tip is already part of ours, so there is nothing to take in. If the two differ, ours
  // is ahead and only a push is left.
  if (local == remote || runtime::is_ancestor(repo, remote, local)) return base::ok();
  // Stays origin's tip when ours is its ancestor, which is the fast-forward. Example: local A,
  // remote A-B gives `next` = B with no new commit. With local A-C and remote A-B it becomes a
  // merge commit of C and B.
  std::string next = remote;
  if (!runtime::is_ancestor(repo, local, remote)) {
    auto merge = compute_store_tree_merge(root, local, remote);
    if (!merge.ok()) return merge.error();
    // A conflict is returned as success with the paths in `done`, not as an error: the local
    // commit stands, and `commit_in` turns the paths into a `Conflict` outcome.
    if (auto* conflict = std::get_if<StoreTreeMerge::Conflict>(&merge->value)) {
      done.conflicts = std::move(conflict->paths);
      done.conflicted_fields = std::move(conflict->fields);
      return base::ok();
    }
    const std::string& tree = std::get<StoreTreeMerge::Clean>(merge->value).tree;
    if (tree.empty()) return base::error("store merge produced no tree");
    // Both tips become parents, so each is an ancestor of the result. That is what lets the later
    // push be a fast-forward for origin and makes the next join see that origin's tip is already
    // contained.
    auto commit = run_direct(runtime::store_git(
        root, {"commit-tree", tree, "-p", local, "-p", remote, "-m", std::string(store_sync::merge_commit_message)}));
    if (!commit.ok()) return base::reworded(commit.error(), fmt::format("Failed to commit merged store tree: {}", commit.message()));
    if (!commit->success()) {
      return base::error(fmt::format("git commit-tree for store merge failed: {}", text_of(commit->err)));
    }
    next = text_of(commit->out);
  }
  // The ref moves only if it still holds `local`, so a commit another process put there is not
  // overwritten. It has to move before the working store is refreshed, because the refresh reads
  // from the ref.
  if (auto moved = runtime::update_store_ref(root, next, local); !moved.ok()) return moved;
  if (auto checked_out = store_drift::materialize_store_from_ref_locked(root); !checked_out.ok()) return checked_out;
  // Handed back to `commit_locked`, which compares it with origin's tip. After a fast-forward the
  // two are equal and nothing is left to push; after a merge they differ.
  local = next;
  done.moved = true;
  return base::ok();
}

constexpr std::string_view kRecordsPrefix = ".olvet/records/";

// The record files of the parent commit that the new tree lacks and that no save of
// any command removed on purpose.
base::Result<std::vector<std::string>> unasked_removals(git_repository& repo, const fs::path& root,
                                                        const git_library::ObjectId& parent,
                                                        const git_library::ObjectId& tree) {
  // Compares two file lists by path only, so a record whose content changed is not reported. The
  // reverse case, a file that is new in the tree, is of no interest here.
  auto before = git_library::tree_files(repo, parent, "read store commit");
  if (!before.ok()) return before.error();
  auto after = git_library::tree_files(repo, tree, "read store tree");
  if (!after.ok()) return after.error();
  std::set<std::string> kept;
  for (const auto& file : *after) kept.insert(file.path);
  std::set<std::string> asked;
  for (const std::string& path : project_store::store_changes::read_changes(root / ".olvet", "").paths) {
    // Noted paths are relative to `.olvet/` while tree paths are relative to the repository root.
    // Without the prefix no removal would match, and every deliberate one would be refused.
    asked.insert(".olvet/" + path);
  }
  std::vector<std::string> vanished;
  for (const auto& file : *before) {
    // Example: the parent holds records a, b and c, the new tree holds a, and a command noted b.
    // Then b was asked for and only c is reported. Files outside the records folder may disappear
    // without a refusal.
    if (file.path.starts_with(kRecordsPrefix) && kept.count(file.path) == 0U && asked.count(file.path) == 0U) {
      vanished.push_back(file.path);
    }
  }
  return vanished;
}

// Names at most eight files. With 10 missing, the message lists eight "and 2 more" and the restore
// command takes the whole records folder; with 3, it lists them and the command names the same
// three.
base::Error vanished_records_refusal(const fs::path& root, const std::vector<std::string>& vanished) {
  constexpr std::size_t kNamed = 8;
  // The minimum keeps the end iterator inside the vector when fewer than eight files are missing.
  std::vector<std::string> named(vanished.begin(), vanished.begin() + std::min(vanished.size(), kNamed));
  std::string list = fmt::format("{}", fmt::join(named, ", "));
  if (vanished.size() > kNamed) list += fmt::format(" and {} more", vanished.size() - kNamed);
  // A few files are restored by name; many, as the whole folder.
  const std::string paths = vanished.size() > kNamed ? std::string(".olvet/records") : fmt::format("{}", fmt::join(vanished, " "));
  return base::error(fmt::format(
      "Refusing to commit the store: {} record file(s) on {} are missing from the working .olvet/ and no command "
      "removed them: {}. Nothing was committed or pushed. Restore them from the ref with `git -C {} restore "
      "--source={} --worktree -- {}`; the next olvet change then commits with them.",
      vanished.size(), store_ref, list, base::quoted::shell_single_quoted(root.string()), store_ref, paths));
}

}  // namespace

// Writes a commit object on top of `parent` but moves no ref, so the caller decides what becomes
// of the id. `commit_aside_locked` calls it with the snapshot lock held, which keeps saves from
// changing the store between the snapshot and the check.
base::Result<git_library::ObjectId> commit_working_store(git_repository& repo, const fs::path& root,
                                                        const git_library::ObjectId& parent, std::string_view message) {
  auto snapshot = snapshot_store_tree(repo, root, SnapshotUse::Commit);
  if (!snapshot.ok()) return snapshot.error();
  const auto tree = git_library::parse_object_id(*snapshot);
  if (!tree) return base::error(fmt::format("Failed to write store tree through libgit2: {} is no object id", *snapshot));
  // Checked before the commit is written, so a refusal leaves no commit behind.
  auto vanished = unasked_removals(repo, root, parent, *tree);
  if (!vanished.ok()) return vanished.error();
  if (!vanished->empty()) return vanished_records_refusal(root, *vanished);
  return git_library::write_commit(repo, *tree, {parent}, message, "commit store mutation");
}

namespace {

// Snapshot, commit and join with origin's last fetched tip, all while no save and no
// other commit of this clone can run.
base::Result<LocalCommit> commit_locked(git_repository& repo, const fs::path& root, std::string_view message,
                                        const project_store::store_index::IssueIndex* read_before) {
  LocalCommit done;
  // Kept as a function because the ref is read again after catching up. An empty result means the
  // ref does not exist yet, and the commit will have no parent.
  auto read_parent = [&] { return git_library::read_direct_ref(repo, store_ref, fmt::format("read {}", store_ref)); };
  auto parent = read_parent();
  if (!parent.ok()) return parent.error();
  if (*parent) {
    const std::string parent_hex = (*parent)->hex();
    bool behind = false;
    // With a known base no tree has to be compared. Base A and ref A-B means the store was made
    // from A and is behind; base B with ref B is in step. A base that is no ancestor of the ref
    // does not count as behind.
    if (const auto base = usable_store_base(repo, root)) {
      behind = *base != parent_hex && runtime::is_ancestor(repo, *base, parent_hex);
    } else {
      // Without a usable base the content has to tell. A snapshot equal to the tip's tree is in
      // step; otherwise `behind` is whatever the search of the ref's ancestry answers for this
      // snapshot.
      auto parent_tree = git_library::commit_tree_id(repo, **parent, "read store commit");
      if (!parent_tree.ok()) return parent_tree.error();
      auto snapshot = snapshot_store_tree(repo, root, SnapshotUse::Commit);
      if (!snapshot.ok()) return snapshot.error();
      if (parent_tree->hex() != *snapshot) {
        auto seen = store_drift::working_tree_in_ref_ancestry(root, *snapshot);
        if (!seen.ok()) return seen.error();
        behind = *seen;
      }
    }
    // Committing an old working store on the newer tip would record everything that arrived since
    // as undone.
    if (behind) {
      // The ref moved on since `.olvet/` was made from it (a sync of another process):
      // the working store takes what changed there, or its own changes become a commit
      // the ref holds (when both changed a record), first.
      if (auto caught_up = store_drift::materialize_store_from_ref_locked(root); !caught_up.ok()) {
        return caught_up.error();
      }
      // Catching up can put a commit on the ref. The old parent would then fail the
      // compare-and-set below and leave the newer commit out of the history.
      parent = read_parent();
      if (!parent.ok()) return parent.error();
    }
  }
  // Set by the snapshot when the tree was not made from the noted changes. It turns on the check
  // for vanished records and turns off the index update, which depends on those notes.
  bool walked = false;
  auto snapshot = snapshot_store_tree(repo, root, SnapshotUse::Commit, &walked);
  if (!snapshot.ok()) return snapshot.error();
  bool nothing_new = false;
  if (*parent) {
    auto parent_tree = git_library::commit_tree_id(repo, **parent, "read store commit");
    if (!parent_tree.ok()) return parent_tree.error();
    // Equal tree ids mean equal content, so no empty commit is made. The function still goes on,
    // because an earlier commit may be unpublished or origin's tip may need joining. Without a
    // parent this stays false and the first snapshot is committed.
    nothing_new = parent_tree->hex() == *snapshot;
  }
  const auto tree = git_library::parse_object_id(*snapshot);
  if (!tree) return base::error(fmt::format("Failed to write store tree through libgit2: {} is no object id", *snapshot));
  const fs::path store_dir = root / ".olvet";
  // A tree made from the noted changes loses no record nobody removed.
  if (*parent && !nothing_new && walked) {
    auto vanished = unasked_removals(repo, root, **parent, *tree);
    if (!vanished.ok()) return vanished.error();
    if (!vanished->empty()) return vanished_records_refusal(root, *vanished);
  }

  // Looked at before anything is written, so that a store which cannot be joined is refused while
  // the ref is still where it was.
  auto observed = store_drift::remote_store_drift_observed(repo);
  if (!observed.ok()) return observed.error();
  // A store that never had origin's store under it cannot be merged with it.
  if (!*parent && observed->remote) return refusal(behind_remote_refusal);
  if (observed->relation == RemoteStoreRelation::Diverged) {
    // Only a definite answer that the histories share nothing refuses the commit. A failed check
    // does not stop it here.
    auto shared = share_history(root, (*parent)->hex(), *observed->remote);
    if (shared.ok() && !*shared) return base::error(unrelated_refusal_text());
  }

  // The issue index, brought to the base with the noted records laid over it, to be
  // written for the new commit; only where one is kept already and the tree was made
  // from the noted changes.
  std::optional<project_store::store_index::IssueIndex> index;
  if (!walked && !nothing_new && project_store::store_index::kept(store_dir)) {
    if (const auto base = read_store_base(root)) {
      // Has to be read while the old base and its notes still exist: `forget_changes` below drops
      // them once the commit is on the ref.
      const auto noted = project_store::store_changes::read_changes(store_dir, *base);
      if (noted.sealed) {
        auto opened = project_store::store_index::open_index(repo, store_dir, *base, noted.paths, read_before);
        // The index is optional. If it cannot be opened, the commit goes ahead and no index is
        // written for it.
        if (opened.ok()) index = std::move(opened).value();
      }
    }
  }

  std::string local = *parent ? (*parent)->hex() : std::string();
  if (!nothing_new) {
    // Stays empty for the first store commit, which becomes a root commit.
    std::vector<git_library::ObjectId> parents;
    if (*parent) parents.push_back(**parent);
    auto commit = git_library::write_commit(repo, *tree, parents, message, "commit store mutation");
    if (!commit.ok()) return commit.error();
    // Expects the ref to hold the parent read earlier. If another process moved it meanwhile, this
    // fails with the conflict kind, on which `commit_in` starts the whole sequence over.
    if (auto moved = git_library::move_ref(repo, store_ref, *commit, *parent, message, "commit store mutation");
        !moved.ok()) {
      return moved.error();
    }
    local = commit->hex();
    done.moved = true;
  }
  // The working store is the tip now: every change noted so far is on the ref (or never was there).
  if (!local.empty()) {
    // Safe to stamp only after the ref has moved. Forgetting the notes before that would lose the
    // record of what changed, deliberate removals included, if the move then failed.
    stamp_store_base(root, local);
    project_store::store_changes::forget_changes(store_dir, local);
    // Written under the id of this commit, before the join can move the tip on to a merge or to
    // origin's commit.
    if (index && done.moved) project_store::store_index::commit_index(repo, store_dir, *index, local);
  }
  if (observed->remote) {
    if (auto joined = join_remote_tip(repo, root, local, *observed->remote, done); !joined.ok()) return joined.error();
    // True also after a conflict, since the local tip is then still not origin's.
    done.unpublished = local != *observed->remote;
  } else {
    done.unpublished = done.moved;
  }
  return done;
}

// The snapshot of `commit_working_store_aside`, under the snapshot lock.
base::Result<std::string> commit_aside_locked(git_repository& repo, const fs::path& root, std::string_view message) {
  auto parent = git_library::read_direct_ref(repo, store_ref, fmt::format("read {}", store_ref));
  if (!parent.ok()) return parent.error();
  // With a parent, the check for vanished records applies through `commit_working_store`. Without
  // one there is no earlier tree to lose records from, so the snapshot is written directly as a
  // root commit.
  if (*parent) {
    auto commit = commit_working_store(repo, root, **parent, message);
    if (!commit.ok()) return commit.error();
    return commit->hex();
  }
  auto snapshot = snapshot_store_tree(repo, root, SnapshotUse::Commit);
  if (!snapshot.ok()) return snapshot.error();
  const auto tree = git_library::parse_object_id(*snapshot);
  if (!tree) return base::error(fmt::format("Failed to write store tree through libgit2: {} is no object id", *snapshot));
  auto commit = git_library::write_commit(repo, *tree, {}, message, "commit store mutation");
  if (!commit.ok()) return commit.error();
  return commit->hex();
}

}  // namespace

// Decides from the text of a deferred push whether fetching and committing again could help.
// Outcomes of another kind are false.
bool rejected_by_moved_origin(const StoreSyncOutcome& outcome) {
  const auto* deferred = std::get_if<StoreSyncOutcome::Deferred>(&outcome.value);
  if (deferred == nullptr) return false;
  const std::string& m = deferred->message;
  // Tested first because such a message may also carry git's own "[rejected]" line, which would
  // otherwise match below and start retries.
  if (m.starts_with("coordination remote rejected the atomic push")) return false;
  // A push that raced another one at origin fails to lock the ref there.
  for (std::string_view sign : {"[rejected]", "non-fast-forward", "fetch first", "cannot lock ref",
                                "atomic transaction failed"}) {
    // A match anywhere in the message is enough: "! [rejected] x (fetch first)" is true, while a
    // text about a failed connection holding none of the signs is false.
    if (m.find(sign) != std::string::npos) return true;
  }
  return false;
}

// True says only that the thread started, nothing about how the job ended. The job must not throw:
// an exception leaving a thread ends the process.
bool run_in_background(std::function<void()> job) {
  try {
    // Counted before the thread exists. If the thread did this itself, a waiter could see zero
    // while a push was about to begin.
    base::work_count::started(background_pushes());
    std::thread([job = std::move(job)] {
      job();
      base::work_count::ended(background_pushes());
    }).detach();
  } catch (const std::system_error&) {
    // Takes back the count raised above. Otherwise a push that never ran would hold up every later
    // wait until its limit.
    base::work_count::ended(background_pushes());
    return false;
  }
  return true;
}

namespace {

struct Committed {
  fs::path root;
  StoreSyncOutcome outcome;  // `Queued`: committed (or left unpublished before), to be pushed
};

// The commit in the repository of the canonical `root`, open; `read_before`: the issue
// index the command read, if any.
base::Result<Committed> commit_in(git_repository& repo, const fs::path& root, std::string_view message,
                                  const project_store::store_index::IssueIndex* read_before = nullptr) {
  std::error_code ec;
  // The overload with an error code does not throw, so an unreadable directory is treated like a
  // missing one.
  if (!fs::is_directory(root / ".olvet", ec)) return Committed{root, up_to_date()};

  // A move of the ref by a process that holds no snapshot lock (a background sync)
  // makes the compare-and-set fail: the commit then starts over from the new tip.
  base::Result<LocalCommit> done = base::error("no commit attempted");
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // The lock is taken anew for each attempt, and `commit_locked` reads the ref again inside it.
    // Success or an error of another kind ends the loop; a third conflict is returned as the
    // error.
    done = project_store::io::with_store_snapshot_lock(
        root / ".olvet", [&]() -> base::Result<LocalCommit> { return commit_locked(repo, root, message, read_before); });
    if (!done.failed_with(base::ErrorKind::conflict)) break;
  }
  if (!done.ok()) return done.error();
  // Tested before `moved`, because a commit that landed but could not be joined must be reported
  // as a conflict and not queued for a push.
  if (done->conflicts) {
    return Committed{root, StoreSyncOutcome{StoreSyncOutcome::Conflict{std::move(*done->conflicts),
                                                                        std::move(done->conflicted_fields)}}};
  }
  // An earlier commit whose push failed has `moved` false and `unpublished` true. It passes this
  // line and is queued, so a command that changes nothing still retries the push.
  if (!done->moved && !done->unpublished) return Committed{root, up_to_date()};
  if (!claims_worktree::has_coordination_remote(repo)) return Committed{root, StoreSyncOutcome{StoreSyncOutcome::NoRemote{}}};
  return Committed{root, StoreSyncOutcome{StoreSyncOutcome::Queued{}}};
}

// The canonical root of the repository holding `path`, and that repository open.
struct OpenedRoot {
  fs::path root;
  git_library::Repository repo;  // null when there is none
};

// Does not fail. With no repository around it the path comes back as given; with a repository that
// cannot be opened, the canonical root does. Both carry a null `repo`, which callers have to test.
OpenedRoot open_root_of(const fs::path& path) {
  auto found = runtime::find_repo_root(path);
  if (!found.ok()) return OpenedRoot{path, nullptr};
  const fs::path root = runtime::canonical_workspace_root(*found);
  auto repo = git_library::open_repository(root);
  if (!repo.ok()) return OpenedRoot{root, nullptr};
  return OpenedRoot{root, std::move(repo).value()};
}

base::Result<Committed> commit_here(const fs::path& path, std::string_view message) {
  OpenedRoot opened = open_root_of(path);
  if (!opened.repo) return Committed{opened.root, up_to_date()};
  return commit_in(*opened.repo, opened.root, message);
}

// The commit, then its push (in the background, or within `push_limit` here).
base::Result<StoreSyncOutcome> commit_and_push(base::Result<Committed> committed, bool background,
                                               std::chrono::milliseconds push_limit) {
  if (!committed.ok()) return committed.error();
  // Only `Queued` leads to a push. A conflict, a missing remote or an unchanged store is already
  // the final answer.
  if (!std::holds_alternative<StoreSyncOutcome::Queued>(committed->outcome.value)) return std::move(committed->outcome);
  const fs::path root = committed->root;
  if (background) {
    // The root and limit are captured by value because the thread can outlive this call. Its push
    // result is dropped, so the caller learns only that the push was started.
    if (!run_in_background([root, push_limit] { (void)store_sync::push_store_ref_with_timeout(root, push_limit); })) {
      // The commit stands; the next sync publishes it.
      return StoreSyncOutcome{StoreSyncOutcome::Deferred{"could not start the background push"}};
    }
    return StoreSyncOutcome{StoreSyncOutcome::Queued{}};
  }
  return store_sync::push_store_ref_with_timeout(root, push_limit);
}

}  // namespace

// Commits and joins with origin's last fetched tip, but does not push. `Queued` here tells the
// caller that a push is still owed.
base::Result<StoreSyncOutcome> commit_store_locally(const fs::path& path, std::string_view message) {
  auto committed = commit_here(path, message);
  if (!committed.ok()) return committed.error();
  return std::move(committed->outcome);
}

base::Result<StoreSyncOutcome> commit_store_mutation_inner_with_timeout(const fs::path& path, std::string_view message,
                                                                        bool background,
                                                                        std::chrono::milliseconds push_limit) {
  return commit_and_push(commit_here(path, message), background, push_limit);
}

// Pushes in the calling thread. A deferred push counts as success because the commit is on the
// local ref; of the outcomes, only a conflict becomes an error.
base::Status commit_store_mutation(const fs::path& path, std::string_view message) {
  auto outcome = commit_store_mutation_inner_with_timeout(path, message, false, store_push_timeout());
  if (!outcome.ok()) return outcome.error();
  // A commit that cannot be merged with origin's has not landed: saying nothing would let
  // the user believe the change is shared.
  if (const auto* conflict = std::get_if<StoreSyncOutcome::Conflict>(&outcome->value)) return not_merged(*conflict);
  return base::ok();
}

base::Error not_merged(const StoreSyncOutcome::Conflict& conflict) {
  return base::error(base::ErrorKind::conflict,
                     fmt::format("the change is not saved to origin: origin changed the same record(s) since "
                                 "({}), so this clone's store cannot be merged with it. This clone keeps its "
                                 "version on its refs/olvet/store; `olvet resolve-store` lists the records, and "
                                 "`olvet resolve-store keep-mine`, `take-remote` or `newest` chooses one.",
                                 conflict_list_text(conflict.paths, conflict.fields)));
}

base::Result<StoreSyncOutcome> publish_store_mutation(const fs::path& path, std::string_view message) {
  return publish_store_mutation(path, message, nullptr);
}

base::Result<StoreSyncOutcome> publish_store_mutation(const fs::path& path, std::string_view message,
                                                      const OpenedForCommit* handed) {
  auto found = runtime::find_repo_root(path);
  if (!found.ok()) return up_to_date();
  // Opened once for the settings and the commit (or as the command opened it); a commit
  // again after a fetch opens anew.
  const bool take_handed =
      handed != nullptr && handed->repo != nullptr && handed->root == runtime::canonical_workspace_root(*found);
  // The handed repository is used only if its root is the one found for `path`; otherwise the
  // commit would go into a different store. It stays owned by the caller, so `opened.repo` is left
  // null and the raw pointer below refers to whichever of the two applies.
  OpenedRoot opened = take_handed ? OpenedRoot{handed->root, nullptr} : open_root_of(path);
  git_repository* repo = take_handed ? handed->repo : opened.repo.get();
  const project_store::store_index::IssueIndex* read_before = take_handed ? handed->index.get() : nullptr;
  const fs::path root = opened.root;
  // Asked through the open repository when there is one, else by path.
  const bool shared = repo != nullptr ? claims_worktree::has_coordination_remote(*repo)
                                      : claims_worktree::has_coordination_remote(root);
  // A plain `git fetch` then keeps the remote-tracking store tip current.
  if (shared && repo != nullptr) {
    ensure_store_fetch_refspec(*repo, root);
  } else if (shared) {
    ensure_store_fetch_refspec(root);
  }
  // Serves twice: as the limit of each push and as the time after which no further round begins. A
  // round already begun gets the full limit for its own push.
  const auto limit = store_push_timeout();
  const auto started = std::chrono::steady_clock::now();
  auto outcome = repo != nullptr ? commit_and_push(commit_in(*repo, root, message, read_before), false, limit)
                                 : commit_store_mutation_inner_with_timeout(root, message, false, limit);
  // Origin moved on since the last fetch: fetch it and commit again, which merges.
  for (std::uint32_t round = 1; shared && outcome.ok() && rejected_by_moved_origin(*outcome) &&
                                round <= store_sync_retry_attempts() &&
                                std::chrono::steady_clock::now() - started < limit;
       ++round) {
    const auto fetched = store_sync::fetch_remote_store_ref(root);
    const auto* tip = std::get_if<store_sync::RemoteStoreFetch::Fetched>(&fetched.value);
    // Without a fresh tip another commit would meet the same rejection, so the loop ends and the
    // deferred outcome of the last push is returned.
    if (tip == nullptr) break;
    publish_state::record_store_fetch(root, tip->tip);
    // Goes by path, without the handed repository or the index the command read, since the fetch
    // and the first commit have moved things on since then.
    outcome = commit_store_mutation_inner_with_timeout(root, message, false, limit);
  }
  return outcome;
}

// Checks only that the store ref resolves to something. It does not look at what the commit holds
// or whether it was pushed.
base::Status confirm_ownership_authority_impl(const fs::path& root) {
  if (!integration::rev_parse(root, store_ref)) return base::error("ownership mutation produced no store commit");
  return base::ok();
}

// Gives the id of a commit of the working store that no ref points to. The lock covers reading the
// parent, the snapshot and the write, so all three belong to one state.
base::Result<std::string> commit_working_store_aside(const fs::path& root, std::string_view message) {
  auto repo = git_library::open_repository(root);
  if (!repo.ok()) return repo.error();
  return project_store::io::with_store_snapshot_lock(
      root / ".olvet", [&]() -> base::Result<std::string> { return commit_aside_locked(**repo, root, message); });
}

// An empty list has several meanings: no remote, a fetch that brought no tip, no local store, or
// tips that join without a conflict. `fields` may be null and is written only when the three-way
// merge finds a conflict; otherwise it keeps what it held.
base::Result<std::vector<std::string>> store_conflict_paths(const fs::path& root, std::vector<ConflictedField>* fields) {
  if (!claims_worktree::has_coordination_remote(root)) return std::vector<std::string>();
  const auto fetch = store_sync::fetch_remote_store_ref(root);
  const auto* fetched = std::get_if<store_sync::RemoteStoreFetch::Fetched>(&fetch.value);
  if (fetched == nullptr) return std::vector<std::string>();
  auto local = read_optional_rev(root, store_ref, "read store ref");
  if (!local.ok()) return local.error();
  if (!local->has_value()) return std::vector<std::string>();
  const std::string& l = **local;
  const std::string& r = fetched->tip;
  // If either tip contains the other, one side has only to move forward, so no record can
  // conflict.
  if (l == r || runtime::is_ancestor(root, l, r) || runtime::is_ancestor(root, r, l)) return std::vector<std::string>();
  auto shared = share_history(root, l, r);
  if (!shared.ok()) return shared.error();
  // Without a common commit there is no base for a three-way merge, so these stores are compared
  // separately.
  if (!*shared) return started_apart_conflicts(root, l, r);
  auto merge = compute_store_tree_merge(root, l, r);
  if (!merge.ok()) return merge.error();
  if (auto* conflict = std::get_if<StoreTreeMerge::Conflict>(&merge->value)) {
    if (fields != nullptr) *fields = std::move(conflict->fields);
    return std::move(conflict->paths);
  }
  return std::vector<std::string>();
}

// Fetches, then takes the least step that settles the tips: pull if ours is missing or behind,
// push if ours is ahead. Only diverged tips are merged with `side` deciding. That path backs up
// both tips before it moves the ref.
base::Result<StoreResolveReport> resolve_store_conflict(const fs::path& root, StoreConflictSide side) {
  if (!claims_worktree::has_coordination_remote(root)) return report_of(StoreSyncOutcome{StoreSyncOutcome::NoRemote{}});
  const auto fetch = store_sync::fetch_remote_store_ref(root);
  if (const auto* t = std::get_if<store_sync::RemoteStoreFetch::TimedOut>(&fetch.value)) {
    return report_of(StoreSyncOutcome{StoreSyncOutcome::Deferred{t->message}});
  }
  if (const auto* f = std::get_if<store_sync::RemoteStoreFetch::Failed>(&fetch.value)) {
    return report_of(StoreSyncOutcome{StoreSyncOutcome::Deferred{f->message}});
  }
  if (std::holds_alternative<store_sync::RemoteStoreFetch::RemoteMissing>(fetch.value)) {
    return base::error("no remote store ref to resolve against");
  }
  // The earlier returns dealt with the other results; `std::get` throws if the value is anything
  // but a fetched tip.
  const std::string r = std::get<store_sync::RemoteStoreFetch::Fetched>(fetch.value).tip;
  publish_state::record_store_fetch(root, r);
  auto local = read_optional_rev(root, store_ref, "read store ref");
  if (!local.ok()) return local.error();

  // Moves the ref to origin's tip if it still is what the caller read, then refreshes the working
  // store. The result of the refresh is dropped, so the report says pulled once the ref has moved.
  auto pull = [&](std::string_view expected_old) -> base::Result<StoreResolveReport> {
    if (auto moved = runtime::update_store_ref(root, r, expected_old); !moved.ok()) return moved.error();
    (void)store_sync::reconcile_store_if_behind(root);
    return report_of(StoreSyncOutcome{StoreSyncOutcome::Pulled{}});
  };
  if (!local->has_value()) return pull("");
  const std::string l = **local;
  if (l == r) return report_of(up_to_date());
  // Origin has nothing we lack, so no side has to be chosen and `side` is ignored.
  if (runtime::is_ancestor(root, r, l)) {
    auto pushed = store_sync::push_store_ref_with_timeout(root, store_push_timeout());
    if (!pushed.ok()) return pushed.error();
    return report_of(std::move(pushed).value());
  }
  if (runtime::is_ancestor(root, l, r)) return pull(l);

  // This merge only serves to find the conflicts; its tree is not used. A clean result goes on as
  // well, to the resolving merge below.
  auto conflicts = compute_store_tree_merge(root, l, r);
  if (!conflicts.ok()) return conflicts.error();
  if (const auto* conflict = std::get_if<StoreTreeMerge::Conflict>(&conflicts->value)) {
    // Choosing a side is right for one record changed twice, but not for two records that happen
    // to share an id. That is why this is asked before any backup or commit.
    auto colliding = store_ids::colliding_records(root, conflict->paths);
    if (!colliding.ok()) return colliding.error();
    if (!colliding->empty()) {
      return base::error(fmt::format(
          "Refusing to resolve the store: {} hold(s) two different records under one id, one filed in this clone and "
          "one on origin, and keeping either side would drop the other. Nothing was changed. Run `olvet "
          "resolve-store` with a side, which gives this clone's record the next free id first and keeps both.",
          fmt::join(*colliding, ", ")));
    }
  }
  // Taken once, so both backups of one resolution carry the same time.
  const std::uint64_t s = unix_seconds_now();
  StoreResolveReport report;
  for (const auto& [label, tip] : {std::pair<std::string_view, std::string_view>{"local", l}, {"remote", r}}) {
    auto backup = backup_store_tip(root, label, tip, s);
    // A failed backup stops the resolution while the store ref still points to the old local tip.
    if (!backup.ok()) return backup.error();
    report.backups.push_back(std::move(backup).value());
  }
  auto resolved = merge_store_tree_resolving(root, l, r, side);
  if (!resolved.ok()) return resolved.error();
  const std::string message =
      fmt::format("chore(olvet): reconcile diverged store ({}) (FEAT-32)", store_conflict_side_word(side));
  // Keeps both tips as parents whichever side won, so the losing versions stay in the history and
  // origin can fast-forward to the result.
  auto commit = run_direct(runtime::store_git(root, {"commit-tree", resolved->tree, "-p", l, "-p", r, "-m", message}));
  if (!commit.ok()) return base::reworded(commit.error(), fmt::format("Failed to commit reconciled store tree: {}", commit.message()));
  if (!commit->success()) {
    return base::error(fmt::format("git commit-tree for store reconcile failed: {}", text_of(commit->err)));
  }
  // Expects the tip read at the start. A commit made by another process meanwhile fails the update
  // instead of dropping out of the ref.
  if (auto moved = runtime::update_store_ref(root, text_of(commit->out), l); !moved.ok()) return moved.error();
  // The ref already holds the reconciled commit here. A push that is only deferred comes back as a
  // value, so the working store is still refreshed and the report filled in; an error returns at
  // once.
  auto pushed = store_sync::push_store_ref_with_timeout(root, store_push_timeout());
  if (!pushed.ok()) return pushed.error();
  (void)store_sync::reconcile_store_if_behind(root);
  report.outcome = std::move(pushed).value();
  report.resolved = std::move(resolved->resolved);
  return report;
}

}  // namespace olvet::model::git_remote::store

namespace olvet::model::git_remote::store_ids {

namespace fs = std::filesystem;
using store_children::run_direct;
using store_children::text_of;

// Reads the refs as they stand, without fetching. No value means that one of the two tips is
// missing; a value without `base` means that git named no common commit.
base::Result<std::optional<StoreTips>> store_tips(const fs::path& root) {
  using Tips = StoreTips;
  auto local = store::read_optional_rev(root, store::store_ref, "read store ref");
  if (!local.ok()) return local.error();
  auto remote = store::read_optional_rev(root, store::remote_tracking_store_ref, "read tracked remote store ref");
  if (!remote.ok()) return remote.error();
  if (!*local || !*remote) return std::optional<Tips>();
  Tips tips{**local, **remote, std::nullopt};
  auto found = run_direct(runtime::plain_git(root, {"merge-base", tips.local, tips.remote}));
  if (!found.ok()) return found.error();
  // `git merge-base` exits non-zero when the histories have no common ancestor, so that exit
  // leaves `base` empty and is not an error.
  if (found->success()) tips.base = text_of(found->out);
  return std::optional<Tips>(std::move(tips));
}

namespace {

// Accepts files lying directly in one of the numbered folders. For a folder x,
// ".olvet/records/x/12.rec" counts, while ".olvet/records/x/old/12.rec" and
// ".olvet/records/x/12.txt" do not.
bool numbered_record(std::string_view path) {
  if (!path.ends_with(".rec")) return false;
  for (std::string_view dir : kNumberedRecordDirs) {
    // The closing slash keeps a folder x from also matching one named xy.
    const std::string prefix = fmt::format(".olvet/records/{}/", dir);
    if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

// A path collides when both tips hold it and their common base does not: each side then created it
// independently. If the base has record 12, it is one record changed twice and is skipped; if
// record 13 is in both tips only, it is reported.
base::Result<std::vector<std::string>> colliding_records(const fs::path& root,
                                                         const std::vector<std::string>& conflict_paths) {
  std::vector<std::string> colliding;
  auto tips = store_tips(root);
  if (!tips.ok()) return tips.error();
  // With one tip missing there are no two sides to collide, so the list is empty.
  if (!*tips) return colliding;
  const auto holds = [&](const std::string& commit, const std::string& path) -> base::Result<bool> {
    auto blob = store::blob_at(root, commit, path);
    if (!blob.ok()) return blob.error();
    return blob->has_value();
  };
  for (const std::string& path : conflict_paths) {
    if (!numbered_record(path)) continue;
    // Unrelated histories share no record: each side added all of its own.
    if ((*tips)->base) {
      auto before = holds(*(*tips)->base, path);
      if (!before.ok()) return before.error();
      // Held by the base, the path is the same record on both sides, an ordinary conflict that
      // choosing a side can settle.
      if (*before) continue;
    }
    auto mine = holds((*tips)->local, path);
    if (!mine.ok()) return mine.error();
    auto theirs = holds((*tips)->remote, path);
    if (!theirs.ok()) return theirs.error();
    // Needed although the path conflicts: a path that only one tip holds loses nothing when a side
    // is chosen.
    if (*mine && *theirs) colliding.push_back(path);
  }
  return colliding;
}

// Lists the records to be published, changed and removed ones included when there is a common base
// to compare with.
base::Result<std::vector<std::string>> unpublished_records(const fs::path& root) {
  auto tips = store_tips(root);
  if (!tips.ok()) return tips.error();
  // Without rename detection a moved record appears under both its old and new path; otherwise
  // only the new one would be listed.
  std::vector<std::string> args = {"diff", "--name-only", "--no-renames"};
  if (*tips && (*tips)->base) {
    // Compared with the common base and not with origin's tip, which would also list records that
    // only origin changed. Base A, local A-B and remote A-C lists what B touched.
    args.insert(args.end(), {*(*tips)->base, (*tips)->local});
  } else {
    // Nothing of it on origin: every record of the local tip goes out.
    auto local = store::read_optional_rev(root, store::store_ref, "read store ref");
    if (!local.ok()) return local.error();
    if (!*local) return std::vector<std::string>();
    // Replaces the diff arguments altogether, since there is no commit to compare with. This also
    // covers histories that share nothing.
    args = {"ls-tree", "-r", "--name-only", **local};
  }
  // Limits either command to the records folder; the "--" makes git read what follows as a path
  // and not as a revision.
  args.insert(args.end(), {"--", ".olvet/records"});
  auto listed = run_direct(runtime::plain_git(root, std::move(args)));
  if (!listed.ok()) return listed.error();
  if (!listed->success()) return base::error(fmt::format("Failed to list the unpublished store records: {}", text_of(listed->err)));
  return store_children::lines_of(listed->out);
}

}  // namespace olvet::model::git_remote::store_ids
