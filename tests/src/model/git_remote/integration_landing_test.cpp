// Branch facts, landing and publishing, restore, sweep and the user sync, on real
// repositories with a local bare `origin`.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "src/model/durability_events.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/origin_fixture.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "src/model/workspace_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace cw = olvet::model::git_remote::claims_worktree;
namespace de = olvet::model::durability_events;
namespace ig = olvet::model::git_remote::integration;
namespace fs = std::filesystem;
using git_test::file_text;
using git_test::git;
using git_test::git_outcome;
using git_test::OriginFixture;
using ig::IntegrationOutcome;
using ig::StoreSyncOutcome;
using ig::SyncReport;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;

namespace {

// An execution branch olvet/<id> one commit ahead of main, made in its worktree.
std::string commit_on_execution_branch(const OriginFixture& f, const std::string& id, const std::string& file) {
  // The worktree comes first because the commit is made inside it, which advances the execution
  // branch and leaves the primary checkout's main where it was. The blank line before "Issue:"
  // makes that line a trailer, which the restore code can collect.
  auto wt = cw::create_worktree(f.root, id);
  EXPECT_TRUE(wt.ok()) << wt.message();
  return OriginFixture::commit_file(*wt, file, id + "\n", "work of " + id + "\n\nIssue: " + id);
}

// Pushes to origin hang: its push URL goes through an SSH command that sleeps.
struct HangingPush {
  // The script sleeps for 5 seconds against a limit of 300 milliseconds, so the push is cut off
  // long before it could end. One retry setting keeps the tests from waiting through more
  // attempts.
  EnvGuard ssh;
  EnvGuard limit{"OLVET_STORE_PUSH_TIMEOUT_MS", "300"};
  EnvGuard retries{"OLVET_STORE_SYNC_RETRIES", "1"};
  HangingPush(const OriginFixture& f, const fs::path& script)
      : ssh("GIT_SSH_COMMAND", (script.string()).c_str()) {
    EXPECT_TRUE(base::atomic_file::write_file_atomic(script, "#!/bin/sh\nsleep 5\n").ok());
    // SSH commands are started as programs, so the script needs its execute bit.
    fs::permissions(script, fs::perms::owner_all);
    // Only pushes use pushurl. Fetches and remote reads still go to the local origin, so the code
    // under test can see origin's state and fails just at the push. This setting stays in the
    // fixture's repository after the guards are gone.
    git(f.root, {"config", "remote.origin.pushurl", "ssh://stub/x"});
  }
};

// Makes origin refuse any push that includes the store ref. A pre-receive hook runs once for the
// whole push and its failure refuses all refs in it; a push without the store reaches "exit 0".
// The ASSERT inside leaves only this helper, not the calling test.
void refuse_store_on_origin(const OriginFixture& f) {
  const fs::path hook = f.origin / "hooks/pre-receive";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(
                  hook, "#!/bin/sh\nwhile read old new ref; do\n  [ \"$ref\" = refs/olvet/store ] && "
                        "{ echo 'store refused' >&2; exit 1; }\ndone\nexit 0\n")
                  .ok());
  // Git skips a hook that is not executable, and the push would then go through.
  fs::permissions(hook, fs::perms::owner_all);
}

// Reads the events back from disk, so the tests see what was really recorded and not what a call
// returned.
std::vector<de::DurabilityEvent> journal(const fs::path& root) { return de::load_events(root); }

}  // namespace

