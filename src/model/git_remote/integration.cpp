/*
 * Carries finished issue branches from this checkout to origin together with the board's store
 * ref, and covers the neighbouring jobs of hand-off, restore, sweep and user sync. Reads of refs
 * and branch ancestry mostly run in process, while commands that touch the working tree or the
 * network run git as a child process with a time limit. A landing checks local state, reads
 * origin's tip, fast-forwards the local branch and then pushes; a push that does not land moves
 * the local branch back. User sync fetches first, chooses one action from the ahead and behind
 * counts, and logs its steps to a durability cycle. The sweep relies on issue ownership loaded
 * from the workspace, and does nothing when that cannot be read.
 */
#include "src/model/git_remote/integration.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/model_types.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::git_remote::integration {

namespace fs = std::filesystem;
namespace cw = claims_worktree;
namespace de = durability_events;
using base::process::Command;
using base::process::Finished;

namespace {

// The same full name is used here and on origin, so a refspec of the form "{0}:{0}" pushes it onto
// itself. No leading "+" is ever added to it here, so git turns down a push that would drop store
// commits origin already has.
constexpr std::string_view store_ref = "refs/olvet/store";

// A command on the user's source tree: their line-ending settings kept, hooks off.
Command source_git(const fs::path& repo, std::vector<std::string> args) {
  Command c = runtime::git_source_mut(false);
  c.arg("-C").arg(repo.string());
  for (auto& a : args) c.arg(std::move(a));
  return c;
}

std::string execution_branch(std::string_view issue_id) { return fmt::format("olvet/{}", issue_id); }

// Serves both as a short revision, "origin/main", and as the tail of the full ref once
// "refs/remotes/" is put in front.
std::string tracking_name(std::string_view branch) { return fmt::format("{}/{}", "origin", branch); }

// Reads one decimal count; anything that is not wholly a number fitting 32 bits gives 0. So "12"
// and "+12" give 12, while "", "-3", "12x" and "4294967296" give 0.
std::uint32_t count_word(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  std::uint32_t value = 0;
  if (word.empty() || word.front() < '0' || word.front() > '9') return 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // Two failures are caught here: a number too large sets the error code, and trailing characters
  // leave the end pointer short of the word's end.
  if (ec != std::errc() || end != word.data() + word.size()) return 0;
  return value;
}

}  // namespace

// ----- branch facts -----------------------------------------------------------------

std::optional<std::string> rev_parse(const fs::path& repo, std::string_view revision) {
  // A revision is often typed by a user or an agent: "--show-toplevel" must name no
  // revision rather than ask git for something else.
  // Read in process: libgit2 takes every argument as a revision.
  auto id = git_library::resolve_revision(repo, revision);
  // A repository that cannot be read and a name that resolves to nothing give the same empty
  // answer, so callers can only conclude that no id was obtained.
  if (!id.ok() || !id->has_value() || (*id)->empty()) return std::nullopt;
  return *id;
}

// For a caller that already holds the repository open. Failure and absence are folded together as
// in the overload that takes a path.
std::optional<std::string> rev_parse(git_repository& repo, std::string_view revision) {
  auto id = git_library::resolve_revision(repo, revision);
  if (!id.ok() || !id->has_value() || (*id)->empty()) return std::nullopt;
  return *id;
}

// A branch without commits still gives its name, so a result here does not prove there is a tip;
// integrate_done_commit resolves the tip separately for that reason. Nothing comes back for a
// detached HEAD or a failed read.
std::optional<std::string> current_branch(const fs::path& repo) {
  auto branch = git_library::head_branch(repo);
  if (!branch.ok() || !*branch || (*branch)->empty()) return std::nullopt;
  return *branch;
}

// With both branches present "main" wins. With neither, "main" is returned although no such branch
// exists, so a caller that needs a commit must resolve the name itself.
std::string integration_branch_or_default(const fs::path& repo) {
  for (const char* branch : {"main", "master"}) {
    if (rev_parse(repo, std::string("refs/heads/") + branch)) return branch;
  }
  return "main";
}

// True when the branch tip equals the target tip or is one of its ancestors. A failed lookup
// counts as not merged, which keeps gc and delete_execution_branch_if_merged from deleting on a
// doubtful answer.
bool branch_is_merged(const fs::path& repo, std::string_view branch, std::string_view target) {
  // As `git rev-list --count target..branch` being 0, read in process; a missing branch is not merged.
  const auto merged = git_library::is_ancestor(repo, branch, target);
  return merged.ok() && *merged;
}

// The lower-case -d keeps git's own check: it refuses a branch that is not merged into its
// upstream (or into HEAD without one), and one that is checked out in a worktree. The caller's
// merge test is thus not the only barrier.
base::Status delete_branch(const fs::path& repo, std::string_view branch) {
  return runtime::run_git(repo, {"branch", "-d", std::string(branch)});
}

// Best effort: a missing or unmerged branch is left alone, and a refusal by git is dropped, so the
// caller learns nothing about whether the branch is gone.
void delete_execution_branch_if_merged(const fs::path& repo, std::string_view issue_id) {
  const std::string branch = execution_branch(issue_id);
  if (branch_is_merged(repo, branch, integration_branch_or_default(repo))) (void)delete_branch(repo, branch);
}

bool execution_branch_absent_or_merged(const fs::path& repo, std::string_view issue_id) {
  const std::string branch = execution_branch(issue_id);
  // Absence has to be tested first, because branch_is_merged answers false for a missing branch,
  // which would turn "nothing left to merge" into "not merged".
  if (!rev_parse(repo, fmt::format("{}^{{commit}}", branch))) return true;
  return branch_is_merged(repo, branch, integration_branch_or_default(repo));
}

// Takes one short ref name per line and skips those outside the "olvet/" prefix. The prefix is six
// characters long, so "olvet/AB-1" gives the branch "olvet/AB-1" and the issue id "AB-1". The
// result is sorted, so it does not depend on the input's order.
std::vector<ExecutionBranch> parse_execution_branches(std::string_view output) {
  std::vector<ExecutionBranch> entries;
  for (const std::string& line : store_children::lines_of(output)) {
    if (line.empty() || !line.starts_with("olvet/")) continue;
    entries.push_back(ExecutionBranch{line, line.substr(6)});
  }
  std::stable_sort(entries.begin(), entries.end());
  return entries;
}

base::Result<std::vector<ExecutionBranch>> list_execution_branches(const fs::path& repo) {
  const auto outcome =
      base::process::run(runtime::plain_git(repo, {"for-each-ref", "--format=%(refname:short)", "refs/heads/olvet/"}));
  // Only a git that could not be run is an error. A timeout or a non-zero exit gives an empty list
  // below, and gc then finds no branches to delete.
  if (const auto* e = std::get_if<base::process::Failed>(&outcome)) {
    return base::error(fmt::format("Failed to list execution branches: {}", e->message));
  }
  const auto* f = std::get_if<Finished>(&outcome);
  if (f == nullptr || !f->success()) return std::vector<ExecutionBranch>();
  return parse_execution_branches(f->out);
}

