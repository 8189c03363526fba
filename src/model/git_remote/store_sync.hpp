#pragma once
// Making the local store ref and origin's converge: fetch origin's store ref, pull,
// push or merge, one atomic push with a time limit and retries of time-outs only,
// and the move of the local ref to an already fetched remote tip before the store is
// read or written.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_drift.hpp"

namespace olvet::model::git_remote::store_sync {

// One fetch of origin's store ref.
struct RemoteStoreFetch {
  struct Fetched {
    std::string tip;
    friend bool operator==(const Fetched&, const Fetched&) = default;
  };
  struct RemoteMissing {
    friend bool operator==(const RemoteMissing&, const RemoteMissing&) = default;
  };
  struct TimedOut {  // every attempt hit the time limit
    std::string message;
    friend bool operator==(const TimedOut&, const TimedOut&) = default;
  };
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Fetched, RemoteMissing, TimedOut, Failed> value;
  friend bool operator==(const RemoteStoreFetch&, const RemoteStoreFetch&) = default;
};

// One push attempt: only a push that hit its time limit may be tried again.
struct PublishAttempt {
  bool retryable = false;
  base::Result<store::StoreSyncOutcome> result;
};

inline constexpr std::string_view merge_commit_message = "chore(olvet): merge store ref (GIT-11)";

// Fetch, then pull, push or merge; `NoRemote` without an origin. Moves refs only.
base::Result<store::StoreSyncOutcome> sync_store_ref(const std::filesystem::path& root);

// Moves the local store ref to an already fetched remote tip it is behind, then
// brings `.olvet/` up to the ref; the class of the working store before that.
base::Result<store_drift::StoreDrift> reconcile_store_if_behind(const std::filesystem::path& path);
// What that reconcile did, by the class it found: "no_ref", "in_sync", "reconciled" (the
// working store was brought up to the ref) or "local_ahead".
std::string_view reconcile_outcome_word(store_drift::StoreDrift drift);

// Fetches origin's store ref into refs/olvet/remotes/sync/store, retrying time-outs.
RemoteStoreFetch fetch_remote_store_ref(const std::filesystem::path& root);

// One fetch of it within `limit` (and the fetch limit), never retried, for reads that
// must answer soon; what origin answered becomes the last-fetch watermark.
RemoteStoreFetch fetch_remote_store_ref_within(const std::filesystem::path& root, std::chrono::milliseconds limit);

// Pushes refs/olvet/store to origin under the same name (not forced), retrying time-outs.
base::Result<store::StoreSyncOutcome> push_store_ref_with_timeout(const std::filesystem::path& root,
                                                                  std::chrono::milliseconds limit);

// All refspecs in one `git push --atomic origin`: every failure but an unrunnable git
// is a `Deferred` outcome; after success the remote-tracking refs and the publish
// watermarks follow.
PublishAttempt publish_refs_atomic_attempt(const std::filesystem::path& root, const std::vector<std::string>& refspecs,
                                           std::chrono::milliseconds limit);

// Commits the clean three-way merge of diverged tips (local first) and pushes it;
// `Conflict` with the paths when a record changed on both sides.
base::Result<store::StoreSyncOutcome> merge_and_push_store_ref(const std::filesystem::path& root,
                                                               std::string_view local, std::string_view remote);

}  // namespace olvet::model::git_remote::store_sync