// The argument `false` gives a repository without origin. The facts are checked in an order that
// builds up: a branch on main's own commit counts as merged, an absent one does not, and one with
// a commit of its own is ahead by 1.
TEST(IntegrationBranchFacts, MergedDriftAndListing) {
  OriginFixture f(false);
  const std::string head = f.head(f.root);
  git(f.root, {"branch", "olvet/A-1"});
  EXPECT_TRUE(ig::branch_is_merged(f.root, "olvet/A-1", "main"));
  EXPECT_FALSE(ig::branch_is_merged(f.root, "olvet/none", "main"));
  // Here absence is as good as merged, unlike in branch_is_merged above, where a missing branch
  // gives false. The two answers must not be swapped in callers.
  EXPECT_TRUE(ig::execution_branch_absent_or_merged(f.root, "Z-9"));
  commit_on_execution_branch(f, "B-2", "b.txt");
  EXPECT_FALSE(ig::branch_is_merged(f.root, "olvet/B-2", "main"));
  EXPECT_FALSE(ig::execution_branch_absent_or_merged(f.root, "B-2"));
  EXPECT_EQ(ig::branch_ahead_behind(f.root, "main", "olvet/B-2"), (ig::AheadBehind{1, 0}));
  // A name that does not resolve gives zero on both sides and no error, so 0/0 alone does not
  // prove that two branches agree.
  EXPECT_EQ(ig::branch_ahead_behind(f.root, "origin/main", "main"), (ig::AheadBehind{0, 0})) << "no upstream";

  // The first number is "behind" and the second "ahead", so "3\t5" becomes {5, 3}. A field that is
  // missing or unreadable counts as 0 without spoiling the other: "4" gives {0, 4} and "x 1" gives
  // {1, 0}. A plus sign is accepted and a minus is not. 4294967296 is one more than 32 bits can
  // hold and counts as 0 too.
  struct Case {
    std::string output;
    ig::AheadBehind counts;
  } drift[] = {
      {"3\t5\n", {5, 3}}, {"+2 7", {7, 2}}, {"4", {0, 4}}, {"x 1", {1, 0}}, {"4294967296 1", {1, 0}}, {"", {0, 0}},
      {"1 -2", {0, 1}},
  };
  for (const auto& c : drift) EXPECT_EQ(ig::parse_ahead_behind(c.output), c.counts) << c.output;

  // Blank lines and other branches are dropped, a carriage return is trimmed and the result is
  // sorted by name. The bare prefix "olvet/" stays in, with an empty id, so users of the list must
  // be ready for that.
  EXPECT_EQ(ig::parse_execution_branches("olvet/B-2\nolvet/A-1\r\n\n  \nfeature/x\nolvet/\n"),
            (std::vector<ig::ExecutionBranch>{{"olvet/", ""}, {"olvet/A-1", "A-1"}, {"olvet/B-2", "B-2"}}));
  auto listed = ig::list_execution_branches(f.root);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(*listed, (std::vector<ig::ExecutionBranch>{{"olvet/A-1", "A-1"}, {"olvet/B-2", "B-2"}}));

  // Both calls look alike, but only A-1 is merged. B-2 holds a commit that main lacks, so it
  // stays.
  ig::delete_execution_branch_if_merged(f.root, "A-1");
  ig::delete_execution_branch_if_merged(f.root, "B-2");
  EXPECT_FALSE(git_outcome(f.root, {"rev-parse", "--verify", "olvet/A-1"}).success());
  EXPECT_TRUE(git_outcome(f.root, {"rev-parse", "--verify", "olvet/B-2"}).success());
  EXPECT_TRUE(ig::delete_branch(f.root, "olvet/B-2").message().starts_with("git branch failed: ")) << "never -D";

  // A diverged target is not fast-forwarded.
  OriginFixture::commit_file(f.root, "m.txt", "m\n", "main moves");
  // Main now has a commit that B-2 lacks, and B-2 has one that main lacks. The last check, that
  // `head` differs from `moved`, confirms that main had really advanced before the refused
  // fast-forward.
  const std::string moved = f.head(f.root);
  auto ff = ig::fast_forward_branch(f.root, "olvet/B-2");
  ASSERT_FALSE(ff.ok());
  EXPECT_TRUE(ff.message().starts_with("fast-forward to olvet/B-2 failed: ")) << ff.message();
  EXPECT_EQ(f.head(f.root), moved);
  EXPECT_NE(head, moved);
}

TEST(IntegrationBranchFacts, RemoteTipReadBack) {
  OriginFixture f;
  const std::string head = f.head(f.root);
  // True needs both the branch on origin and the exact id. A wrong id and an unknown branch give
  // the same false.
  EXPECT_TRUE(ig::remote_ref_matches(f.root, "main", head));
  EXPECT_FALSE(ig::remote_ref_matches(f.root, "main", "0000"));
  EXPECT_FALSE(ig::remote_ref_matches(f.root, "nowhere", head));
  // Read in-process: no git child is needed to know that origin exists.
  EnvGuard no_path("PATH", "");
  EXPECT_TRUE(cw::has_coordination_remote(f.root));
  // The tip does match, as shown above, yet the answer is false once git cannot run. False
  // therefore means "not confirmed", not "different".
  EXPECT_FALSE(ig::remote_ref_matches(f.root, "main", head)) << "git cannot start";
}

// Walks through the refusals one at a time: no branch, the wrong branch checked out, a detached
// HEAD. Main is compared at the end to show that none of them moved it.
TEST(IntegrationLanding, RefusalsChangeNothing) {
  OriginFixture f;
  const std::string main_before = f.head(f.root);
  EXPECT_EQ(ig::integrate_done_commit(f.root, "A-1").message(), "execution branch olvet/A-1 has no commit to integrate");
  commit_on_execution_branch(f, "A-1", "x.txt");
  git(f.root, {"checkout", "-q", "-b", "side"});
  EXPECT_EQ(ig::integrate_done_commit(f.root, "A-1").message(),
            "integration refused because the primary checkout is on 'side', but the integration target is 'main'; "
            "switch to 'main' and retry");
  git(f.root, {"checkout", "-q", "--detach", "main"});
  EXPECT_EQ(ig::integrate_done_commit(f.root, "A-1").message(),
            "integration refused because the primary checkout has a detached HEAD; switch it to 'main' and retry");
  git(f.root, {"checkout", "-q", "main"});
  EXPECT_EQ(git(f.root, {"rev-parse", "main"}), main_before);

  // Main and A-1 now diverge. This comes back as a successful call with the NotFastForward
  // outcome, so a caller that checks only ok() would take it for a landing.
  OriginFixture::commit_file(f.root, "m.txt", "m\n", "main moves on");
  auto not_ff = ig::integrate_done_commit(f.root, "A-1");
  ASSERT_TRUE(not_ff.ok()) << not_ff.message();
  EXPECT_EQ(*not_ff, IntegrationOutcome{IntegrationOutcome::NotFastForward{}});
  // Q-1 has no execution branch, so there is no tip to match and the answer is false, whatever
  // tree is given.
  EXPECT_FALSE(ig::staged_tree_matches_execution_tip(f.root, "Q-1", git(f.root, {"rev-parse", "HEAD^{tree}"})));
}