// Asks origin itself rather than the tracking ref. False means "not confirmed": it covers a
// timeout, a failed command, a branch missing on origin and a different tip alike. The expected
// value must be the full object id, since the comparison is exact.
bool remote_ref_matches(const fs::path& repo, std::string_view branch, std::string_view expected) {
  const auto outcome = runtime::output_with_timeout(
      store_children::network_git(repo, {"ls-remote", "origin", fmt::format("refs/heads/{}", branch)}),
      store::store_push_timeout());
  const auto* f = std::get_if<Finished>(&outcome);
  if (f == nullptr || !f->success()) return false;
  const std::string text = base::unicode::to_valid_utf8(f->out);
  const std::string_view view = base::unicode::trim_view(text);
  // ls-remote prints the id, a tab and the ref name. Without any whitespace the search gives npos
  // and the whole text is taken; empty output leaves an empty word, which the test below turns
  // into false.
  const std::size_t end = view.find_first_of(" \t\r\n");
  const std::string_view first = view.substr(0, end);
  return !first.empty() && first == expected;
}

// Expects the left count and then the right count of a "base...tip" listing. The result is built
// in the other order: "3\t5" means 3 commits only on base and 5 only on tip, which gives ahead 5
// and behind 3.
AheadBehind parse_ahead_behind(std::string_view output) {
  const std::string text = base::unicode::to_valid_utf8(output);
  std::vector<std::string_view> words;
  std::string_view rest(text);
  // Stops after two words or when only whitespace is left, so further output is ignored and a
  // missing word is counted as 0 below.
  while (words.size() < 2) {
    const std::size_t start = rest.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = rest.find_first_of(" \t\r\n\v\f");
    words.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  const std::uint32_t base_only = words.size() > 0 ? count_word(words[0]) : 0;
  const std::uint32_t tip_only = words.size() > 1 ? count_word(words[1]) : 0;
  return AheadBehind{tip_only, base_only};
}

// The three dots make git count the commits reachable from just one of the two sides. When the
// command fails, for instance because there is no upstream, the default value is returned instead
// of an error, so restore_preview_facts then reports no divergence.
AheadBehind branch_ahead_behind(const fs::path& repo, std::string_view base, std::string_view tip) {
  const auto outcome = base::process::run(
      runtime::plain_git(repo, {"rev-list", "--left-right", "--count", fmt::format("{}...{}", base, tip)}));
  const auto* f = std::get_if<Finished>(&outcome);
  if (f == nullptr || !f->success()) return {};
  return parse_ahead_behind(f->out);
}

// The merge acts on whatever branch is checked out in the repository; the target is only where it
// moves to. The caller must therefore know that HEAD is on the branch it means. With --ff-only git
// never creates a merge commit and refuses when the histories have split.
base::Status fast_forward_branch(const fs::path& repo, std::string_view target) {
  auto out = runtime::output_bounded(source_git(repo, {"merge", "--ff-only", std::string(target)}), "merge --ff-only");
  if (!out.ok()) return out.error();
  if (!out->success()) {
    return base::error(fmt::format("fast-forward to {} failed: {}", target, store_children::text_of(out->err)));
  }
  return base::ok();
}

// ----- landing and publishing ---------------------------------------------------------

namespace {

// Meant for an outcome that did not succeed. A timeout and a failure to run are dealt with first,
// because the last line takes the outcome as a finished process and std::get would throw for
// another alternative.
std::string compact_failure(const base::process::Outcome& outcome, std::chrono::milliseconds limit) {
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    return fmt::format("no answer within {}ms", limit.count());
  }
  if (const auto* e = std::get_if<base::process::Failed>(&outcome)) return e->message;
  return cw::compact_git_error(std::get<Finished>(outcome).err);
}

// Best effort, in process: a tracking ref another process moved meanwhile is left to it.
void record_tracking(const fs::path& repo, std::string_view branch, std::string_view commit) {
  // Text that is no forty-digit id parses to nothing, and the function then returns without
  // touching a ref.
  const auto id = git_library::parse_object_id(commit);
  auto opened = git_library::discover_repository(repo);
  if (!id || !opened.ok()) return;
  const std::string ref = fmt::format("refs/remotes/{}", tracking_name(branch));
  auto old = git_library::read_direct_ref(**opened, ref, "read tracking ref");
  // An absent tracking ref compares unequal to the id, so it goes on to be created. The value read
  // here is handed to move_ref as the expected old one, so the update applies only if nobody
  // changed the ref in between.
  if (!old.ok() || *old == id) return;
  (void)git_library::move_ref(**opened, ref, *id, *old, "update by push", "record tracking ref");
}

// Tells whether the commit is present in the local object database. The "^{commit}" suffix
// matters: a bare forty-digit id is accepted as it stands, even for an object that was never
// fetched.
bool has_commit(const fs::path& repo, std::string_view commit) {
  return rev_parse(repo, fmt::format("{}^{{commit}}", commit)).has_value();
}

// Puts the primary checkout's branch back from `moved_to` to `was`, keeping local changes;
// whether it is back.
bool roll_back_branch(const fs::path& repo, std::string_view branch, std::string_view was, std::string_view moved_to) {
  // The reset runs only while the branch still sits on the commit this landing put there, so a
  // commit added by someone else meanwhile is not dropped from it. --keep makes git refuse when a
  // file that differs between the two commits has local changes.
  if (rev_parse(repo, branch) == std::optional<std::string>(moved_to)) {
    (void)runtime::output_bounded(source_git(repo, {"reset", "-q", "--keep", std::string(was)}), "reset --keep");
  }
  // The answer comes from reading the branch again, not from the reset's exit status. It is
  // therefore also true when the branch was at the old commit already.
  return rev_parse(repo, branch) == std::optional<std::string>(was);
}

}  // namespace

// Nothing means origin answered and has no such branch; not reaching origin is an error. A tip
// that is returned is also present locally, which the ancestry checks of the callers need.
base::Result<std::optional<std::string>> remote_branch_tip(const fs::path& repo, std::string_view branch) {
  const auto limit = store::store_push_timeout();
  const std::string ref = fmt::format("refs/heads/{}", branch);
  const auto listed = runtime::output_with_timeout(store_children::network_git(repo, {"ls-remote", "origin", ref}), limit);
  const auto* f = std::get_if<Finished>(&listed);
  if (f == nullptr || !f->success()) {
    return base::error(fmt::format("origin could not be reached to read its {}: {}", branch, compact_failure(listed, limit)));
  }
  const std::string text = base::unicode::to_valid_utf8(f->out);
  const std::string_view view = base::unicode::trim_view(text);
  const std::string tip(view.substr(0, view.find_first_of(" \t\r\n")));
  // A successful ls-remote with no output is how git reports that no ref matched.
  if (tip.empty()) return std::optional<std::string>();
  // The fetch is skipped when the commit is already here, so the usual case costs one round trip.
  // The leading "+" in the refspec lets the tracking ref follow origin even when its branch was
  // rewritten.
  if (!has_commit(repo, tip)) {
    const auto fetched = cw::run_fetch(
        repo,
        store_children::network_git(repo, {"fetch", "-q", "origin", fmt::format("+{}:refs/remotes/{}", ref, tracking_name(branch))}),
        limit);
    const auto* ff = std::get_if<Finished>(&fetched);
    // A failed fetch is forgiven if the commit is present after all, for instance because another
    // process fetched it at the same time.
    if ((ff == nullptr || !ff->success()) && !has_commit(repo, tip)) {
      return base::error(fmt::format("origin's {} could not be fetched: {}", branch, compact_failure(fetched, limit)));
    }
  }
  // Needed for the path without a fetch, where nothing else has brought the tracking ref up to the
  // tip just read.
  record_tracking(repo, branch, tip);
  return std::optional<std::string>(tip);
}

