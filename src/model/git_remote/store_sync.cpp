/*
 * Brings the local store ref and origin's into agreement, and the working store under `.olvet`
 * after them. A sync fetches origin's tip, compares it with the local one by ancestry, and then
 * pushes, moves the local ref up, or merges the two trees and pushes the merge. Network trouble
 * comes back as a deferred outcome rather than an error, so local work goes on. An accepted push
 * also moves the remote-tracking refs and the publish state, without another fetch. Moving the ref
 * and updating the working files are separate steps: the reconcile does the second under the
 * snapshot lock, and the catch-up before an id is chosen ends in that same reconcile.
 */
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/project_store/store_changes.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/remote.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/git_remote/store_ids.hpp"
#include "src/model/model_time.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/publish_state.hpp"

namespace olvet::model::git_remote::store_sync {

namespace fs = std::filesystem;
using base::process::Finished;
using store::StoreSyncOutcome;
using store_children::network_git;
using store_children::run_direct;
using store_children::text_of;

namespace {

constexpr std::string_view auth_advice =
    "{}. Run `olvet enable --git-auth` to switch origin to HTTPS and configure GitHub credential-helper auth for "
    "resident owners";
// The placeholder takes git's own message, shortened. The outcome is deferred rather than retried,
// since the same server would answer the same way.
constexpr std::string_view atomic_refusal =
    "coordination remote rejected the atomic push: its server does not support `git push --atomic`, so NOTHING was "
    "published — both refs stay local, no half-publish. Olvet requires an atomic-push-capable remote (e.g. GitHub) "
    "and never falls back to two non-atomic pushes. Original: {}";

constexpr std::string_view push_stalled =
    "git push --atomic timed out after {}ms without progress; local refs intact. The next change publishes them; on "
    "a slow link raise OLVET_STORE_PUSH_TIMEOUT_MS (the milliseconds a push may go without progress)";

StoreSyncOutcome deferred(std::string message) { return StoreSyncOutcome{StoreSyncOutcome::Deferred{std::move(message)}}; }

// Whether a line of git's standard error is one of its progress meters ("Writing objects:
// 40% (4/10)", "Total 3 (delta 0), ...", "remote: Resolving deltas: ...").
bool progress_line(std::string_view line) {
  // Meters relayed from the server carry this eight-character prefix; without it they read like
  // local ones.
  if (line.starts_with("remote: ")) line.remove_prefix(8);
  if (line.starts_with("Total ") || line.starts_with("Delta compression using")) return true;
  // A meter is a label of letters and spaces, then a figure. "Writing objects: 40% (4/10)" has the
  // label "Writing objects" and a rest that starts with a digit and holds a percent sign, so it
  // counts. "fatal: unable to access" passes the label test but its rest starts with a letter, so
  // it is kept as a message.
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos || colon == 0) return false;
  for (char c : line.substr(0, colon)) {
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == ' ')) return false;
  }
  const std::string_view rest = base::unicode::trim_view(line.substr(colon + 2));
  // The rest must start with a digit and also hold a percent sign, end in ", done." or be nothing
  // but digits. "error: 3 files differ" meets none of the three and stays visible.
  return !rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front())) &&
         (rest.find('%') != std::string_view::npos || rest.ends_with(", done.") ||
          rest.find_first_not_of("0123456789") == std::string_view::npos);
}

// What git said besides its progress meters, one line each.
std::string without_progress(std::string_view err) {
  std::string kept;
  std::size_t at = 0;
  // The bound includes the end of the text, so a last line without a newline is still looked at;
  // for empty input the loop runs once and keeps nothing.
  while (at <= err.size()) {
    // Git redraws a meter with a carriage return, so both characters end a line. "a\r\nb" gives
    // "a", an empty piece that is dropped, and "b", and the result is "a\nb\n".
    std::size_t end = err.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = err.size();
    const std::string_view line = base::unicode::trim_view(err.substr(at, end - at));
    if (!line.empty() && !progress_line(line)) {
      kept.append(line);
      kept += '\n';
    }
    at = end + 1;
  }
  return kept;
}