TEST(IntegrationLandingLongTest, FastForwardsAndPublishesBothRefsAtomically) {
  OriginFixture f;
  // This tip is what both main branches must point to at the end. Equal ids there show a true
  // fast-forward with no merge commit in between.
  const std::string tip = commit_on_execution_branch(f, "A-1", "x.txt");
  EXPECT_TRUE(ig::staged_tree_matches_execution_tip(f.root, "A-1", git(f.root, {"rev-parse", "olvet/A-1^{tree}"})));
  const std::string store = OriginFixture::commit_file(f.root, "keep.txt", "local\n", "unrelated");
  // Takes main back to where the execution branch started. With the "unrelated" commit still on
  // it, main would have diverged and could not be fast-forwarded.
  git(f.root, {"reset", "-q", "--hard", "HEAD^"});
  // Puts the local store one commit ahead of origin's, so the landing has a store change to
  // publish together with main.
  git(f.root, {"update-ref", "refs/olvet/store", git(f.root, {"commit-tree", "HEAD^{tree}", "-p", "refs/olvet/store",
                                                              "-m", "store 2"})});
  (void)store;
  // An untracked file in the primary checkout neither blocks the landing nor is lost in it.
  f.place.write("work/untracked.txt", "stays\n");
  auto landed = ig::integrate_done_commit(f.root, "A-1");
  ASSERT_TRUE(landed.ok()) << landed.message();
  // The outcome carries the target branch, whether it was published, and the store tip.
  EXPECT_EQ(*landed, (IntegrationOutcome{IntegrationOutcome::FastForwarded{
                        "main", true, git(f.root, {"rev-parse", "refs/olvet/store"})}}))
      << "the store tip origin took in the same push";
  EXPECT_EQ(git(f.root, {"rev-parse", "main"}), tip);
  EXPECT_EQ(f.origin_ref("refs/heads/main"), tip);
  EXPECT_EQ(f.origin_ref("refs/olvet/store"), git(f.root, {"rev-parse", "refs/olvet/store"}));
  EXPECT_EQ(file_text(f.root / "x.txt"), "A-1\n");
  EXPECT_EQ(file_text(f.root / "untracked.txt"), "stays\n");

  // Repeating a landing is harmless: main already contains the tip, which is reported as its own
  // outcome and not as an error.
  auto twice = ig::integrate_done_commit(f.root, "A-1");
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(*twice, IntegrationOutcome{IntegrationOutcome::AlreadyIntegrated{}});
}

TEST(IntegrationLandingLongTest, WithoutOriginAHangingOrARefusingRemote) {
  {
    OriginFixture f(false);
    const std::string tip = commit_on_execution_branch(f, "A-1", "x.txt");
    // Set only after the fixture and the commit are made, since those need git. From here no git
    // child can be found, so NoRemote has to be decided without one.
    EnvGuard no_path("PATH", "");
    auto published = ig::publish_main_and_store_with_timeout(f.root, "main", std::chrono::seconds(1));
    ASSERT_TRUE(published.ok());
    EXPECT_EQ(*published, StoreSyncOutcome{StoreSyncOutcome::NoRemote{}}) << "no git ran";
    EXPECT_EQ(*ig::publish_main_and_store_background(f.root, "main"), StoreSyncOutcome{StoreSyncOutcome::NoRemote{}});
    (void)tip;
  }
  {
    OriginFixture f(false);
    const std::string tip = commit_on_execution_branch(f, "A-1", "x.txt");
    auto landed = ig::integrate_done_commit(f.root, "A-1");
    ASSERT_TRUE(landed.ok()) << landed.message();
    // Without origin the local fast-forward is the whole landing. It succeeds with the published
    // flag false and no store tip.
    EXPECT_EQ(*landed, (IntegrationOutcome{IntegrationOutcome::FastForwarded{"main", false, std::nullopt}}));
    EXPECT_EQ(f.head(f.root), tip);
  }
  {
    OriginFixture f;
    const std::string before = f.origin_ref("refs/heads/main");
    const std::string tip = commit_on_execution_branch(f, "A-1", "x.txt");
    // Comes after the execution commit so that only the landing meets the hanging push. The script
    // lies beside the working repository, not in it, and so does not show up as an untracked file.
    HangingPush hang(f, f.place.root / "slow-ssh");
    auto landed = ig::integrate_done_commit(f.root, "A-1");
    ASSERT_FALSE(landed.ok()) << "a landing origin never took is no landing";
    // The message gives the first 12 digits of the commit main was left at, so the user can see
    // that the fast-forward was undone.
    EXPECT_NE(landed.message().find("main was left at " + before.substr(0, 12) + " and nothing was published"),
              std::string::npos)
        << landed.message();
    EXPECT_EQ(f.head(f.root), before) << "local main went back";
    EXPECT_EQ(f.origin_ref("refs/heads/main"), before);
    (void)tip;
  }
  {
    OriginFixture f;
    const std::string before = f.origin_ref("refs/heads/main");
    const std::string tip = commit_on_execution_branch(f, "A-1", "x.txt");
    // The store must be ahead of origin, or it would not be part of the push and the hook would
    // find nothing to refuse.
    git(f.root, {"update-ref", "refs/olvet/store",
                 git(f.root, {"commit-tree", "HEAD^{tree}", "-p", "refs/olvet/store", "-m", "store 2"})});
    refuse_store_on_origin(f);
    auto landed = ig::integrate_done_commit(f.root, "A-1");
    ASSERT_FALSE(landed.ok());
    // Local main was moved before the push and is put back when the push fails. Otherwise it would
    // hold a landing that origin does not have.
    EXPECT_EQ(f.head(f.root), before) << "local main went back";
    EXPECT_EQ(f.origin_ref("refs/heads/main"), before) << "atomic: origin's main did not move either";
    (void)tip;
  }
}