namespace {

// As `publish_branch_commit`; with `with_store` the store is fetched and merged first and
// goes in one atomic push with the branch, tried again while only the store moved on.
// `read_remote` is origin's tip of the branch as the caller has just read it (none: read here).
// The guard sees each store tip before it is pushed: the push is not forced, so what origin
// holds after it is exactly the tip the guard let through.
base::Result<BranchPublish> publish_commit(const fs::path& repo, std::string_view branch, std::string_view commit,
                                           bool with_store, const std::optional<std::string>* read_remote = nullptr,
                                           const PublishGuard& guard = {}) {
  if (!cw::has_coordination_remote(repo)) return BranchPublish{BranchPublish::NoRemote{}};
  // Origin holds the commit when its tip is that commit or a descendant of it. This serves twice:
  // before the push to skip needless work, and after it to recognise a push that landed although
  // the reply was lost.
  const auto holds = [&](const std::optional<std::string>& remote) {
    return remote && (*remote == commit || runtime::is_ancestor(repo, commit, *remote));
  };
  // The pointer and the optional mean different things. A null pointer says nobody has asked
  // origin yet; a pointer to an empty optional says origin was asked and has no such branch.
  auto remote = read_remote != nullptr ? base::Result<std::optional<std::string>>(*read_remote)
                                       : remote_branch_tip(repo, branch);
  if (!remote.ok()) return remote.error();
  if (holds(*remote)) return BranchPublish{BranchPublish::Published{}};
  // Origin has commits that this commit does not contain, so an unforced push could not succeed. A
  // branch absent on origin passes this test and is created by the push.
  if (*remote && !runtime::is_ancestor(repo, **remote, commit)) return BranchPublish{BranchPublish::Moved{}};
  const auto limit = store::store_push_timeout();
  const std::string branch_spec = fmt::format("{}:refs/heads/{}", commit, branch);
  // A configured count of 0 still allows one attempt. Without the store there is nothing to merge
  // between rounds, so repeating the push would change nothing and one attempt is enough.
  const std::uint32_t attempts = with_store ? std::max<std::uint32_t>(1, store::store_sync_retry_attempts()) : 1;
  std::string why;
  for (std::uint32_t round = 0; round < attempts; ++round) {
    if (with_store) {
      // Runs again in each round: origin's newer store commits must be merged into the local store
      // before an unforced push of it can be accepted. A conflict ends the publishing at once,
      // since another round would meet the same records.
      auto synced = store_sync::sync_store_ref(repo);
      if (!synced.ok()) return synced.error();
      if (const auto* conflict = std::get_if<StoreSyncOutcome::Conflict>(&synced->value)) {
        std::string paths;
        for (const auto& path : conflict->paths) paths += (paths.empty() ? "" : ", ") + path;
        return base::error(fmt::format(
            "the store changed here and on origin in the same records ({}); resolve it with `olvet resolve-store`", paths));
      }
      std::vector<std::string> refspecs = {branch_spec};
      // Read after the sync, which may have moved the ref, and before the guard, so the guard
      // judges the merged store. The same value is handed back with a successful push.
      const auto store_tip = rev_parse(repo, store_ref);
      if (guard) {
        // A refusal leaves before the push of this round, so neither the branch nor the store goes
        // out with it.
        if (auto refused = guard(store_tip)) return BranchPublish{BranchPublish::Refused{std::move(*refused)}};
      }
      // Without a local store ref just the branch is pushed, and the guard has been shown an empty
      // tip.
      if (store_tip) refspecs.push_back(fmt::format("{0}:{0}", store_ref));
      const auto attempt = store_sync::publish_refs_atomic_attempt(repo, refspecs, limit);
      // A hard error ends the loop here. A deferred attempt only leaves its message behind and
      // falls through to the check of origin's branch below.
      if (!attempt.result.ok()) return attempt.result.error();
      if (std::holds_alternative<StoreSyncOutcome::Pushed>(attempt.result->value)) {
        // Origin took this store tip under its ref lock: the Done record's save starts from it.
        return BranchPublish{BranchPublish::Published{store_tip}};
      }
      if (const auto* deferred = std::get_if<StoreSyncOutcome::Deferred>(&attempt.result->value)) why = deferred->message;
    } else {
      const auto pushed =
          runtime::output_with_timeout(store_children::network_git(repo, {"push", "-q", "origin", branch_spec}), limit);
      if (const auto* f = std::get_if<Finished>(&pushed); f != nullptr && f->success()) {
        record_tracking(repo, branch, commit);
        return BranchPublish{BranchPublish::Published{}};
      }
      why = compact_failure(pushed, limit);
    }
    // Turned down because another push won, or taken unseen: origin's branch says which.
    auto after = remote_branch_tip(repo, branch);
    // If origin cannot even be read, another round is pointless; the loop ends and the reason of
    // the failed push is reported, not that of the read.
    if (!after.ok()) break;
    // Published is returned without a store tip here: the branch is known to be on origin, but no
    // confirmation says which store tip came with it. Callers must be ready for that field to be
    // empty.
    if (holds(*after)) return BranchPublish{BranchPublish::Published{}};
    // Suppose origin's branch was at A before the push. If it is now at B without our commit,
    // another landing won and the result is Moved. If it is still at A, the branch was not the
    // obstacle and the next round syncs the store again.
    if (*after != *remote) return BranchPublish{BranchPublish::Moved{}};
  }
  return base::error(fmt::format("origin did not take {}: {}", branch, why));
}

}  // namespace

base::Result<BranchPublish> publish_branch_commit(const fs::path& repo, std::string_view branch,
                                                  std::string_view commit, const PublishGuard& guard) {
  // The store goes along exactly when a guard is given, because a guard has a store tip to judge
  // only on that path. Without one, this is a plain push of the branch.
  return publish_commit(repo, branch, commit, static_cast<bool>(guard), nullptr, guard);
}