// The comparison is case-sensitive: callers pass text already lowered and needles in lower case.
bool contains_any(const std::string& text, std::initializer_list<std::string_view> needles) {
  for (std::string_view n : needles) {
    if (text.find(n) != std::string::npos) return true;
  }
  return false;
}

// One attempt of a fetch: a time-out is the only retryable result.
struct FetchAttempt {
  bool retryable = false;
  RemoteStoreFetch fetch;
};

// `repo`: the repository of `root` when the caller has it open.
FetchAttempt fetch_attempt(const fs::path& root, std::chrono::milliseconds limit = store::remote_repo_timeout(),
                           git_repository* repo = nullptr) {
  // The remote-tracking tip follows too, so that what the store commit and the status
  // compare against is what was fetched last.
  const std::string refspec = fmt::format("+{}:{}", store::store_ref, store::sync_store_ref);
  // The leading plus in both refspecs lets the refs follow origin even where its new tip does not
  // descend from the old one.
  const std::string tracking = fmt::format("+{}:{}", store::store_ref, store::remote_tracking_store_ref);
  base::process::Command fetch = runtime::store_git(root, {"fetch", "origin", refspec, tracking});
  if (repo != nullptr) {
    remote::apply_olvet_network_auth_env(*repo, fetch);
  } else {
    remote::apply_olvet_network_auth_env(root, fetch);
  }
  const auto outcome = claims_worktree::run_fetch(root, std::move(fetch), limit);
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    return {true, {RemoteStoreFetch::TimedOut{fmt::format("git fetch timed out after {}ms", limit.count())}}};
  }
  // A command that failed to run is not retried; its message goes to the caller as it is.
  if (const auto* e = std::get_if<base::process::Failed>(&outcome)) return {false, {RemoteStoreFetch::Failed{e->message}}};
  const auto& f = std::get<Finished>(outcome);
  if (!f.success()) {
    // Lowered so that the wording matches whatever its case. An origin that has no store ref yet
    // makes git fail too, but that is an ordinary state: sync_store_ref answers it with a first
    // push, where a real failure is deferred.
    const std::string err = base::unicode::ascii_lower(base::unicode::to_valid_utf8(f.err));
    if (err.find("find remote ref") != std::string::npos) return {false, {RemoteStoreFetch::RemoteMissing{}}};
    return {false, {RemoteStoreFetch::Failed{claims_worktree::compact_git_error(f.err)}}};
  }
  // The tip is read back from the sync ref the fetch has just written, since git's output is not
  // parsed for it.
  auto tip = repo != nullptr ? store::read_optional_rev(*repo, store::sync_store_ref, "read fetched store ref")
                             : store::read_optional_rev(root, store::sync_store_ref, "read fetched store ref");
  if (!tip.ok() || !tip->has_value()) return {false, {RemoteStoreFetch::RemoteMissing{}}};
  return {false, {RemoteStoreFetch::Fetched{**tip}}};
}

// Runs attempts while they are retryable, sleeping the back-off between them.
template <class Attempt>
auto retry_transient(Attempt&& attempt) {
  const std::uint32_t attempts = store::store_sync_retry_attempts();
  // Counting starts at 1, so one attempt is made even when the setting is 0. With 3 attempts the
  // order is try, back-off 1, try, back-off 2, try, and the third result is returned even if it is
  // still retryable.
  for (std::uint32_t n = 1;; ++n) {
    auto result = attempt();
    if (!result.retryable || n >= attempts) return result;
    std::this_thread::sleep_for(store::store_sync_retry_backoff(n));
  }
}

// "refs/heads/x" → "refs/remotes/origin/x", the store ref → its remote-tracking ref.
std::optional<std::string> tracking_ref_of(std::string_view destination) {
  if (destination.size() < 11) return std::nullopt;
  if (destination.starts_with("refs/heads/")) {
    return store::remote_tracking_branch_ref(destination.substr(std::string_view("refs/heads/").size()));
  }
  if (destination == store::store_ref) return std::string(store::remote_tracking_store_ref);
  // Other destinations, such as tags, have no tracking ref here, and the caller skips them.
  return std::nullopt;
}