// Origin's main already equals the local one here, so only the store needs pushing. The refusal
// comes back as a successful call with a Deferred outcome; after the hook is removed, the same
// call pushes the same store commit.
TEST(IntegrationLandingLongTest, BackgroundPublishPushesTheStoreAloneWhenTheBranchIsThere) {
  OriginFixture f;
  refuse_store_on_origin(f);
  git(f.root, {"update-ref", "refs/olvet/store",
               git(f.root, {"commit-tree", "HEAD^{tree}", "-p", "refs/olvet/store", "-m", "store 2"})});
  auto store_only = ig::publish_main_and_store_background(f.root, "main");
  ASSERT_TRUE(store_only.ok()) << store_only.message();
  EXPECT_TRUE(std::holds_alternative<StoreSyncOutcome::Deferred>(store_only->value));
  fs::remove(f.origin / "hooks/pre-receive");
  auto pushed = ig::publish_main_and_store_background(f.root, "main");
  ASSERT_TRUE(pushed.ok()) << pushed.message();
  EXPECT_EQ(*pushed, StoreSyncOutcome{StoreSyncOutcome::Pushed{}});
  EXPECT_EQ(f.origin_ref("refs/olvet/store"), git(f.root, {"rev-parse", "refs/olvet/store"}));

  // Now the branch is ahead too, so the call has to bring origin's main up as well.
  const std::string ahead = OriginFixture::commit_file(f.root, "n.txt", "n\n", "ahead");
  auto both = ig::publish_main_and_store_background(f.root, "main");
  ASSERT_TRUE(both.ok()) << both.message();
  EXPECT_EQ(*both, StoreSyncOutcome{StoreSyncOutcome::Pushed{}});
  EXPECT_EQ(f.origin_ref("refs/heads/main"), ahead);
}

TEST(IntegrationRestoreLongTest, ASafeRewindCommit) {
  OriginFixture f(false);
  const std::string target = f.head(f.root);
  OriginFixture::commit_file(f.root, "a1.txt", "1\n", "land A-1\n\nIssue: A-1");
  // This commit has two Issue trailers and repeats A-1 from the commit before it, which tests both
  // the order and the removal of duplicates.
  OriginFixture::commit_file(f.root, "b2.txt", "2\n", "land B-2\n\nIssue: B-2\nIssue: A-1");
  const std::string head = f.head(f.root);

  auto preview = ig::restore_preview_facts(f.root, target);
  EXPECT_EQ(preview.head, head);
  EXPECT_EQ(preview.target_commit, target);
  EXPECT_EQ(preview.target_tree, git(f.root, {"rev-parse", target + "^{tree}"}));
  EXPECT_TRUE(preview.target_is_ancestor);
  EXPECT_FALSE(preview.target_is_head);
  EXPECT_EQ(preview.changed_paths, (std::vector<std::string>{"a1.txt", "b2.txt"}));
  // The newest commit is read first: it gives B-2 and then A-1, and the A-1 of the older commit is
  // already in the list.
  EXPECT_EQ(preview.undone_issue_ids, (std::vector<std::string>{"B-2", "A-1"}));
  EXPECT_TRUE(preview.untracked_collisions.empty());
  // The repository has no upstream, so there is no divergence to report. Nothing is used for that,
  // not 0/0.
  EXPECT_EQ(preview.upstream_divergence, std::nullopt);

  auto at_head = ig::restore_preview_facts(f.root, "HEAD");
  EXPECT_TRUE(at_head.target_is_head);
  EXPECT_TRUE(at_head.changed_paths.empty());
  // Without a target the preview still gives HEAD, but the target's commit is empty and the
  // ancestor answer is false, so a UI must not read that false as a refusal.
  auto bare = ig::restore_preview_facts(f.root, std::nullopt);
  EXPECT_EQ(bare.head, head);
  EXPECT_EQ(bare.target_commit, std::nullopt);
  EXPECT_FALSE(bare.target_is_ancestor);

  // a.txt is tracked, so changing it blocks the restore. It is put back afterwards, since
  // otherwise this refusal would hide the ones checked next.
  f.place.write("work/a.txt", "modified\n");
  EXPECT_EQ(ig::restore_to_commit(f.root, target).message(),
            "the working tree has uncommitted tracked changes; commit or stash them before restoring");
  git(f.root, {"checkout", "--", "a.txt"});
  EXPECT_EQ(ig::restore_to_commit(f.root, "HEAD").message(), "HEAD is already at that commit; nothing to restore");
  // Text that looks like an option is treated as a revision name and simply fails to resolve.
  EXPECT_EQ(ig::restore_to_commit(f.root, "--output=/tmp/x").message(), "could not resolve '--output=/tmp/x' to a commit");
  // Branches off at the target and adds its own commit, so "other" shares history with main
  // without being an ancestor of its HEAD.
  git(f.root, {"checkout", "-q", "-b", "other", target});
  const std::string elsewhere = OriginFixture::commit_file(f.root, "o.txt", "o\n", "other");
  git(f.root, {"checkout", "-q", "main"});
  EXPECT_EQ(ig::restore_to_commit(f.root, "other").message(),
            "'other' is not an ancestor of HEAD; a restore only rewinds along this branch's own history (DEC-75)");
  (void)elsewhere;

  f.place.write("work/untracked.txt", "mine\n");  // does not block
  // HEAD~2 is the original target: two landings lie above it. The name is resolved before the new
  // commit is made, after which HEAD~2 would mean another commit.
  auto restored = ig::restore_to_commit(f.root, "HEAD~2");
  ASSERT_TRUE(restored.ok()) << restored.message();
  EXPECT_EQ(restored->target_commit, target);
  EXPECT_EQ(restored->undone_issue_ids, (std::vector<std::string>{"B-2", "A-1"}));
  EXPECT_EQ(f.head(f.root), restored->restore_commit);
  EXPECT_EQ(git(f.root, {"rev-parse", "HEAD^{tree}"}), git(f.root, {"rev-parse", target + "^{tree}"}));
  // The new commit's one parent is the old HEAD. A restore therefore adds a commit with the old
  // tree and takes nothing out of history, so the undone work can still be reached.
  EXPECT_EQ(git(f.root, {"rev-list", "--parents", "-n1", "HEAD"}), restored->restore_commit + " " + head);
  EXPECT_FALSE(fs::exists(f.root / "a1.txt"));
  const std::string body = git(f.root, {"log", "-1", "--format=%B"});
  EXPECT_TRUE(body.starts_with("restore: snapshot of " + target.substr(0, 8) + " (safe rewind, DEC-75)\n\n"
                               "The tree of this commit equals " + target + "; the commits after it stay in history.\n"))
      << body;
  const auto parsed = git_test::git_outcome(f.root, {"-c", "trailer.separators=:", "interpret-trailers", "--parse",
                                                     (f.place.root / "msg").string()});
  (void)parsed;
  // The message is written to a file because interpret-trailers reads it from there. Git's own
  // parser then confirms that exactly two trailers are recognised in it.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(f.place.root / "msg", body + "\n").ok());
  EXPECT_EQ(git(f.root, {"interpret-trailers", "--parse", (f.place.root / "msg").string()}),
            "Undoes: B-2, A-1\nRestore-Target: " + target);

  // Without Issue trailers there is no "Undoes:" line.
  OriginFixture::commit_file(f.root, "z.txt", "z\n", "plain");
  // The range holds only the "plain" commit, which has no trailer. The issues undone by the
  // earlier restore lie below it and are not counted again.
  auto plain = ig::restore_to_commit(f.root, "HEAD~1");
  ASSERT_TRUE(plain.ok()) << plain.message();
  EXPECT_TRUE(plain->undone_issue_ids.empty());
  EXPECT_EQ(git(f.root, {"log", "-1", "--format=%B"}).find("Undoes:"), std::string::npos);

  // A preview whose target would overwrite an untracked file names it.
  OriginFixture g(false);
  const std::string base_commit = g.head(g.root);
  OriginFixture::commit_file(g.root, "gone.txt", "tracked\n", "add");
  git(g.root, {"rm", "-q", "gone.txt"});
  git(g.root, {"commit", "-q", "-m", "remove"});
  // The file was tracked in HEAD~1, removed in HEAD, and now exists again as an untracked one.
  // Going back would write the tracked version over it.
  g.place.write("work/gone.txt", "untracked now\n");
  auto collide = ig::restore_preview_facts(g.root, "HEAD~1");
  EXPECT_EQ(collide.untracked_collisions, (std::vector<std::string>{"gone.txt"}));
  (void)base_commit;
  // Spaces and the carriage return are trimmed and an empty value is skipped. "Issue:A-1" counts
  // even without the space but is a duplicate here. Lower-case "issue:" is not the key, so B-2 is
  // absent.
  EXPECT_EQ(ig::parse_issue_trailers("x\n  Issue: A-1 \r\nIssue:\nIssue:A-1\nissue: B-2\nIssue: C-3\n"),
            (std::vector<std::string>{"A-1", "C-3"}));
}