// Lands the execution branch on the integration branch, here and on origin. The order carries the
// guarantees: all refusals that can be known beforehand come before the local merge, and the push
// comes last, so a failure there has just one local move to undo.
base::Result<IntegrationOutcome> integrate_done_commit(const fs::path& repo, std::string_view issue_id,
                                                       const PublishGuard& guard) {
  const std::string branch = execution_branch(issue_id);
  const auto tip = rev_parse(repo, branch);
  if (!tip) return base::error(fmt::format("execution branch {} has no commit to integrate", branch));
  const std::string target = integration_branch_or_default(repo);
  // The merge and the rollback further down act on the checked-out branch. Were HEAD detached or
  // on another branch, they would move that instead of the target, hence both refusals below.
  const auto current = current_branch(repo);
  if (!current) {
    return base::error(fmt::format(
        "integration refused because the primary checkout has a detached HEAD; switch it to '{}' and retry", target));
  }
  if (*current != target) {
    return base::error(fmt::format(
        "integration refused because the primary checkout is on '{0}', but the integration target is '{1}'; switch "
        "to '{1}' and retry",
        *current, target));
  }
  const auto target_tip = rev_parse(repo, target);
  if (!target_tip) return base::error(fmt::format("branch {} has no commit", target));
  // Words a publishing failure by where the local branch really stands. With `back` true it names
  // the target's old tip; with false it says that the target here already holds the new commit
  // while origin does not. Ids are cut to 12 characters for reading.
  const auto unpublished = [&](const base::Error& why, bool back = true) {
    if (!back) {
      return base::error(fmt::format("{}; {} here holds {} but origin does not, and nothing is marked done — run the "
                                     "landing again once origin is reachable, which publishes both",
                                     why.message, target, tip->substr(0, 12)));
    }
    return base::error(fmt::format("{}; {} was left at {} and nothing was published — run the landing again once "
                                   "origin is reachable",
                                   why.message, target, target_tip->substr(0, 12)));
  };

  // A landing that reached this branch before (a retry) is finished toward origin only.
  if (*target_tip == *tip || runtime::is_ancestor(repo, *tip, *target_tip)) {
    // Pushes the execution tip, not the target's own tip, so later local commits on the target are
    // not published by the retry. If origin already contains the tip, no push is made.
    auto published = publish_branch_commit(repo, target, *tip, guard);
    if (!published.ok()) return unpublished(published.error());
    if (std::holds_alternative<BranchPublish::Moved>(published->value)) {
      return IntegrationOutcome{IntegrationOutcome::NotFastForward{}};
    }
    if (auto* refused = std::get_if<BranchPublish::Refused>(&published->value)) {
      return IntegrationOutcome{IntegrationOutcome::Refused{std::move(refused->reason)}};
    }
    // Reached for a confirmed publish and also when no remote is configured, where the local
    // branch is all there is to integrate into.
    return IntegrationOutcome{IntegrationOutcome::AlreadyIntegrated{}};
  }

  // An ancestry check that fails is treated like a negative one, so the checkout is never moved on
  // an unknown relation.
  if (auto ancestry = git_library::is_ancestor(repo, *target_tip, *tip); !ancestry.ok() || !*ancestry) {
    return IntegrationOutcome{IntegrationOutcome::NotFastForward{}};
  }
  // Origin's branch is read before anything moves here: a candidate based on an older
  // tip than origin's is refused with this checkout untouched.
  std::optional<std::string> origin_tip;
  // Kept so that the later publish can tell "origin was read" from "there is no origin"; an empty
  // origin_tip alone could mean either.
  const bool coordinated = cw::has_coordination_remote(repo);
  if (coordinated) {
    auto remote = remote_branch_tip(repo, target);
    if (!remote.ok()) return unpublished(remote.error());
    if (*remote && !runtime::is_ancestor(repo, **remote, *tip)) {
      return IntegrationOutcome{IntegrationOutcome::NotFastForward{}};
    }
    // Handed on to publish_commit, which saves a second network read and makes the loop compare
    // against the tip that was checked here.
    origin_tip = *remote;
  }

  // Files only touched since the index last saw them do not count as local changes that
  // the fast-forward would overwrite; uncommitted changes stay untouched.
  (void)runtime::output_bounded(source_git(repo, {"update-index", "-q", "--refresh"}), "update-index --refresh");
  // With --ff-only a refusal, such as local changes in a file the merge must write, is returned
  // before anything is sent to origin.
  auto merged = runtime::output_bounded(source_git(repo, {"merge", "--ff-only", branch}), "merge --ff-only");
  if (!merged.ok()) return merged.error();
  if (!merged->success()) {
    return base::error(
        fmt::format("fast-forward of {} to {} failed: {}", target, branch, store_children::text_of(merged->err)));
  }
  // The store is always included here, even without a guard, so the landed code and the board's
  // records reach origin in one atomic push.
  auto published = publish_commit(repo, target, *tip, true, coordinated ? &origin_tip : nullptr, guard);
  // The rollback runs while the arguments are evaluated, so the message is chosen from its real
  // result: a reset that git refuses produces the text saying that the branch still holds the new
  // commit.
  if (!published.ok()) return unpublished(published.error(), roll_back_branch(repo, target, *target_tip, *tip));
  if (std::holds_alternative<BranchPublish::Moved>(published->value)) {
    // Left moved, the branch still holds no Done issue's code: the retry refuses it the same way.
    (void)roll_back_branch(repo, target, *target_tip, *tip);
    return IntegrationOutcome{IntegrationOutcome::NotFastForward{}};
  }
  if (auto* refused = std::get_if<BranchPublish::Refused>(&published->value)) {
    (void)roll_back_branch(repo, target, *target_tip, *tip);
    return IntegrationOutcome{IntegrationOutcome::Refused{std::move(refused->reason)}};
  }
  // Without a remote the outcome is NoRemote, so the pointer is null and the landing is reported
  // as local only. A published landing may still lack a store tip, as when origin turned out to
  // hold the commit already.
  const auto* pushed = std::get_if<BranchPublish::Published>(&published->value);
  return IntegrationOutcome{IntegrationOutcome::FastForwarded{
      target, pushed != nullptr, pushed != nullptr ? pushed->store_tip : std::nullopt}};
}

// Compares content, not commits: two commits with different messages or parents match if their
// trees are identical. The tree must be given as a full id, and a missing execution branch gives
// false.
bool staged_tree_matches_execution_tip(const fs::path& repo, std::string_view issue_id, std::string_view tree) {
  const auto tip_tree = rev_parse(repo, fmt::format("{}^{{tree}}", execution_branch(issue_id)));
  return tip_tree && *tip_tree == tree;
}

// Pushes the branch as it stands when git runs, not a commit fixed earlier, and names the store
// ref in each push. Neither refspec is forced, and as an atomic push either both refs move on
// origin or none does.
base::Result<StoreSyncOutcome> publish_main_and_store_with_timeout(const fs::path& repo, std::string_view branch,
                                                                   std::chrono::milliseconds limit) {
  if (!cw::has_coordination_remote(repo)) return StoreSyncOutcome{StoreSyncOutcome::NoRemote{}};
  const std::vector<std::string> refspecs = {fmt::format("refs/heads/{0}:refs/heads/{0}", branch),
                                             fmt::format("{0}:{0}", store_ref)};
  return store_sync::publish_refs_atomic_attempt(repo, refspecs, limit).result;
}