// Points the remote-tracking ref at what was pushed, in process. A tracking ref moved
// meanwhile (a fetch) is left to that fetch.
base::Status set_tracking_ref(git_repository& repo, const std::string& ref, const std::string& hex) {
  const auto id = git_library::parse_object_id(hex);
  if (!id) return base::error(fmt::format("Not an object id for {}: {}", ref, hex));
  // The value read here is handed to move_ref as the old one, which is how a move made in between
  // is noticed.
  auto current = git_library::read_direct_ref(repo, ref, "read the remote-tracking ref");
  if (!current.ok()) return current.error();
  if (*current == *id) return base::ok();
  return git_library::move_ref(repo, ref, *id, *current, "olvet: pushed", "update the remote-tracking ref");
}

}  // namespace

RemoteStoreFetch fetch_remote_store_ref(const fs::path& root) {
  return retry_transient([&] { return fetch_attempt(root, store::remote_repo_timeout()); }).fetch;
}

// One attempt without retries, so the wait stays within the smaller of the two limits: 5000ms
// asked for against a setting of 30000ms gives 5000ms. Unlike the retrying fetch, this one records
// its result itself; a time-out or failure leaves the earlier record standing.
RemoteStoreFetch fetch_remote_store_ref_within(const fs::path& root, std::chrono::milliseconds limit) {
  RemoteStoreFetch fetch = fetch_attempt(root, std::min(limit, store::remote_repo_timeout())).fetch;
  if (const auto* fetched = std::get_if<RemoteStoreFetch::Fetched>(&fetch.value)) {
    publish_state::record_store_fetch(root, fetched->tip);
  } else if (std::holds_alternative<RemoteStoreFetch::RemoteMissing>(fetch.value)) {
    // An empty tip notes that origin was reached and holds no store ref.
    publish_state::record_store_fetch(root, "");
  }
  return fetch;
}

PublishAttempt publish_refs_atomic_attempt(const fs::path& root, const std::vector<std::string>& refspecs,
                                           std::chrono::milliseconds limit) {
  // Without refspecs `git push` would fall back to its configured default and choose what to push
  // by itself.
  if (refspecs.empty()) return {false, StoreSyncOutcome{StoreSyncOutcome::UpToDate{}}};
  // The limit is how long the push may go without reporting progress: a large push over a
  // slow link runs as long as it moves.
  std::vector<std::string> args = {"push", "--atomic", "--progress", "origin"};
  args.insert(args.end(), refspecs.begin(), refspecs.end());
  // One open for the attempt: the push's settings before it, the refs it moved after.
  auto repo = git_library::discover_repository(root);
  base::process::Command push = runtime::store_git(root, std::move(args));
  // A repository that cannot be opened does not stop the push; it goes out without these settings,
  // and the tracking refs are then left alone.
  if (repo.ok()) remote::apply_olvet_network_auth_env(**repo, push);
  // The `--progress` flag makes git write its meters even when its error output is not a terminal.
  // The limit counts from the last output, so without them a long healthy push would look stalled.
  // With 30000ms a push may take ten minutes as long as no silence lasts 30 seconds.
  const auto outcome = runtime::output_with_timeout(std::move(push), limit, base::process::LimitFrom::last_output);
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    return {true, deferred(fmt::format(fmt::runtime(push_stalled), limit.count()))};
  }
  if (const auto* e = std::get_if<base::process::Failed>(&outcome)) {
    return {false, base::error(fmt::format("Failed to publish refs: {}", e->message))};
  }
  const auto& f = std::get<Finished>(outcome);
  if (!f.success()) {
    // Meters are dropped before matching and shortening, so that the message shown holds git's
    // reason and not a percentage.
    const std::string said = without_progress(f.err);
    const std::string err = base::unicode::ascii_lower(base::unicode::to_valid_utf8(said));
    const std::string compact = claims_worktree::compact_git_error(said);
    // A ref turned down because origin moved on also reads "atomic push failed for ref";
    // only a server without atomic pushes is told apart.
    const bool ref_rejected = contains_any(err, {"[rejected]", "atomic push failed for ref"});
    // The two tests separate similar wordings. "the receiving end does not support --atomic push"
    // matches the first and means the server lacks the feature. "[rejected] ... (atomic push
    // failed)" also contains "atomic push", but sets `ref_rejected` and falls through to the plain
    // deferral below.
    if (contains_any(err, {"does not support --atomic"}) ||
        (!ref_rejected && contains_any(err, {"atomic push"}))) {
      return {false, deferred(fmt::format(fmt::runtime(atomic_refusal), compact))};
    }
    // Covers refused SSH keys as well as HTTPS without usable credentials, where git may not
    // prompt.
    if (contains_any(err, {"permission denied (publickey)", "could not read from remote repository",
                           "authentication failed", "could not read username", "terminal prompts disabled"})) {
      return {false, deferred(fmt::format(fmt::runtime(auth_advice), compact))};
    }
    // This includes a ref turned down because origin moved on. Repeating the same push cannot help
    // there; a new sync has to fetch and merge first.
    return {false, deferred(compact)};
  }
  for (const std::string& refspec : refspecs) {
    const std::size_t colon = refspec.find(':');
    // A refspec without a colon names the same ref on both sides.
    const std::string source = colon == std::string::npos ? refspec : refspec.substr(0, colon);
    const std::string destination = colon == std::string::npos ? refspec : refspec.substr(colon + 1);
    const auto tracking = tracking_ref_of(destination);
    if (!tracking || !repo.ok()) continue;
    // The result is dropped on purpose: origin has accepted the push, and a tracking ref left
    // behind does not undo that.
    if (const auto id = integration::rev_parse(**repo, source)) (void)set_tracking_ref(**repo, *tracking, *id);
  }
  if (repo.ok()) {
    publish_state::record_published(**repo, root, refspecs, model_time::current_recorded_at());
  } else {
    publish_state::record_published(root, refspecs, model_time::current_recorded_at());
  }
  return {false, StoreSyncOutcome{StoreSyncOutcome::Pushed{}}};
}