TEST(IntegrationSweepLongTest, RemovesOrphansAndKeepsWork) {
  namespace types = olvet::model::project_store::types;
  namespace it = olvet::model::project_store::issue_types;
  OriginFixture f(false);
  // Removes the store that the fixture set up. Without one the sweep cannot know what is owned, so
  // it must report nothing and touch nothing.
  git(f.root, {"update-ref", "-d", "refs/olvet/store"});
  const fs::path worktrees = f.root / ".olvet/worktrees";
  auto no_store = ig::gc(f.root);
  ASSERT_TRUE(no_store.ok()) << no_store.message();
  EXPECT_EQ(*no_store, ig::GcReport{}) << "no store: an empty report";

  types::ProjectStore store = workspace_test::demo_store(5);
  // ISS-01 Active and owned; ISS-02 Done and merged; ISS-03 Declined with two modified
  // files; ISS-04 Backlog, unowned, branch unmerged and no worktree; ISS-05 Done, unmerged.
  auto& e = store.issues.entries;
  e[0].owner_id = "me";
  e[1].status = it::IssueStatus::Done;
  // ISS-02 keeps an owner although it is Done, which shows below that an owner alone does not
  // protect a worktree.
  e[1].owner_id = "me";
  e[2].status = it::IssueStatus::Declined;
  e[3].status = it::IssueStatus::Backlog;
  e[4].status = it::IssueStatus::Done;
  // Must be saved before the sweep, which is given only the repository root and has to read the
  // issues from there.
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(store, f.root).ok());
  for (const char* id : {"ISS-01", "ISS-02", "ISS-03", "ISS-05"}) ASSERT_TRUE(cw::create_worktree(f.root, id).ok());
  // One tracked file changed and one new file added: together they are the count of 2 in the
  // report.
  f.place.write("work/.olvet/worktrees/ISS-03/a.txt", "changed\n");
  f.place.write("work/.olvet/worktrees/ISS-03/new.txt", "new\n");
  // The work is committed, so the ISS-05 worktree itself is clean while its branch stays unmerged.
  // That lets the folder go without losing the commit.
  OriginFixture::commit_file(worktrees / "ISS-05", "five.txt", "5\n", "unmerged work");
  git(f.root, {"branch", "olvet/ISS-04", "olvet/ISS-05"});
  // Four entries that are no worktrees: a hidden folder, a plain file and a symbolic link with
  // id-like names, and a folder whose name is no id. The listing has to skip them, and the sweep
  // has to leave them in place.
  fs::create_directories(worktrees / ".hidden");
  ASSERT_TRUE(base::atomic_file::write_file_atomic(worktrees / "PLAIN-1", "file").ok());
  fs::create_directory_symlink(f.place.root, worktrees / "LINK-1");
  fs::create_directories(worktrees / "not an id");

  EXPECT_EQ(ig::list_worktree_ids(f.root), (std::vector<std::string>{"ISS-01", "ISS-02", "ISS-03", "ISS-05"}));
  // Leaked means present on disk but not durably owned. ISS-01 is Active with an owner and drops
  // out; ISS-04 has no worktree and cannot appear.
  EXPECT_EQ(ig::leaked_worktree_ids(f.root), (std::vector<std::string>{"ISS-02", "ISS-03", "ISS-05"}));
  auto owned = ig::durably_owned_ids(f.root);
  ASSERT_TRUE(owned.has_value());
  // The optional tells "nobody owns anything" apart from "ownership could not be read", so its
  // presence is checked before the set is used.
  EXPECT_EQ(*owned, (std::set<std::string>{"ISS-01"}));
  // The same answer from the issues as already loaded.
  const auto loaded = olvet::model::workspace::Workspace::load(f.root);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(ig::leaked_worktree_ids(f.root, loaded->issues), (std::vector<std::string>{"ISS-02", "ISS-03", "ISS-05"}));

  auto report = ig::gc(f.root);
  ASSERT_TRUE(report.ok()) << report.message();
  // Folder and branch are decided separately. ISS-02 is clean and merged, so both go. ISS-05 is
  // clean but unmerged, so the folder goes and the branch stays. ISS-04 has only a branch, which
  // is kept, and ISS-03 keeps its folder because of the uncommitted files.
  EXPECT_EQ(report->removed_worktrees, (std::vector<std::string>{"ISS-02", "ISS-05"}));
  EXPECT_EQ(report->deleted_branches, (std::vector<std::string>{"olvet/ISS-02"}));
  EXPECT_EQ(report->kept_unmerged_branches, (std::vector<std::string>{"olvet/ISS-04", "olvet/ISS-05"}));
  EXPECT_EQ(report->kept_worktrees, (std::vector<std::pair<std::string, std::size_t>>{{"ISS-03", 2}}));
  EXPECT_TRUE(fs::exists(worktrees / "ISS-01/.git"));
  EXPECT_TRUE(fs::exists(worktrees / "ISS-03/new.txt"));
  EXPECT_FALSE(fs::exists(worktrees / "ISS-02"));
  EXPECT_TRUE(git_outcome(f.root, {"rev-parse", "--verify", "olvet/ISS-03"}).success()) << "merged, kept for its worktree";
  EXPECT_TRUE(git_outcome(f.root, {"rev-parse", "--verify", "olvet/ISS-01"}).success());
  EXPECT_TRUE(fs::exists(worktrees / ".hidden"));
  EXPECT_TRUE(fs::is_regular_file(worktrees / "PLAIN-1"));
  EXPECT_TRUE(fs::is_symlink(worktrees / "LINK-1"));
  EXPECT_TRUE(fs::exists(worktrees / "not an id"));

  // A folder without any worktrees gives empty lists and no failure.
  TempRepo empty;
  EXPECT_TRUE(ig::list_worktree_ids(empty.root).empty());
  EXPECT_TRUE(ig::leaked_worktree_ids(empty.root).empty());
}