base::Result<StoreSyncOutcome> publish_main_and_store_background(const fs::path& repo, std::string_view branch) {
  if (!cw::has_coordination_remote(repo)) return StoreSyncOutcome{StoreSyncOutcome::NoRemote{}};
  const auto local = rev_parse(repo, branch);
  const auto remote = rev_parse(repo, tracking_name(branch));
  // Decides from the tracking ref, without asking origin. When the last known remote tip already
  // contains the local branch, only the store has to go out; if either tip cannot be resolved,
  // both refs are pushed.
  if (local && remote && runtime::is_ancestor(repo, *local, *remote)) {
    return store_sync::push_store_ref_with_timeout(repo, store::store_push_timeout());
  }
  return publish_main_and_store_with_timeout(repo, branch, store::store_push_timeout());
}

// ----- hand-off -----------------------------------------------------------------------

base::Status publish_execution_branch(const fs::path& repo, std::string_view issue_id) {
  // Success means "nothing went wrong", not "origin has the branch": having no remote, or no local
  // execution branch, also returns ok. The push is not forced, so origin keeps commits that this
  // side lacks.
  if (!cw::has_coordination_remote(repo)) return base::ok();
  const std::string branch = execution_branch(issue_id);
  if (!rev_parse(repo, fmt::format("refs/heads/{}", branch))) return base::ok();
  const auto limit = store::remote_repo_timeout();
  const auto outcome = runtime::output_with_timeout(
      store_children::network_git(repo, {"push", "origin", fmt::format("refs/heads/{0}:refs/heads/{0}", branch)}),
      limit);
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    return base::error(fmt::format("git push of {} to origin timed out after {}ms", branch, limit.count()));
  }
  if (const auto* e = std::get_if<base::process::Failed>(&outcome)) {
    return base::error(fmt::format("git push of {} to origin could not run: {}", branch, e->message));
  }
  const auto& f = std::get<Finished>(outcome);
  if (!f.success()) {
    return base::error(fmt::format("git push of {} to origin failed: {}", branch, cw::compact_git_error(f.err)));
  }
  return base::ok();
}

// True only when this call brought the branch in. False covers no remote, a branch that already
// exists here, a timeout and a failed fetch, so it cannot be read as "origin has no such branch".
bool fetch_execution_branch(const fs::path& repo, std::string_view issue_id) {
  if (!cw::has_coordination_remote(repo)) return false;
  const std::string branch = execution_branch(issue_id);
  // A local branch is left as it is, since it may hold commits origin has not seen. The fetch
  // below writes straight into refs/heads, which is why this has to be checked first.
  if (rev_parse(repo, fmt::format("refs/heads/{}", branch))) return false;
  const auto outcome = cw::run_fetch(
      repo,
      store_children::network_git(repo, {"fetch", "--no-tags", "origin", fmt::format("refs/heads/{0}:refs/heads/{0}", branch)}),
      store::remote_repo_timeout());
  const auto* f = std::get_if<Finished>(&outcome);
  return f != nullptr && f->success();
}

// ----- restore ------------------------------------------------------------------------

std::vector<std::string> parse_issue_trailers(std::string_view log_output) {
  std::vector<std::string> ids;
  for (const std::string& line : store_children::lines_of(log_output)) {
    // Matches at the start of a line in that exact case, anywhere in a message and not just in its
    // last paragraph. "Issue:" is six characters, so "Issue: AB-1" is cut after the colon and
    // trimmed to "AB-1".
    if (line.size() < 6 || !line.starts_with("Issue:")) continue;
    std::string value = base::unicode::trim(std::string_view(line).substr(6));
    // Duplicates are dropped and the first occurrence keeps its place, so the ids follow the order
    // of the log. An "Issue:" line without a value is skipped.
    if (value.empty() || std::find(ids.begin(), ids.end(), value) != ids.end()) continue;
    ids.push_back(std::move(value));
  }
  return ids;
}

base::Result<std::vector<std::string>> issue_trailers_in_range(const fs::path& repo, std::string_view from,
                                                                std::string_view to) {
  // The range leaves out `from` and includes `to`: the commits made after the restore target up to
  // and including HEAD. %B gives the whole message, which the line parser needs.
  auto log = runtime::git_capture(repo, {"log", "--format=%B", fmt::format("{}..{}", from, to)});
  if (!log.ok()) return log.error();
  return parse_issue_trailers(*log);
}

// Restores without rewriting history. For A-B-C with HEAD at C, restoring A creates a commit D
// whose tree is A's and whose parent is C, then fast-forwards to D. B and C stay reachable and the
// branch can still be pushed without force.
base::Result<RestoreReport> restore_to_commit(const fs::path& repo, std::string_view target) {
  if (runtime::has_dirty_tracked_tree(repo)) {
    return base::error("the working tree has uncommitted tracked changes; commit or stash them before restoring");
  }
  const auto head = rev_parse(repo, "HEAD");
  if (!head) return base::error("could not resolve HEAD; is this a git repository with commits?");
  // The commit the text names (a tag names its commit, not itself).
  const auto resolved = rev_parse(repo, fmt::format("{}^{{commit}}", target));
  if (!resolved) return base::error(fmt::format("could not resolve '{}' to a commit", target));
  if (*resolved == *head) return base::error("HEAD is already at that commit; nothing to restore");
  if (!runtime::is_ancestor(repo, *resolved, *head)) {
    return base::error(fmt::format(
        "'{}' is not an ancestor of HEAD; a restore only rewinds along this branch's own history (DEC-75)", target));
  }
  // Collected before the new commit exists, and before anything is written, so a failing log
  // aborts the restore with the branch untouched.
  auto undone = issue_trailers_in_range(repo, *resolved, *head);
  if (!undone.ok()) return undone.error();

  std::string message = fmt::format("restore: snapshot of {} (safe rewind, DEC-75)\n\n", resolved->substr(0, 8));
  message += fmt::format("The tree of this commit equals {}; the commits after it stay in history.\n", *resolved);
  std::string trailers;
  // The ids go under "Undoes:", not "Issue:". parse_issue_trailers therefore does not take the
  // restore commit itself for work on those issues when a later restore spans it.
  if (!undone->empty()) {
    std::string joined;
    for (const auto& id : *undone) joined += (joined.empty() ? "" : ", ") + id;
    trailers += fmt::format("Undoes: {}\n", joined);
  }
  trailers += fmt::format("Restore-Target: {}", *resolved);
  // One trailer block at the end of the message.
  message += "\n" + trailers;

  // Writes a commit object and moves no ref, so stopping after this step leaves branch and files
  // as they were. The parent is the HEAD resolved at the start.
  auto made = runtime::git_capture(repo, {"commit-tree", fmt::format("{}^{{tree}}", *resolved), "-p", *head, "-m",
                                          message});
  if (!made.ok()) return made.error();
  if (made->empty()) return base::error("git commit-tree produced no commit id");
  // The new commit's parent is the old HEAD, so --ff-only also detects a race: if the branch
  // gained another commit meanwhile, the merge is refused instead of burying that commit. The
  // merge also updates the index and the files.
  Command ff = runtime::git_mut(false);
  ff.arg("-C").arg(repo.string()).arg("merge").arg("--ff-only").arg(*made);
  auto moved = runtime::output_bounded(std::move(ff), "restore fast-forward");
  if (!moved.ok()) return moved.error();
  if (!moved->success()) {
    return base::error(
        fmt::format("could not fast-forward to the safe restore commit: {}", store_children::text_of(moved->err)));
  }
  return RestoreReport{*resolved, *made, std::move(*undone)};
}