base::Result<StoreSyncOutcome> push_store_ref_with_timeout(const fs::path& root, std::chrono::milliseconds limit) {
  // There is no leading plus, so origin refuses the push unless its own tip is an ancestor of the
  // local one. That keeps another clone's records from being overwritten.
  const std::vector<std::string> refspecs = {fmt::format("{0}:{0}", store::store_ref)};
  return retry_transient([&] { return publish_refs_atomic_attempt(root, refspecs, limit); }).result;
}

base::Result<StoreSyncOutcome> merge_and_push_store_ref(const fs::path& root, std::string_view local,
                                                        std::string_view remote) {
  auto merge = store::compute_store_tree_merge(root, local, remote);
  if (!merge.ok()) return merge.error();
  // A conflict returns before any commit or ref is written, so both tips stay as they were for a
  // resolution.
  if (auto* conflict = std::get_if<store::StoreTreeMerge::Conflict>(&merge->value)) {
    return StoreSyncOutcome{StoreSyncOutcome::Conflict{std::move(conflict->paths), std::move(conflict->fields)}};
  }
  const std::string& tree = std::get<store::StoreTreeMerge::Clean>(merge->value).tree;
  if (tree.empty()) return base::error("store merge produced no tree");
  // Both tips become parents, the local one first. Origin's tip is then an ancestor of the merge,
  // which lets the push without force go through.
  auto commit = run_direct(runtime::store_git(root, {"commit-tree", tree, "-p", std::string(local), "-p",
                                                     std::string(remote), "-m", std::string(merge_commit_message)}));
  if (!commit.ok()) return base::reworded(commit.error(), fmt::format("Failed to commit merged store tree: {}", commit.message()));
  if (!commit->success()) {
    return base::error(fmt::format("git commit-tree for store merge failed: {}", text_of(commit->err)));
  }
  // The ref moves before the push. If the push is deferred, the merge stays local, and the next
  // sync finds origin's tip among its ancestors and simply pushes.
  if (auto moved = runtime::update_store_ref(root, text_of(commit->out), local); !moved.ok()) return moved.error();
  return push_store_ref_with_timeout(root, store::store_push_timeout());
}