// Each block uses a fresh fixture, because the journal is kept per repository and the checks below
// count events and address them by position.
TEST(IntegrationSyncLongTest, EachClassOfDriftAndItsJournal) {
  {
    OriginFixture f(false);
    EXPECT_EQ(ig::sync_with_remote(f.root), SyncReport{SyncReport::NoRemote{}});
    // With no remote, and likewise with a detached HEAD below, the sync ends before it writes
    // anything, so no journal file appears.
    EXPECT_FALSE(fs::exists(f.root / de::journal_file));
    EXPECT_EQ(ig::sync_with_remote(f.root).ui_summary(), "Project files: need attention. Olvet board: needs attention.");
  }
  {
    OriginFixture f;
    git(f.root, {"checkout", "-q", "--detach"});
    EXPECT_EQ(ig::sync_with_remote(f.root), SyncReport{SyncReport::Detached{}});
    EXPECT_FALSE(fs::exists(f.root / de::journal_file));
  }
  {
    OriginFixture f;
    git(f.root, {"checkout", "-q", "-b", "local-only"});
    EXPECT_EQ(ig::sync_with_remote(f.root), (SyncReport{SyncReport::NoUpstream{"local-only"}}));
    const auto events = journal(f.root);
    // Unlike the two cases above, a branch without an upstream is journalled. Its step ends as
    // Skipped, which keeps it apart from a refusal or a failure.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].state, de::StepState::Skipped);
    EXPECT_EQ(events[1].fields.detail, "branch not on the remote yet");
  }
  {
    OriginFixture f;
    const auto other = f.clone("other");
    // Three commits pushed from a second clone leave this repository exactly 3 behind, the number
    // expected in the report and the journal.
    for (int i = 0; i < 3; ++i) OriginFixture::commit_file(other, "o.txt", std::to_string(i), "other " + std::to_string(i));
    git(other, {"push", "-q", "origin", "main"});
    f.place.write("work/a.txt", "dirty\n");
    const std::string before = f.head(f.root);
    const auto report = ig::sync_with_remote(f.root);
    // A dirty tree stops only the branch part. The store is still reconciled, and its result
    // travels inside the report.
    EXPECT_EQ(report, (SyncReport{SyncReport::DirtyBehind{"main", 3, StoreSyncOutcome{StoreSyncOutcome::UpToDate{}}}}));
    EXPECT_EQ(f.head(f.root), before);
    const auto events = journal(f.root);
    // The refused branch step ends at index 2, and the store step follows with its start at 3 and
    // its end at 4.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3].step, de::SyncStep::ReconcileStore);
    EXPECT_EQ(events[2].fields.detail, "behind 3 but the working tree is dirty");
    EXPECT_EQ(events[2].state, de::StepState::Refused);
    EXPECT_EQ(events[4].fields.detail, "already in step");
    // Sequence numbers start at 0 without gaps and one sync shares one cycle id, which is what
    // ties its events together.
    for (std::uint32_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].seq, i);
      EXPECT_EQ(events[i].cycle_id, events[0].cycle_id);
    }

    // With the tree clean again, the same 3 commits can now be fast-forwarded.
    git(f.root, {"checkout", "--", "a.txt"});
    const auto forwarded = ig::sync_with_remote(f.root);
    EXPECT_EQ(forwarded,
              (SyncReport{SyncReport::FastForwarded{"main", 3, StoreSyncOutcome{StoreSyncOutcome::UpToDate{}}}}));
    EXPECT_EQ(f.head(f.root), git(other, {"rev-parse", "HEAD"}));
    const auto after = journal(f.root);
    // Counted from the end because the journal still holds the first sync's events. The last two
    // belong to the store step, so the third from the end is the finished fast-forward with its
    // old and new commits.
    EXPECT_EQ(after[after.size() - 3].fields.from_sha, before);
    EXPECT_EQ(after[after.size() - 3].fields.to_sha, f.head(f.root));

    // Ahead 2 and behind 1.
    OriginFixture::commit_file(other, "o.txt", "more", "other more");
    git(other, {"push", "-q", "origin", "main"});
    OriginFixture::commit_file(f.root, "l1.txt", "1", "local 1");
    OriginFixture::commit_file(f.root, "l2.txt", "2", "local 2");
    const auto diverged = ig::sync_with_remote(f.root);
    EXPECT_EQ(diverged,
              (SyncReport{SyncReport::Diverged{"main", 2, 1, StoreSyncOutcome{StoreSyncOutcome::UpToDate{}}}}));
    bool found = false;
    // The whole journal is searched, because it now holds three syncs and only the presence of
    // this text matters here.
    for (const auto& e : journal(f.root)) found = found || e.fields.detail == "diverged (2 ahead, 1 behind)";
    EXPECT_TRUE(found);
  }
  {
    OriginFixture f;
    const std::string ahead = OriginFixture::commit_file(f.root, "l.txt", "1", "local");
    const auto report = ig::sync_with_remote(f.root);
    // Published has no store outcome of its own: main and store went out in one push, and the
    // summary counts the board as updated.
    EXPECT_EQ(report, (SyncReport{SyncReport::Published{"main", 1}}));
    EXPECT_EQ(report.ui_summary(), "Project files: published. Olvet board: updated.");
    EXPECT_EQ(f.origin_ref("refs/heads/main"), ahead);
    const auto events = journal(f.root);
    ASSERT_FALSE(events.empty());
    // The last event is written after the remote was read back, and the one before it names what
    // was sent. An end of the journal without the last one would leave the push unconfirmed.
    EXPECT_EQ(events.back().step, de::SyncStep::AtomicPush);
    EXPECT_EQ(events.back().fields.detail, "main + store verified on the remote");
    EXPECT_EQ(events[events.size() - 2].fields.detail, "main + store \xE2\x86\x92 origin");
  }
  {
    OriginFixture f;
    OriginFixture::commit_file(f.root, "l.txt", "1", "local");
    // Installed after the local commit, so the sync has something to push and the push hangs.
    HangingPush hang(f, f.place.root / "slow-ssh");
    const auto report = ig::sync_with_remote(f.root);
    const auto* failed = std::get_if<SyncReport::Failed>(&report.value);
    ASSERT_NE(failed, nullptr);
    // The push result Deferred is turned into Failed here, with the cause kept in the text: the
    // user asked for a sync and the branch did not reach origin.
    EXPECT_TRUE(failed->message.starts_with("push not confirmed on the remote (Deferred(")) << failed->message;
  }
  {
    // Current, with a store that the store sync pushed.
    OriginFixture f;
    // Only the store is ahead. The branch is reported as Current, and the board part alone tells
    // of the change.
    git(f.root, {"update-ref", "refs/olvet/store",
                 git(f.root, {"commit-tree", "HEAD^{tree}", "-p", "refs/olvet/store", "-m", "store 2"})});
    const auto report = ig::sync_with_remote(f.root);
    EXPECT_EQ(report, (SyncReport{SyncReport::Current{"main", StoreSyncOutcome{StoreSyncOutcome::Pushed{}}}}));
    EXPECT_EQ(report.ui_explanation(), "Project files were already current, and the Olvet board was updated.");
    EXPECT_EQ(journal(f.root).back().fields.detail, "published to the remote");
  }
}