// Gathers the conditions restore_to_commit tests, but changes nothing and does not stop at the
// first obstacle, so all of them can be shown together. A read that fails leaves its field at the
// default.
RestorePreviewFacts restore_preview_facts(const fs::path& repo, std::optional<std::string_view> target) {
  RestorePreviewFacts facts;
  facts.dirty_tree = runtime::has_dirty_tracked_tree(repo);
  facts.head = rev_parse(repo, "HEAD");
  if (target) facts.target_commit = rev_parse(repo, fmt::format("{}^{{commit}}", *target));
  if (facts.target_commit) {
    facts.target_tree = rev_parse(repo, fmt::format("{}^{{tree}}", *facts.target_commit));
    if (facts.head) {
      facts.target_is_head = *facts.target_commit == *facts.head;
      facts.target_is_ancestor = runtime::is_ancestor(repo, *facts.target_commit, *facts.head);
    }
  }
  // Paths and issues are listed only for a real rewind. For HEAD itself or a commit off this line
  // of history the range would describe no restore that can happen.
  if (facts.target_is_ancestor && !facts.target_is_head) {
    const std::string& from = *facts.target_commit;
    const std::string& to = *facts.head;
    // Both ends are commit ids resolved above, so the list stays consistent with them even if the
    // branch moves during the preview.
    if (auto diff = runtime::git_capture(repo, {"diff", "--name-only", from, to}); diff.ok()) {
      for (auto& line : store_children::lines_of(*diff, false)) {
        if (!line.empty()) facts.changed_paths.push_back(std::move(line));
      }
    }
    if (auto ids = issue_trailers_in_range(repo, from, to); ids.ok()) facts.undone_issue_ids = std::move(*ids);
    // Finds files a restore would run into. If the target tracks notes.txt, a later commit removed
    // it and an untracked notes.txt now lies in the tree, the path is both changed and untracked.
    // Ignored files are left out by --exclude-standard and do not show up as collisions.
    std::set<std::string> untracked;
    if (auto listed = runtime::git_capture(repo, {"ls-files", "--others", "--exclude-standard"}); listed.ok()) {
      for (auto& line : store_children::lines_of(*listed, false)) {
        if (!line.empty()) untracked.insert(std::move(line));
      }
    }
    for (const auto& path : facts.changed_paths) {
      if (untracked.count(path) > 0) facts.untracked_collisions.push_back(path);
    }
  }
  // Independent of the target, so it is filled in for a preview without one as well. Being only
  // ahead or only behind is no divergence; both counts must be above zero.
  const AheadBehind drift = branch_ahead_behind(repo, "HEAD@{upstream}", "HEAD");
  if (drift.ahead > 0 && drift.behind > 0) facts.upstream_divergence = drift;
  return facts;
}

// ----- sweep ----------------------------------------------------------------------------

namespace {

// An issue protects its worktree and branch while it has an owner and is neither Done nor
// Declined. A finished issue that still names an owner no longer counts.
std::set<std::string> owned_ids_of(const std::vector<model_types::Issue>& issues) {
  std::set<std::string> owned;
  for (const auto& issue : issues) {
    if (!issue.owner_id) continue;
    if (issue.status == model_types::Status::Done || issue.status == model_types::Status::Declined) continue;
    owned.insert(issue.id);
  }
  return owned;
}

}  // namespace

// Nothing and an empty set must be kept apart. An empty set says no issue is owned, which makes
// each worktree a candidate for removal; nothing says ownership is unknown, and then none may be
// touched.
std::optional<std::set<std::string>> durably_owned_ids(const fs::path& repo) {
  auto ws = workspace::Workspace::load(repo);
  if (!ws.ok()) return std::nullopt;
  return owned_ids_of(ws->issues);
}

std::vector<std::string> list_worktree_ids(const fs::path& repo) {
  std::vector<std::string> ids;
  std::error_code ec;
  // The error-code forms are used so that a missing directory gives an empty list instead of an
  // exception. A failure midway ends the loop with the ids found so far.
  fs::directory_iterator it(repo / ".olvet" / "worktrees", ec);
  if (ec) return ids;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    // is_directory follows links, so a link to a directory would pass it; the second test keeps
    // such links out of the list that gc tears down.
    if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
    const std::string name = it->path().filename().string();
    if (!base::unicode::is_valid_utf8(name) || name.starts_with('.')) continue;
    // Only names this program could have made are worktrees of it.
    if (!cw::is_worktree_issue_id(name)) continue;
    ids.push_back(name);
  }
  // Directory order is unspecified; sorting makes the sweep and its report come out the same way
  // for the same worktrees.
  std::sort(ids.begin(), ids.end());
  return ids;
}

namespace {

std::vector<std::string> not_owned(const fs::path& repo, const std::set<std::string>& owned) {
  std::vector<std::string> leaked;
  for (auto& id : list_worktree_ids(repo)) {
    if (owned.count(id) == 0) leaked.push_back(std::move(id));
  }
  return leaked;
}

}  // namespace

std::vector<std::string> leaked_worktree_ids(const fs::path& repo) {
  const auto owned = durably_owned_ids(repo);
  // Unknown ownership reports no leaks, so an empty list does not prove that there are none.
  if (!owned) return {};
  return not_owned(repo, *owned);
}

// Judges by the issues the caller has already loaded, which avoids loading the workspace again and
// keeps the answer in line with what the caller shows.
std::vector<std::string> leaked_worktree_ids(const fs::path& repo, const std::vector<model_types::Issue>& issues) {
  return not_owned(repo, owned_ids_of(issues));
}

// Worktrees go before branches, because git refuses to delete a branch that a worktree has checked
// out. An error stops the sweep where it is: removals already done stay done, and the error is
// returned in place of the report.
base::Result<GcReport> gc(const fs::path& repo) {
  const std::string target = integration_branch_or_default(repo);
  const auto owned = durably_owned_ids(repo);
  GcReport report;
  if (!owned) return report;
  for (const auto& id : list_worktree_ids(repo)) {
    if (owned->count(id) > 0) continue;
    // Claimed since the sweep began? Read ownership again right before the teardown.
    const auto fresh = durably_owned_ids(repo);
    // Skips the worktree when it has been claimed since, and also when ownership can no longer be
    // read, since that is no evidence that it is free.
    if (!fresh || fresh->count(id) > 0) continue;
    // With refuse_dirty set, uncommitted work survives the sweep; such a worktree is reported with
    // the number of its uncommitted entries.
    auto teardown = cw::remove_worktree(repo, id, /*refuse_dirty=*/true);
    if (!teardown.ok()) return teardown.error();
    if (std::holds_alternative<cw::WorktreeTeardown::Removed>(teardown->value)) {
      report.removed_worktrees.push_back(id);
    } else if (const auto* refused = std::get_if<cw::WorktreeTeardown::Refused>(&teardown->value)) {
      report.kept_worktrees.emplace_back(id, refused->uncommitted.size());
    }
  }
  auto branches = list_execution_branches(repo);
  if (!branches.ok()) return branches.error();
  for (const ExecutionBranch& entry : *branches) {
    const std::string& branch = entry.branch;
    const std::string& id = entry.issue_id;
    if (owned->count(id) > 0) continue;
    // Remembers the worktrees refused above, whose branches must survive with them. The merge test
    // still comes first, so an unmerged branch is reported as such whether or not its worktree was
    // kept.
    const bool kept_worktree = std::any_of(report.kept_worktrees.begin(), report.kept_worktrees.end(),
                                           [&](const auto& kept) { return kept.first == id; });
    const bool merged = branch_is_merged(repo, branch, target);
    if (!merged) {
      report.kept_unmerged_branches.push_back(branch);
      continue;
    }
    if (kept_worktree) continue;  // the kept worktree still has it checked out
    if (auto s = delete_branch(repo, branch); !s) return s.error();
    report.deleted_branches.push_back(branch);
  }
  return report;
}