base::Result<StoreSyncOutcome> sync_store_ref(const fs::path& root) {
  if (!claims_worktree::has_coordination_remote(root)) return StoreSyncOutcome{StoreSyncOutcome::NoRemote{}};
  const RemoteStoreFetch fetch = fetch_remote_store_ref(root);
  // Both returns come before the record below, so an unreachable origin does not replace what was
  // last known of it.
  if (const auto* t = std::get_if<RemoteStoreFetch::TimedOut>(&fetch.value)) return deferred(t->message);
  if (const auto* f = std::get_if<RemoteStoreFetch::Failed>(&fetch.value)) return deferred(f->message);
  const auto* fetched = std::get_if<RemoteStoreFetch::Fetched>(&fetch.value);
  publish_state::record_store_fetch(root, fetched != nullptr ? fetched->tip : std::string());

  auto local = store::read_optional_rev(root, store::store_ref, "read store ref");
  if (!local.ok()) return local.error();
  const std::optional<std::string>& l = *local;
  auto push = [&] { return push_store_ref_with_timeout(root, store::store_push_timeout()); };
  // Here origin was reached but has no store ref: a local ref is published as its first, and with
  // none on either side there is nothing to do.
  if (fetched == nullptr) return l ? push() : StoreSyncOutcome{StoreSyncOutcome::UpToDate{}};
  const std::string& r = fetched->tip;
  if (!l) {
    // The empty old value stands for a local ref that does not exist yet.
    if (auto moved = runtime::update_store_ref(root, r, ""); !moved.ok()) return moved.error();
    return StoreSyncOutcome{StoreSyncOutcome::Pulled{}};
  }
  // Equal tips are settled first, which spares the ancestry checks and a push that would carry
  // nothing.
  if (*l == r) return StoreSyncOutcome{StoreSyncOutcome::UpToDate{}};
  // Example: with history A, B, C, local C and origin B means a push, and local B and origin C
  // moves the local ref up to C. Local C and origin D, both grown from B, fit neither test and
  // reach the merge.
  if (runtime::is_ancestor(root, r, *l)) return push();
  if (runtime::is_ancestor(root, *l, r)) {
    if (auto moved = runtime::update_store_ref(root, r, *l); !moved.ok()) return moved.error();
    return StoreSyncOutcome{StoreSyncOutcome::Pulled{}};
  }
  return merge_and_push_store_ref(root, *l, r);
}