TEST(IntegrationSync, SummaryAndExplanationTables) {
  using S = StoreSyncOutcome;
  // `stores` and `boards` run in parallel, so an outcome and its board text must keep the same
  // index. The order also forms the three groups used for the explanations.
  const S stores[] = {S{S::UpToDate{}}, S{S::Pushed{}},        S{S::Queued{}},       S{S::Pulled{}},
                      S{S::NoRemote{}}, S{S::Deferred{"why"}}, S{S::Conflict{{"a"}}}};
  const char* boards[] = {"current", "updated", "updated", "updated", "needs attention", "needs attention",
                          "needs attention"};
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    SyncReport (*make)(const S&);
    const char* files;
    const char* explain[3];  // UpToDate; Pushed/Queued/Pulled; NoRemote/Deferred/Conflict
  } rows[] = {
      {"Current", [](const S& s) { return SyncReport{SyncReport::Current{"main", s}}; }, "current",
       {"Project files and the Olvet board are current.",
        "Project files were already current, and the Olvet board was updated.",
        "Project files are current, but the Olvet board needs attention."}},
      {"FastForwarded", [](const S& s) { return SyncReport{SyncReport::FastForwarded{"main", 1, s}}; }, "updated",
       {"Project files were updated, and the Olvet board was already current.",
        "Project files and the Olvet board were updated.",
        "Project files were updated, but the Olvet board needs attention."}},
      {"DirtyBehind", [](const S& s) { return SyncReport{SyncReport::DirtyBehind{"main", 1, s}}; }, "need attention",
       {"The Olvet board is current, but project files need attention. Ask your agent to reconcile them.",
        "Olvet updated the board, but project files need attention. Ask your agent to reconcile them.",
        "The Olvet board and project files need attention. Ask your agent to reconcile them."}},
      {"Diverged", [](const S& s) { return SyncReport{SyncReport::Diverged{"main", 1, 1, s}}; }, "need attention",
       {"The Olvet board is current, but project files need attention. Ask your agent to reconcile them.",
        "Olvet updated the board, but project files need attention. Ask your agent to reconcile them.",
        "The Olvet board and project files need attention. Ask your agent to reconcile them."}},
  };
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < std::size(stores); ++i) {
      const SyncReport report = row.make(stores[i]);
      EXPECT_EQ(report.ui_summary(), fmt::format("Project files: {}. Olvet board: {}.", row.files, boards[i]))
          << row.name << " " << i;
      // Index 0 picks the first text, 1 to 3 the second and 4 to 6 the third. Conflict, at index
      // 6, thus expects the "needs attention" wording. A new outcome has to be put into its group
      // and these limits adjusted.
      EXPECT_EQ(report.ui_explanation(), row.explain[i == 0 ? 0 : i < 4 ? 1 : 2]) << row.name << " " << i;
    }
  }
  const std::string attention = "The Olvet board and project files need attention. Ask your agent to reconcile them.";
  // These outcomes carry no store result, so both halves of the summary ask for attention, and the
  // branch name or error text does not appear in it.
  for (const SyncReport& r : {SyncReport{SyncReport::NoRemote{}}, SyncReport{SyncReport::Detached{}},
                              SyncReport{SyncReport::NoUpstream{"b"}}, SyncReport{SyncReport::Failed{"x"}}}) {
    EXPECT_EQ(r.ui_summary(), "Project files: need attention. Olvet board: needs attention.");
    EXPECT_EQ(r.ui_explanation(), attention);
  }
  const SyncReport published{SyncReport::Published{"main", 2}};
  EXPECT_EQ(published.ui_summary(), "Project files: published. Olvet board: updated.");
  EXPECT_EQ(published.ui_explanation(), "Project files and the Olvet board were updated.");
}