// ----- user sync ------------------------------------------------------------------------

namespace {

de::StepFields fields(std::optional<std::string> ref_name, std::optional<std::string> from_sha = std::nullopt,
                      std::optional<std::string> to_sha = std::nullopt,
                      std::optional<std::string> detail = std::nullopt) {
  return de::StepFields{std::move(ref_name), std::move(from_sha), std::move(to_sha), std::move(detail)};
}

// The fetch's error text, or nothing when it succeeded.
std::optional<std::string> fetch_branch(const fs::path& repo, std::string_view branch) {
  const auto limit = store::remote_repo_timeout();
  const auto outcome =
      cw::run_fetch(repo, store_children::network_git(repo, {"fetch", "origin", std::string(branch)}), limit);
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    return fmt::format("git fetch timed out after {}ms", limit.count());
  }
  // The text returned here matters to the caller: sync_with_remote searches it to tell a branch
  // missing on origin from a real failure.
  if (const auto* e = std::get_if<base::process::Failed>(&outcome)) return e->message;
  const auto& f = std::get<Finished>(outcome);
  if (!f.success()) return cw::compact_git_error(f.err);
  return std::nullopt;
}

enum class Board { Current, Updated, Attention };

// Folds the store outcome into what a user needs to know. A queued push counts as updated, since
// the change is already recorded here. No remote, a deferral and a conflict all fall to the last
// case, as would an alternative added later.
Board board_of(const StoreSyncOutcome& store) {
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, StoreSyncOutcome::UpToDate>) {
          return Board::Current;
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::Pushed> || std::is_same_v<T, StoreSyncOutcome::Queued> ||
                             std::is_same_v<T, StoreSyncOutcome::Pulled>) {
          return Board::Updated;
        } else {
          return Board::Attention;
        }
      },
      store.value);
}

std::string_view board_line(Board board) {
  switch (board) {
    case Board::Current: return "Olvet board: current";
    case Board::Updated: return "Olvet board: updated";
    case Board::Attention: break;
  }
  return "Olvet board: needs attention";
}

constexpr std::string_view all_need_attention =
    "The Olvet board and project files need attention. Ask your agent to reconcile them.";

}  // namespace

// Writes a Started record before the store can move and a closing record after it, so an
// interrupted sync leaves a visible open step. The ref is read on both sides, and the pair of ids
// in the closing record shows whether it moved.
StoreSyncOutcome reconcile_store_recorded(const fs::path& repo, de::SyncCycle& cycle) {
  const auto before = rev_parse(repo, store_ref);
  cycle.record(de::SyncStep::ReconcileStore, de::StepState::Started, fields(std::string(store_ref), before));
  auto synced = store_sync::sync_store_ref(repo);
  // An error becomes a Deferred outcome, so the caller always has a store result to put in its
  // report and the step is logged as failed with the message.
  StoreSyncOutcome outcome =
      synced.ok() ? *synced : StoreSyncOutcome{StoreSyncOutcome::Deferred{synced.message()}};
  const auto after = rev_parse(repo, store_ref);
  de::StepState state = de::StepState::Ok;
  std::string detail;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, StoreSyncOutcome::NoRemote>) {
          state = de::StepState::Skipped;
          detail = "no coordination remote";
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::UpToDate>) {
          detail = "already in step";
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::Pushed>) {
          detail = "published to the remote";
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::Queued>) {
          detail = "recorded; push backgrounded";
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::Pulled>) {
          detail = "fast-forwarded from the remote";
        } else if constexpr (std::is_same_v<T, StoreSyncOutcome::Deferred>) {
          state = de::StepState::Failed;
          detail = v.message;
        } else {
          // Only a conflict is left here. The access to its paths makes a new alternative without
          // that member fail to compile, rather than be logged as a conflict.
          state = de::StepState::Refused;
          std::string joined;
          for (const auto& p : v.paths) joined += (joined.empty() ? "" : ", ") + p;
          detail = "conflict: " + joined;
        }
      },
      outcome.value);
  cycle.record(de::SyncStep::ReconcileStore, state, fields(std::string(store_ref), before, after, detail));
  return outcome;
}