// Returns the drift found before any checkout, so Behind means the working store has just been
// brought up to the tip. Outside a repository the answer is NoStore, not an error.
base::Result<store_drift::StoreDrift> reconcile_store_if_behind(const fs::path& path) {
  auto found = runtime::find_repo_root(path);
  if (!found.ok()) return store_drift::StoreDrift::NoStore;
  const fs::path root = runtime::canonical_workspace_root(*found);

  // Under the snapshot lock no commit of this clone moves the ref or the store base
  // between the classification and the checkout.
  // One repository for the whole sequence, its refs read in process.
  auto repo = git_library::discover_repository(root);
  if (repo.failed_with(base::ErrorKind::not_found)) return store_drift::StoreDrift::NoStore;
  if (!repo.ok()) return repo.error();
  const fs::path store_dir = root / ".olvet";
  auto reconcile = [&]() -> base::Result<store_drift::StoreDrift> {
    // A failed look at origin's tip is not fatal: the ref stays put and the working store is still
    // compared with the local one.
    auto seen = store_drift::remote_store_drift_observed(**repo);
    if (seen.ok() && seen->relation == store_drift::RemoteStoreRelation::Behind && seen->remote) {
      if (auto moved = runtime::update_store_ref(root, *seen->remote, seen->local.value_or("")); !moved.ok()) {
        return moved.error();
      }
    }
    // Must come after the move above: it judges the working store against the store ref, and would
    // otherwise miss the commits just taken over.
    auto drift = store_drift::classify_store_drift_locked(**repo, root);
    if (!drift.ok()) return drift.error();
    if (*drift == store_drift::StoreDrift::InSync) {
      auto tip = git_library::resolve_revision(**repo, store::store_ref);
      if (tip.ok() && tip->has_value()) {
        const auto before = store::read_store_base(root);
        if (before != **tip) {
          // The working store is the tip: what was noted against the old base stands against it.
          const bool sealed = project_store::store_changes::read_changes(store_dir, before.value_or("")).sealed;
          // `sealed` is read against the old base, so it has to be taken before this stamp; the
          // noted changes are then carried to the new tip with that same flag.
          store::stamp_store_base(root, **tip);
          project_store::store_changes::rebase_changes(store_dir, sealed, **tip);
        }
      }
    } else if (*drift == store_drift::StoreDrift::Behind) {
      // An unsnapshotted store takes neither branch, so local edits are not written over from
      // here.
      if (auto done = store_drift::materialize_store_from_ref_locked(root); !done.ok()) return done.error();
    }
    return *drift;
  };
  struct stat st {};
  // The lock belongs to the store folder. Where that is missing, or is a link (lstat does not
  // follow it), the sequence runs without the lock.
  if (::lstat(store_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return reconcile();
  return project_store::io::with_store_snapshot_lock(store_dir, reconcile);
}

std::string_view reconcile_outcome_word(store_drift::StoreDrift drift) {
  switch (drift) {
    case store_drift::StoreDrift::NoStore:
      return "no_ref";
    case store_drift::StoreDrift::InSync:
      return "in_sync";
    case store_drift::StoreDrift::Behind:
      // The drift is the state before the checkout, so a store that was behind has been updated by
      // the time this word is shown.
      return "reconciled";
    case store_drift::StoreDrift::Unsnapshotted:
      break;
  }
  return "local_ahead";
}

}  // namespace olvet::model::git_remote::store_sync

// Here for the bounded fetch attempt of this file.
namespace olvet::model::git_remote::store_ids {

namespace fs = std::filesystem;

// Best effort: each failure ends it quietly, and the id is then chosen from what is known locally.
void catch_up_with_origin(const fs::path& path) {
  auto found = runtime::find_repo_root(path);
  if (!found.ok()) return;
  const fs::path root = runtime::canonical_workspace_root(*found);
  // Opened once for the settings, the fetch and the tips it compares.
  auto repo = git_library::open_repository(root);
  if (!repo.ok() || !claims_worktree::has_coordination_remote(**repo)) return;
  struct stat st {};
  const fs::path store_dir = root / ".olvet";
  if (::lstat(store_dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return;  // the load says what is wrong
  store::ensure_store_fetch_refspec(**repo, root);
  // A single attempt without back-off, because someone is waiting for an id.
  const auto fetch = store_sync::fetch_attempt(root, store::store_push_timeout(), repo->get()).fetch;
  const auto* fetched = std::get_if<store_sync::RemoteStoreFetch::Fetched>(&fetch.value);
  // A time-out, a failure and an origin without a store ref all end here, before any record or
  // store ref is changed.
  if (fetched == nullptr) return;
  publish_state::record_store_fetch(root, fetched->tip);
  auto local = store::read_optional_rev(**repo, store::store_ref, "read store ref");
  if (!local.ok()) return;
  // A clone without a store ref takes origin's tip as its own, then fills in a working store if
  // there is none. It still goes on to the reconcile below, which handles a folder that was
  // already there.
  if (!local->has_value()) {
    if (!runtime::update_store_ref(root, fetched->tip, "").ok()) return;
    (void)store_drift::materialize_store_if_absent(root);
  } else if (**local == fetched->tip && store::usable_store_base(**repo, root) == *local) {
    // Origin holds nothing new and the working store was taken from this tip: the
    // reconcile would change nothing, and the load that follows reconciles in any case.
    return;
  }
  // Behind origin: the ref moves up and the working store follows, keeping its own changes.
  (void)store_sync::reconcile_store_if_behind(root);
}

}  // namespace olvet::model::git_remote::store_ids