// The store step writes two events. The first has the ref and its value before the work, with the
// rest empty; the second adds the value afterwards and a short reason. Here both values are the
// same, since nothing had to move.
TEST(IntegrationSync, StoreStepJournalledByOutcome) {
  OriginFixture f;
  const std::string before = git(f.root, {"rev-parse", "refs/olvet/store"});
  de::SyncCycle cycle = de::SyncCycle::start(f.root);
  EXPECT_EQ(ig::reconcile_store_recorded(f.root, cycle), StoreSyncOutcome{StoreSyncOutcome::UpToDate{}});
  auto events = journal(f.root);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].fields, (de::StepFields{"refs/olvet/store", before, std::nullopt, std::nullopt}));
  EXPECT_EQ(events[1].fields, (de::StepFields{"refs/olvet/store", before, before, "already in step"}));
  EXPECT_EQ(events[1].state, de::StepState::Ok);

  OriginFixture none(false);
  // Without a remote the step is still recorded when called directly with a cycle, as Skipped. A
  // full sync on such a repository ends earlier and writes no journal.
  de::SyncCycle local = de::SyncCycle::start(none.root);
  EXPECT_EQ(ig::reconcile_store_recorded(none.root, local), StoreSyncOutcome{StoreSyncOutcome::NoRemote{}});
  events = journal(none.root);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].state, de::StepState::Skipped);
  EXPECT_EQ(events[1].fields.detail, "no coordination remote");
}