// Chooses by local commits ahead and remote commits behind. 0 and 0 is current; 0 and 2
// fast-forwards, or refuses on a dirty tree; 1 and 2 is diverged and left to the user; 1 and 0
// pushes. The first three cases still reconcile the store, and the last sends it along with the
// branch.
SyncReport sync_with_remote(const fs::path& repo) {
  using R = SyncReport;
  using de::StepState;
  using de::SyncStep;
  // This check and the one for a detached HEAD come before the cycle starts, so a sync that cannot
  // begin leaves no records.
  if (!cw::has_coordination_remote(repo)) return R{R::NoRemote{}};
  const auto current = current_branch(repo);
  if (!current) return R{R::Detached{}};
  const std::string& branch = *current;

  de::SyncCycle cycle = de::SyncCycle::start(repo);
  cycle.record(SyncStep::Fetch, StepState::Started, fields(branch));
  if (auto error = fetch_branch(repo, branch)) {
    // Relies on git's English wording for a ref the remote lacks. With other wording, a branch
    // that was never pushed would be reported as a failed fetch.
    if (error->find("find remote ref") != std::string::npos) {
      cycle.record(SyncStep::Fetch, StepState::Skipped,
                   fields(branch, std::nullopt, std::nullopt, "branch not on the remote yet"));
      return R{R::NoUpstream{branch}};
    }
    cycle.record(SyncStep::Fetch, StepState::Failed, fields(branch, std::nullopt, std::nullopt, *error));
    return R{R::Failed{*error}};
  }
  const std::string tracking = tracking_name(branch);
  // A fetch can succeed without leaving a tracking ref, for instance when the remote's fetch rule
  // does not cover this branch. There is then nothing to compare with, and the result is the same
  // as for a branch unknown to the remote.
  const auto remote_tip = rev_parse(repo, tracking);
  if (!remote_tip) {
    cycle.record(SyncStep::Fetch, StepState::Skipped,
                 fields(branch, std::nullopt, std::nullopt, "no upstream on the remote"));
    return R{R::NoUpstream{branch}};
  }
  cycle.record(SyncStep::Fetch, StepState::Ok, fields(tracking, std::nullopt, *remote_tip));

  // The tracking ref is the base and the local branch the tip, so `ahead` counts local commits
  // origin lacks and `behind` counts the reverse. Swapping the arguments would swap pushing and
  // fast-forwarding.
  const AheadBehind drift = branch_ahead_behind(repo, tracking, branch);
  const bool dirty = runtime::has_dirty_tracked_tree(repo);
  if (drift.ahead == 0 && drift.behind == 0) {
    return R{R::Current{branch, reconcile_store_recorded(repo, cycle)}};
  }
  // Dirtiness matters only when files would have to change. A branch that is purely ahead is
  // pushed even from a dirty tree, since a push sends commits and leaves the working files alone.
  if (drift.ahead == 0 && dirty) {
    cycle.record(SyncStep::FastForwardMain, StepState::Refused,
                 fields(branch, std::nullopt, std::nullopt,
                        fmt::format("behind {} but the working tree is dirty", drift.behind)));
    return R{R::DirtyBehind{branch, drift.behind, reconcile_store_recorded(repo, cycle)}};
  }
  if (drift.ahead == 0) {
    const auto before = rev_parse(repo, "HEAD");
    cycle.record(SyncStep::FastForwardMain, StepState::Started, fields(branch, before));
    // On failure the store is not reconciled and the report carries just the message, as after a
    // failed fetch.
    if (auto s = fast_forward_branch(repo, tracking); !s) {
      cycle.record(SyncStep::FastForwardMain, StepState::Failed, fields(branch, before, std::nullopt, s.message()));
      return R{R::Failed{s.message()}};
    }
    cycle.record(SyncStep::FastForwardMain, StepState::Ok, fields(branch, before, rev_parse(repo, "HEAD")));
    return R{R::FastForwarded{branch, drift.behind, reconcile_store_recorded(repo, cycle)}};
  }
  // Both sides have commits of their own, so neither a fast-forward nor an unforced push can work.
  // The branch is left alone and only the board is brought up to date.
  if (drift.behind > 0) {
    cycle.record(SyncStep::FastForwardMain, StepState::Refused,
                 fields(branch, std::nullopt, std::nullopt,
                        fmt::format("diverged ({} ahead, {} behind)", drift.ahead, drift.behind)));
    return R{R::Diverged{branch, drift.ahead, drift.behind, reconcile_store_recorded(repo, cycle)}};
  }

  const auto from = rev_parse(repo, "HEAD");
  cycle.record(SyncStep::AtomicPush, StepState::Started,
               fields(branch, from, std::nullopt, fmt::format("main + store \u2192 {}", "origin")));
  auto published = publish_main_and_store_with_timeout(repo, branch, store::store_push_timeout());
  if (!published.ok()) {
    cycle.record(SyncStep::AtomicPush, StepState::Failed, fields(std::nullopt, std::nullopt, std::nullopt, published.message()));
    return R{R::Failed{published.message()}};
  }
  // Only a confirmed push counts as published. Apart from the missing remote handled next, any
  // other outcome, even a queued one, ends as "push not confirmed".
  if (std::holds_alternative<StoreSyncOutcome::Pushed>(published->value)) {
    cycle.record(SyncStep::AtomicPush, StepState::Ok,
                 fields(branch, from, rev_parse(repo, "HEAD"), "main + store verified on the remote"));
    return R{R::Published{branch, drift.ahead}};
  }
  if (std::holds_alternative<StoreSyncOutcome::NoRemote>(published->value)) {
    cycle.record(SyncStep::AtomicPush, StepState::Skipped,
                 fields(std::nullopt, std::nullopt, std::nullopt, "no coordination remote"));
    return R{R::NoRemote{}};
  }
  const std::string shown = store::store_sync_outcome_text(*published);
  cycle.record(SyncStep::AtomicPush, StepState::Failed,
               fields(std::nullopt, std::nullopt, std::nullopt, fmt::format("push not confirmed ({})", shown)));
  return R{R::Failed{fmt::format("push not confirmed on the remote ({})", shown)}};
}

std::string SyncReport::ui_summary() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        constexpr std::string_view attention = "Project files: need attention";
        // These results hold no store outcome, because the sync ended before one was reached or
        // confirmed, so the board is reported as needing attention too.
        if constexpr (std::is_same_v<T, NoRemote> || std::is_same_v<T, Detached> || std::is_same_v<T, NoUpstream> ||
                      std::is_same_v<T, Failed>) {
          return fmt::format("{}. {}.", attention, board_line(Board::Attention));
        } else if constexpr (std::is_same_v<T, DirtyBehind> || std::is_same_v<T, Diverged>) {
          // Files and board are judged separately: a dirty tree that is behind, with a store
          // already in step, reads "Project files: need attention. Olvet board: current."
          return fmt::format("{}. {}.", attention, board_line(board_of(v.store)));
        } else if constexpr (std::is_same_v<T, FastForwarded>) {
          return fmt::format("Project files: updated. {}.", board_line(board_of(v.store)));
        } else if constexpr (std::is_same_v<T, Published>) {
          // The store went out in the same atomic push as the branch, so the board counts as
          // updated without an outcome of its own.
          return fmt::format("Project files: published. {}.", board_line(Board::Updated));
        } else {
          return fmt::format("Project files: current. {}.", board_line(board_of(v.store)));
        }
      },
      value);
}

// Each path returns a string literal or a constant of static lifetime, so the view stays valid
// after the report is destroyed.
std::string_view SyncReport::ui_explanation() const {
  return std::visit(
      [](const auto& v) -> std::string_view {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Current>) {
          // The switch has no default, so a compiler that warns about unhandled enumerators can
          // point out a new Board value here; at run time such a value would reach the final
          // return.
          switch (board_of(v.store)) {
            case Board::Current: return "Project files and the Olvet board are current.";
            case Board::Updated: return "Project files were already current, and the Olvet board was updated.";
            case Board::Attention: return "Project files are current, but the Olvet board needs attention.";
          }
        } else if constexpr (std::is_same_v<T, FastForwarded>) {
          switch (board_of(v.store)) {
            case Board::Current: return "Project files were updated, and the Olvet board was already current.";
            case Board::Updated: return "Project files and the Olvet board were updated.";
            case Board::Attention: return "Project files were updated, but the Olvet board needs attention.";
          }
        } else if constexpr (std::is_same_v<T, DirtyBehind> || std::is_same_v<T, Diverged>) {
          switch (board_of(v.store)) {
            case Board::Current:
              return "The Olvet board is current, but project files need attention. Ask your agent to reconcile them.";
            case Board::Updated:
              return "Olvet updated the board, but project files need attention. Ask your agent to reconcile them.";
            case Board::Attention: return all_need_attention;
          }
        } else if constexpr (std::is_same_v<T, Published>) {
          return "Project files and the Olvet board were updated.";
        }
        // Serves the results without a store outcome: no remote, detached HEAD, no upstream and
        // failure. It also gives the lambda a return value on the path after the switches.
        return all_need_attention;
      },
      value);
}

}  // namespace olvet::model::git_remote::integration
