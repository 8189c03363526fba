#pragma once
// How the working `.olvet/` stands to the store ref, and bringing it up to date.
//
// The store ref's tree is written into `.olvet/` as a three-way update from the
// store base B (the commit `.olvet/` was last made from) to the ref's tip T, per path
// by blob: a path still as B had it takes T's version (or goes when T lacks it); a
// path changed here since B keeps its local version, and one T changed too joins field
// by field. When such a path does not join (a field changed on both sides, or a path
// filed on both) and T's changes since B came from origin, nothing is written: the
// working store becomes a commit on B that the ref then holds, so that the next join
// with origin's tip meets both versions (a record filed under one id on both sides is
// renumbered there, a field changed on both is a conflict that names it); when they
// are this clone's own, the local version stays with a warning.
// Only regular files under `.olvet/` are written; links and submodules of a tree from
// another clone are skipped with a warning, and no directory on the way may be a link.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

struct git_repository;  // libgit2's repository handle

namespace olvet::model::git_remote::store_drift {

// The working `.olvet/` against refs/olvet/store.
enum class StoreDrift : std::uint8_t {
  NoStore = 0,        // no store ref, or no `.olvet` in the root: nothing to compare
  InSync = 1,         // the snapshot of `.olvet/` is the tip's tree
  Behind = 2,         // `.olvet/` is an older snapshot: the ref moved on since
  Unsnapshotted = 3,  // `.olvet/` holds content that is not on the ref
};

// The local store ref against the last fetched remote tip.
enum class RemoteStoreRelation : std::uint8_t {
  NoRemoteTip = 0,
  Equal = 1,
  Ahead = 2,     // the remote tip is an ancestor of the local tip
  Behind = 3,    // no local tip, or it is an ancestor of the remote tip
  Diverged = 4,  // neither is an ancestor of the other
};

struct RemoteStoreObservation {
  std::optional<std::string> local;   // refs/olvet/store
  std::optional<std::string> remote;  // refs/olvet/remotes/origin/store
  RemoteStoreRelation relation = RemoteStoreRelation::NoRemoteTip;

  friend bool operator==(const RemoteStoreObservation&, const RemoteStoreObservation&) = default;
};

// ----- the three-way update ---------------------------------------------------------

// One version of a path: its mode and blob id as git stores them.
struct PathVersion {
  std::uint32_t mode = 0;
  std::string id;
  friend bool operator==(const PathVersion&, const PathVersion&) = default;
};
// Paths relative to the repository root (".olvet/records/issues/ISS-7.rec").
using TreeVersions = std::map<std::string, PathVersion>;

struct CheckoutPlan {
  std::vector<std::string> write;   // take the tip's version
  std::vector<std::string> remove;  // the tip dropped a path left as the base had it
  std::vector<std::string> kept;    // changed here and on the tip: the local version stays
};

// Decides every path before anything is written. With a base: a path as the base had
// it takes the tip's version; otherwise the local version stays, noted in `kept`
// when the tip changed it differently. Without a base only paths missing here are
// written, and a differing local file is kept.
CheckoutPlan plan_store_checkout(const std::optional<TreeVersions>& base, const TreeVersions& tip,
                                 const TreeVersions& working);

// Whether a path of a tree from another clone may be written into the working store:
// it lies below `.olvet/` with no empty, ".", ".." or ".git" component and no name
// that the snapshot leaves out.
bool is_writable_store_path(std::string_view path);

// ----- operations -------------------------------------------------------------------

// Brings `.olvet/` of the root up to the tip of refs/olvet/store (the three-way
// update above, under the store's snapshot lock) and stamps the store base with it, or
// with the commit of the working store that the ref holds instead.
base::Status materialize_store_from_ref(const std::filesystem::path& root);

// The same for a caller that already holds the store's snapshot lock.
base::Status materialize_store_from_ref_locked(const std::filesystem::path& root);

// First-time set-up of a clone without a working store (or one that lost files, such
// as store.meta): with a local store ref, writes what is missing of its tip and keeps
// every local file that differs; without one, fetches origin's store ref into it
// (never replacing a ref that appeared meanwhile) and does the same. Gives the ref it
// checked out, or nothing when there is none here or on origin; when origin answers it
// has none, this clone's last copy of origin's store ref (its remote-tracking or sync
// ref) is taken as the store. A repository with
// commits whose origin cannot be asked fails, saying what to do; one without commits
// is left alone.
base::Result<std::optional<std::string>> check_out_store_if_absent(const std::filesystem::path& path);
// `check_out_store_if_absent` without its answer, and nothing at all while the
// repository's store is present.
base::Status materialize_store_if_absent(const std::filesystem::path& path);

// `classify_store_drift_at` of the main repository root; `NoStore` outside a repository.
base::Result<StoreDrift> classify_store_drift(const std::filesystem::path& path);

// The class of the working `.olvet/` of the root, its snapshot taken under the store's
// snapshot lock from every file, as a diagnosis wants it.
base::Result<StoreDrift> classify_store_drift_at(const std::filesystem::path& root);
// The same for a caller that already holds the store's snapshot lock.
base::Result<StoreDrift> classify_store_drift_locked(const std::filesystem::path& root);
// The same on the caller's open repository of the root, the records taken from the
// store base and the noted changes where they stand for the folders (as a commit does).
base::Result<StoreDrift> classify_store_drift_locked(git_repository& repo, const std::filesystem::path& root);

// The local store tip against the remote-tracking one. No network.
base::Result<RemoteStoreObservation> remote_store_drift_observed(const std::filesystem::path& root);
// The same on the caller's open repository: both tips and their ancestry read in
// process, once.
base::Result<RemoteStoreObservation> remote_store_drift_observed(git_repository& repo);

// Whether any commit of the store ref's history has this tree.
base::Result<bool> working_tree_in_ref_ancestry(const std::filesystem::path& root, std::string_view tree);

// A project store at the path, or at the main repository root of the repository
// holding it.
bool workspace_store_present(const std::filesystem::path& path);

}  // namespace olvet::model::git_remote::store_drift
