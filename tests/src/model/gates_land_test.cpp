// The land gate end to end on real projects with a bare origin: the worktree road through a
// verification candidate onto the pushed integration branch, the direct road, and each way
// a landing waits, is refused or fails, with what it saved and what it left.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "src/model/focus.hpp"
#include "src/model/gates.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/ownership.hpp"
#include "src/model/plan.hpp"
#include "tests/src/model/gates_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace g = olvet::model::gates;
namespace own = olvet::model::ownership;
namespace sc = olvet::model::scope_check;
using gates_test::Issue;
using gates_test::Repo;
using gates_test::Status;
using gates_test::Workspace;

const std::string kNoRequirements =
    "no verification requirements are configured for this candidate; call olvet_verification with op='configure' to "
    "add checks, or call olvet_done again to land the unchanged candidate with an empty verification set";
// Expected whenever a landing stops at verification: the integration step is reported as not
// reached, instead of being silently left out.
const std::vector<std::string> kIntegrationDeferred = {
    "fast-forward integration into the default branch — not evaluated: it runs only once the recorded verification "
    "results clear"};

// ISS-01 started by ann (a real start: owner, base commit, worktree) with one changed file.
struct Landing {
  Repo repo;
  fs::path wt;
  // Performs the start through the real gate, so tests begin from the owner, base commit and
  // worktree that a start leaves behind. Passing a Done issue is allowed and is used below.
  explicit Landing(std::vector<Issue> issues = {gates_test::issue("ISS-01")}, bool with_origin = true)
      : repo(std::move(issues), with_origin) {
    auto started = g::start(repo.root, "ISS-01");
    // ASSERT cannot be used in a constructor, so a failed start is recorded and the test runs on.
    // The message picks the status or the error text, because the value must not be read from a
    // failed result.
    EXPECT_TRUE(started.ok() && started->status == "STARTED") << (started.ok() ? started->status : started.message());
    wt = repo.worktree("ISS-01");
    // The function has a doc comment, so it stays out of the count of undocumented public symbols
    // in the advisory test.
    write("src/lib.rs", "/// The parser.\npub fn parse() {}\n");
  }
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories((wt / rel).parent_path());
    // Writes into the worktree and not the primary checkout. The landing itself stages and commits
    // what is written here.
    ASSERT_TRUE(base::atomic_file::write_file_atomic(wt / rel, text).ok());
  }
  // For calls that should give a verdict, including BLOCKED ones. An error is recorded and an
  // empty verdict returned, so later comparisons fail without a crash. Tests that expect an error
  // call g::land directly.
  g::LandVerdict land() const {
    auto v = g::land(repo.root, "ISS-01");
    EXPECT_TRUE(v.ok()) << v.message();
    return v.ok() ? std::move(*v) : g::LandVerdict{};
  }
  template <class F>
  void verification(F change) const {
    // Loads, changes and saves in one go, so the next landing reads the requirements and results
    // back from the store and not from memory shared with the test.
    Workspace ws = repo.load();
    ASSERT_TRUE(change(ws).ok());
    ASSERT_TRUE(ws.save().ok());
  }
};

// Reads the raw stored key, so tests can pin the exact name on the issue as well as what land_fact
// returns. Gives nullopt when the key is absent.
std::optional<std::string> fact(const Issue& issue, std::string_view name) {
  for (const auto& [key, value] : issue.extra_fields) {
    if (key == name) return value;
  }
  return std::nullopt;
}

TEST(LandGate, WorktreeRoadThroughVerificationOntoThePushedBranch) {
  Landing l;
  const std::string base = l.repo.head(l.repo.root);
  // The first call commits the worktree's change, records that commit and tree as the candidate,
  // and stops before touching main.
  auto first = l.land();
  EXPECT_EQ(first.status, "PENDING_VERIFICATION");
  EXPECT_FALSE(first.blocked);
  EXPECT_EQ(first.reasons, std::vector<std::string>{kNoRequirements});
  EXPECT_EQ(first.not_evaluated, kIntegrationDeferred);
  ASSERT_TRUE(first.verification_candidate);
  const g::VerificationCandidate candidate = *first.verification_candidate;
  // The candidate is one new commit on the issue's branch with the old main as its parent, which
  // is what makes a later fast-forward possible.
  EXPECT_EQ(candidate.commit, l.repo.head(l.wt));
  EXPECT_EQ(git_test::git(l.wt, {"rev-parse", "HEAD^"}), base);
  EXPECT_NE(git_test::git(l.wt, {"log", "-1", "--format=%B"}).find("Issue: ISS-01"), std::string::npos);
  ASSERT_TRUE(first.scope);
  EXPECT_EQ(first.scope->files, std::vector<std::string>{"src/lib.rs"});
  EXPECT_FALSE(first.reinstall) << "only a LANDED verdict may ask for a reinstall";
  // The candidate is stored on the issue, and the next call compares the worktree with it.
  EXPECT_EQ(g::verification_candidate(*l.repo.stored("ISS-01")), candidate);
  EXPECT_EQ(l.repo.head(l.repo.root), base) << "nothing integrated yet";

  // Requirements configured: the same candidate meets no evidence.
  l.verification([](Workspace& ws) {
    // One requirement of each class, so the next landing shows which of them block when no result
    // exists.
    return g::configure_verification_requirements(ws, "ISS-01",
                                                  {{"build", g::VerificationClass::Invariant},
                                                   {"tests", g::VerificationClass::Required},
                                                   {"style", g::VerificationClass::Advisory}});
  });
  auto unmet = l.land();
  EXPECT_EQ(unmet.status, "BLOCKED");
  // Builds the expected reason. Both blocking classes share the text apart from the opening words,
  // and the suggested command repeats the commit and tree because a result counts for exactly that
  // candidate.
  const auto no_result = [&](const std::string& what, const std::string& name) {
    return what + " '" + name + "' has no result for this candidate (commit=" + candidate.commit +
           " tree=" + candidate.tree + "); record it with `olvet verification record ISS-01 --name " + name +
           " --commit " + candidate.commit + " --tree " + candidate.tree +
           " --evidence \"<what ran>\"` (add --passed when it passed)";
  };
  // The advisory check "style" has no result either, yet it is not among the reasons: it does not
  // block.
  EXPECT_EQ(unmet.reasons, (std::vector<std::string>{no_result("integrity invariant", "build"),
                                                     no_result("required check", "tests")}));
  EXPECT_EQ(unmet.not_evaluated, kIntegrationDeferred);
  EXPECT_EQ(unmet.verification_candidate, candidate) << "a retry of the unchanged worktree meets the same candidate";
  EXPECT_EQ(l.repo.head(l.wt), candidate.commit) << "and makes no new commit";

  l.verification([&](Workspace& ws) {
    // The invariant gets a plain pass. The required check below is recorded as failed and then
    // waived.
    return g::record_verification_result(ws, "ISS-01", {"build", true, candidate, "ok"});
  });
  l.verification([&](Workspace& ws) {
    return g::record_verification_result(ws, "ISS-01", {"tests", false, candidate, "1 flaky"});
  });
  l.verification([&](Workspace& ws) {
    // The waiver names the same candidate and repeats the evidence of the failed result. The
    // result itself stays failed, and the waiver is what lets the required check clear.
    return g::approve_verification_waiver(ws, "ISS-01", {"tests", candidate, "1 flaky", "known flake", "bob"});
  });
  // The worktree road, like the direct one, clears the active plan this landing completes.
  auto plans = olvet::model::plan::AllPlans::load(l.repo.root);
  const std::string plan = plans.add_named_plan("Sprint").value();
  plans.find_plan(plan)->plan.add("local", "ISS-01");
  plans.active_plan_id = plan;
  // The landing loads the plans from disk, so the active plan has to be saved before the call.
  ASSERT_TRUE(plans.save(l.repo.root).ok());
  // With an unchanged worktree the stored candidate is used again. Its requirements now clear, so
  // this call goes on to move main, push, close the issue and remove the worktree and branch.
  auto landed = l.land();
  EXPECT_EQ(landed.status, "LANDED");
  EXPECT_EQ(olvet::model::plan::AllPlans::load(l.repo.root).active_plan_id, std::nullopt);
  EXPECT_TRUE(landed.reasons.empty());
  EXPECT_TRUE(landed.not_evaluated.empty());
  EXPECT_EQ(landed.integration, "fast-forwarded main and pushed");
  EXPECT_FALSE(landed.verification_candidate);
  EXPECT_FALSE(landed.reinstall) << "this is not the program's own source";
  EXPECT_EQ(landed.lifecycle, (g::LifecycleSnapshot{"DONE", "absent", std::nullopt, std::nullopt}));
  // Main ends on the very commit that was verified. A merge or rebase would have made a new id
  // that the recorded evidence does not cover.
  EXPECT_EQ(l.repo.head(l.repo.root), candidate.commit);
  EXPECT_EQ(l.repo.origin_ref("refs/heads/main"), candidate.commit);
  EXPECT_FALSE(fs::exists(l.wt));
  EXPECT_FALSE(l.repo.branch_exists("ISS-01"));

  const Issue done = l.repo.stored("ISS-01").value();
  EXPECT_EQ(done.status, Status::Done);
  EXPECT_TRUE(done.closed_at);
  // Closing releases the owner, while completed_by keeps who finished the work.
  EXPECT_EQ(done.owner_id, std::nullopt);
  EXPECT_EQ(done.completed_by, "ann");
  EXPECT_EQ(done.ownership_history.back().kind, own::OwnershipTransitionKind::Done);
  // The stored key carries the prefix twice. Renaming it would break reading of issues already
  // landed, and land_fact must find the same value through its constant.
  EXPECT_EQ(fact(done, "olvet:land:olvet:land:commit"), candidate.commit);
  EXPECT_EQ(fact(done, "olvet:land:olvet:land:tree"), candidate.tree);
  EXPECT_EQ(done.land_fact(g::kLandCommitFact), candidate.commit);
  EXPECT_EQ(fact(done, "olvet:land:kestrune_verification"), R"({"state":"missing"})");
  // The candidate is dropped once it has landed, whereas the two results, for build and tests,
  // remain as the record of what was checked.
  EXPECT_EQ(fact(done, std::string(g::kVerificationCandidateFact)), std::nullopt);
  EXPECT_EQ(g::verification_results(done).size(), 2u) << "the evidence stays on the issue";
  EXPECT_EQ(olvet::model::focus::load_explicit_current_focus_issue_id(l.repo.root), std::nullopt);
  // The landed commit and tree are checked as a pair against the repository.
  EXPECT_TRUE(g::landing_identity_verified(l.repo.root, candidate.commit, candidate.tree));
}

TEST(LandGate, AnEditedWorktreeIsANewCandidate) {
  Landing l;
  auto first = l.land();
  ASSERT_TRUE(first.verification_candidate);
  l.verification([&](Workspace& ws) {
    return g::configure_verification_requirements(ws, "ISS-01", {{"tests", g::VerificationClass::Required}});
  });
  l.verification([&](Workspace& ws) {
    // A pass for the first candidate. Without the edit that follows, it would clear the one
    // requirement.
    return g::record_verification_result(ws, "ISS-01", {"tests", true, *first.verification_candidate, "ok"});
  });
  l.write("src/lib.rs", "/// The parser, fixed.\npub fn parse() {}\n");
  auto second = l.land();
  // A new candidate stops at the pending stage again even though requirements exist. BLOCKED for
  // missing results comes when an unchanged candidate is landed once more, as in the test above.
  EXPECT_EQ(second.status, "PENDING_VERIFICATION");
  EXPECT_TRUE(second.reasons.empty()) << "requirements are configured";
  ASSERT_TRUE(second.verification_candidate);
  EXPECT_NE(second.verification_candidate->commit, first.verification_candidate->commit);
  // The edit becomes a second commit on top of the first candidate, which is not amended.
  EXPECT_EQ(git_test::git(l.wt, {"rev-parse", "HEAD^"}), first.verification_candidate->commit);
  EXPECT_TRUE(g::verification_results(*l.repo.stored("ISS-01")).empty()) << "earlier results no longer count";
}

TEST(LandGate, MainMovedAheadIsRefusedAndKeepsTheWorktree) {
  Landing l;
  ASSERT_EQ(l.land().status, "PENDING_VERIFICATION");
  // Gives main a commit that the candidate does not contain. The two now diverge and a
  // fast-forward is impossible.
  git_test::OriginFixture::commit_file(l.repo.root, "other.txt", "x\n", "meanwhile on main");
  const std::string main_tip = l.repo.head(l.repo.root);
  // No requirements are configured, so this second call accepts the empty set and gets as far as
  // integration. That is why not_evaluated is empty below, although the landing is refused.
  auto refused = l.land();
  EXPECT_EQ(refused.status, "BLOCKED");
  EXPECT_EQ(refused.reasons, std::vector<std::string>{
                                 "verified candidate cannot fast-forward the default branch; rebase, reverify, and retry"});
  EXPECT_TRUE(refused.not_evaluated.empty());
  EXPECT_TRUE(refused.verification_candidate);
  EXPECT_EQ(refused.lifecycle.worktree, "present");
  EXPECT_EQ(l.repo.head(l.repo.root), main_tip);
  const Issue still = l.repo.stored("ISS-01").value();
  // A refused integration leaves the issue open, still owned, with its candidate recorded, so the
  // work can be rebased and landed again.
  EXPECT_EQ(still.status, Status::Active);
  EXPECT_EQ(still.owner_id, "ann");
  EXPECT_EQ(g::verification_candidate(still), refused.verification_candidate);
  EXPECT_TRUE(fs::exists(l.wt));
}

TEST(LandGate, OriginsMainMovedOnIsRefusedWithNothingMovedOrMarked) {
  Landing l;
  ASSERT_EQ(l.land().status, "PENDING_VERIFICATION");
  // Someone else's commit reached origin's main first: this candidate no longer fast-forwards it.
  const fs::path other = l.repo.clone("other");
  // The commit is made in a separate clone and pushed, so the local main knows nothing of it.
  const std::string theirs = git_test::OriginFixture::commit_file(other, "theirs.txt", "t\n", "theirs");
  git_test::git(other, {"push", "-q", "origin", "main"});
  const std::string main_tip = l.repo.head(l.repo.root);
  auto refused = l.land();
  EXPECT_EQ(refused.status, "BLOCKED");
  EXPECT_EQ(refused.reasons, std::vector<std::string>{
                                 "verified candidate cannot fast-forward the default branch; rebase, reverify, and retry"});
  EXPECT_EQ(l.repo.origin_ref("refs/heads/main"), theirs);
  // Local main could still have been fast-forwarded. It stays put because origin's main could not
  // follow, and moving just one of them would split the two.
  EXPECT_EQ(l.repo.head(l.repo.root), main_tip);
  EXPECT_EQ(l.repo.stored("ISS-01")->status, Status::Active);
  EXPECT_TRUE(fs::exists(l.wt));
}

TEST(LandGate, AFinishedLandingAskedAgainSaysItIsLandedAndPublishesItsCode) {
  Landing l;
  const auto first = l.land();
  ASSERT_TRUE(first.verification_candidate);
  const std::string commit = first.verification_candidate->commit;
  // Remembers origin's main from before the landing, to rewind it below.
  const std::string before = l.repo.origin_ref("refs/heads/main");
  // The second call lands the unchanged candidate with an empty verification set.
  ASSERT_EQ(l.land().status, "LANDED");
  ASSERT_EQ(l.repo.origin_ref("refs/heads/main"), commit);
  // Cut short as a killed owner leaves it: a worktree folder left behind, and origin
  // without the code (its main put back).
  fs::create_directories(l.wt);
  // Moves the branch in the bare origin directly, which a normal push would refuse as not being a
  // fast-forward.
  git_test::git(l.repo.origin, {"update-ref", "refs/heads/main", before});
  const auto again = l.land();
  EXPECT_EQ(again.status, "LANDED");
  // The message shortens the commit to its first 12 characters. The issue is already Done here,
  // but its recorded landing lets the call complete the missing push instead of failing.
  EXPECT_EQ(again.integration, "already landed — " + commit.substr(0, 12) + " is on origin's main");
  EXPECT_EQ(l.repo.origin_ref("refs/heads/main"), commit) << "the retry finished the landing toward origin";
  EXPECT_FALSE(fs::exists(l.wt));
  EXPECT_EQ(l.repo.stored("ISS-01")->status, Status::Done);
}

TEST(LandGate, DirectRoadClosesAfterTheSameGates) {
  // Active and owned but never started through the gate, so there is no worktree or execution
  // branch and the landing takes the direct road.
  Issue issue = gates_test::issue("ISS-01", Status::Active, "ann");
  Repo repo({issue, gates_test::issue("ISS-02", Status::Done)});
  // A named plan that this landing completes is cleared.
  auto plans = olvet::model::plan::AllPlans::load(repo.root);
  const std::string plan = plans.add_named_plan("Sprint").value();
  plans.find_plan(plan)->plan.add("local", "ISS-01");
  // ISS-02 is already Done, so ISS-01 is the last open entry and landing it completes the plan.
  plans.find_plan(plan)->plan.add("local", "ISS-02");
  plans.active_plan_id = plan;
  ASSERT_TRUE(plans.save(repo.root).ok());
  ASSERT_TRUE(olvet::model::focus::save_explicit_current_focus_issue_id(repo.root, std::string("ISS-01")).ok());

  // Dirty tracked files block first.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / "a.txt", "dirty\n").ok());
  auto dirty = g::land(repo.root, "ISS-01");
  ASSERT_TRUE(dirty.ok()) << dirty.message();
  EXPECT_EQ(dirty->status, "BLOCKED");
  ASSERT_FALSE(dirty->reasons.empty());
  // Looks at the first reason alone: the dirty tree must lead the list, whatever other reasons may
  // follow it.
  EXPECT_EQ(dirty->reasons.front(), "uncommitted tracked changes — commit or stash before landing");
  EXPECT_TRUE(dirty->dirty_tree);
  EXPECT_EQ(dirty->lifecycle.next_recovery, "resolve dirty tracked files (commit/stash), then olvet_done ISS-01");
  // Restores a.txt, which removes the blocker and leaves the issue ready for the next call.
  git_test::git(repo.root, {"checkout", "--", "a.txt"});

  const std::string head = repo.head(repo.root);
  auto landed = g::land(repo.root, "ISS-01");
  ASSERT_TRUE(landed.ok()) << landed.message();
  // The direct road lands on this first clean call. There is no candidate to verify, so no pending
  // stage comes in between.
  EXPECT_EQ(landed->status, "LANDED");
  EXPECT_FALSE(landed->scope);
  EXPECT_EQ(landed->correctness_gate,
            "no legacy Vessik advisory signal — candidate verification is evaluated separately (DEC-125/DEC-126)");
  EXPECT_FALSE(landed->integration);
  EXPECT_EQ(repo.head(repo.root), head) << "the direct road makes no commit";
  const Issue done = repo.stored("ISS-01").value();
  EXPECT_EQ(done.status, Status::Done);
  EXPECT_EQ(done.completed_by, "ann");
  // No commit was made, so no landing commit is recorded. The other fact is still written, with
  // the state "missing".
  EXPECT_EQ(done.land_fact(g::kLandCommitFact), std::nullopt);
  EXPECT_EQ(done.land_fact(g::kKestruneLandFact), R"({"state":"missing"})");
  EXPECT_EQ(olvet::model::plan::AllPlans::load(repo.root).active_plan_id, std::nullopt);
  EXPECT_EQ(olvet::model::focus::load_explicit_current_focus_issue_id(repo.root), std::nullopt);

  // Taken after the landing, so the two refused calls below are compared with the closed state.
  const auto files = repo.store_files();
  EXPECT_EQ(g::land(repo.root, "ISS-01").message(), "Issue ISS-01 is already done");
  EXPECT_EQ(g::land(repo.root, "ISS-09").message(), "issue 'ISS-09' not found");
  EXPECT_EQ(repo.store_files(), files);
}

TEST(LandGate, ADoneIssueWithAWorktreeIsRefusedBeforeIntegration) {
  // This issue was Done from the setup and not through a landing, so unlike the finished landing
  // above there is no landed commit for a repeated call to complete.
  Landing l({gates_test::issue("ISS-01", Status::Done)});
  // The first call still yields a candidate for a Done issue. The refusal comes on the second
  // call, at the point where main would otherwise move.
  ASSERT_EQ(l.land().status, "PENDING_VERIFICATION");
  const std::string main_tip = l.repo.head(l.repo.root);
  const std::string origin_tip = l.repo.origin_ref("refs/heads/main");
  // Calls the gate directly, because the helper treats an error as a test failure.
  auto refused = g::land(l.repo.root, "ISS-01");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "Issue ISS-01 is already done");
  // The check for Done has to come before the fast-forward and the push. Afterwards it would leave
  // main moved for a landing that reports an error.
  EXPECT_EQ(l.repo.head(l.repo.root), main_tip);
  EXPECT_EQ(l.repo.origin_ref("refs/heads/main"), origin_tip);
  EXPECT_TRUE(fs::exists(l.wt));
}

TEST(LandGate, ANonWorktreeDirectoryIsNeverStagedInThePrimaryCheckout) {
  Repo repo({gates_test::issue("ISS-01", Status::Active, "ann")});
  // A plain folder stands where the worktree should be. Git run in a folder that is no worktree
  // searches upwards for a repository, so staging there could act on an enclosing checkout.
  fs::create_directories(repo.worktree("ISS-01"));
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.worktree("ISS-01") / "x.txt", "x\n").ok());
  // A dirty tracked file in the primary checkout. It would show up in the index check below if
  // staging had reached the wrong place.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / "a.txt", "primary work\n").ok());
  const std::string head = repo.head(repo.root);
  auto refused = g::land(repo.root, "ISS-01");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), fmt::format("worktree path {} exists but is not a git worktree; move it aside and retry "
                                           "(its contents are never deleted automatically)",
                                           repo.worktree("ISS-01").string()));
  EXPECT_EQ(repo.head(repo.root), head);
  EXPECT_EQ(git_test::git(repo.root, {"diff", "--cached", "--name-only"}), "") << "nothing staged in the primary checkout";
}

TEST(LandGate, VersionImpactAndUmbrellas) {
  Issue umbrella = gates_test::issue("ISS-01", Status::Active);
  // The umbrella's one child is already Done, so its decomposition counts as complete and it may
  // close without work of its own.
  umbrella.decomposed_into = {"ISS-02"};
  Issue plain = gates_test::issue("ISS-03", Status::Active, "ann");
  Repo repo({umbrella, gates_test::issue("ISS-02", Status::Done), plain});

  // A version-managed project: the reason carries the id twice.
  repo.write_data([](Workspace& ws) { ws.version_config = {{"Cargo.toml"}}; });
  auto versioned = g::land(repo.root, "ISS-03");
  ASSERT_TRUE(versioned.ok()) << versioned.message();
  EXPECT_EQ(versioned->status, "BLOCKED");
  // Comparing the whole list proves that the missing impact is the one thing blocking. The two
  // searches below check that the id was filled in at both places in the text.
  EXPECT_EQ(versioned->reasons, std::vector<std::string>{g::version_impact_reason("ISS-03")});
  EXPECT_NE(versioned->reasons[0].find("(id:ISS-03, impact:"), std::string::npos);
  EXPECT_NE(versioned->reasons[0].find("olvet version assess ISS-03 --impact"), std::string::npos);
  // Takes the version rule away again, so the umbrella cases are not blocked for a missing impact.
  repo.write_data([](Workspace& ws) { ws.version_config.reset(); });

  // Started: a staged tree equal to the branch tip closes without content of its own.
  ASSERT_EQ(g::start(repo.root, "ISS-01")->status, "STARTED");
  // The branch tip right after the start, used below to show that neither landing adds a commit.
  const std::string tip = repo.head(repo.worktree("ISS-01"));
  auto proven = g::land(repo.root, "ISS-01");
  ASSERT_TRUE(proven.ok()) << proven.message();
  EXPECT_EQ(proven->status, "PENDING_VERIFICATION");
  EXPECT_FALSE(proven->scope);
  EXPECT_TRUE(proven->advisories.empty());
  // Nothing was changed in the worktree, so the existing tip itself becomes the candidate.
  EXPECT_EQ(proven->verification_candidate->commit, tip) << "no new commit";

  // Content that exists just in the umbrella's worktree. The staged tree no longer equals the
  // branch tip, which the next landing must refuse.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.worktree("ISS-01") / "own.rs", "pub fn own() {}\n").ok());
  auto unproven = g::land(repo.root, "ISS-01");
  ASSERT_TRUE(unproven.ok());
  EXPECT_EQ(unproven->status, "BLOCKED");
  EXPECT_EQ(unproven->reasons,
            std::vector<std::string>{"completed decomposition umbrella has staged content that is not proven identical "
                                     "to its execution-branch tip — move the unique work into a child before closing"});
  // The refusal comes after staging but before a commit, so the branch has not moved.
  EXPECT_EQ(repo.head(repo.worktree("ISS-01")), tip);

  // Without a worktree and with no execution branch: the direct road.
  ASSERT_EQ(g::finish(repo.root, "ISS-01")->status, "FINISHED");
  // Finishing is followed by deleting the branch by hand: both the worktree and the execution
  // branch must be gone for the direct road. The capital -D deletes it whether or not it was
  // merged.
  git_test::git(repo.root, {"branch", "-D", "olvet/ISS-01"});
  auto direct = g::land(repo.root, "ISS-01");
  ASSERT_TRUE(direct.ok()) << direct.message();
  EXPECT_EQ(direct->status, "LANDED");
}

TEST(LandGate, AdvisoriesAtTheirThresholds) {
  std::vector<std::pair<std::string, std::string>> base_files;
  // Seven files, because the largest case needs five named paths and two counted as "+2 more".
  for (int i = 0; i < 7; ++i) base_files.emplace_back(fmt::format("w/w{}.rs", i), fmt::format("fn w{}() {{}}\n", i));
  Landing l;
  // These are committed on main first, so that rewriting them in the worktree is a change to
  // existing source and not an addition.
  for (const auto& [path, text] : base_files) {
    git_test::OriginFixture::commit_file(l.repo.root, path, text, "base " + path);
  }
  // Maps everything below w to one subsystem, and the next line gives that subsystem a chapter.
  // The architecture advisory names w because both exist.
  git_test::OriginFixture::commit_file(l.repo.root, "morvex.toml", "[subsystem.w]\nfiles = [\"w/**\"]\n", "map");
  git_test::OriginFixture::commit_file(l.repo.root, "docs/architecture/w.md", "# w\n", "chapter");
  git_test::OriginFixture::commit_file(l.repo.root, "MORVEX.md", "# map\n", "the map");
  git_test::git(l.repo.root, {"push", "-q", "origin", "main"});
  // The worktree was created before these commits. Its branch has none of its own yet, so it can
  // fast-forward, and the untracked src/lib.rs does not collide with the new files.
  git_test::git(l.wt, {"merge", "-q", "--ff-only", "main"});
  Issue started = l.repo.stored("ISS-01").value();
  // The base recorded at the start predates the setup commits. Left alone, a comparison from it
  // would include them as this issue's changes.
  started.base_commit = l.repo.head(l.repo.root);
  // Declares one file, which leaves the w paths outside the declared set, as the formatter
  // advisory requires.
  started.files = {"src/lib.rs"};
  l.repo.put(started);
  // Switches scope enforcement off, so the growing number of files cannot block and the advisories
  // alone are tested.
  l.repo.scope_settings(std::nullopt, sc::ScopeEnforcement::Off);

  // Doubles the space before the braces: "fn w0() {}" becomes "fn w0()  {}". The files from 0 up
  // to the limit are rewritten to the same text on each call, so a larger limit just adds paths.
  const auto reformat = [&](int upto) {
    for (int i = 0; i < upto; ++i) l.write(fmt::format("w/w{}.rs", i), fmt::format("fn w{}()  {{}}\n", i));
  };
  // Writes functions g0 up to count minus one with no doc comment. The file is replaced as a
  // whole, so the count is exact and does not add up over calls.
  const auto symbols = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += fmt::format("pub fn g{}() {{}}\n", i);
    l.write("src/api.rs", text);
  };
  // Picks advisories by their opening tag, so one kind can be checked whatever others the same
  // landing reports.
  const auto of = [](const g::LandVerdict& v, std::string_view tag) {
    std::vector<std::string> found;
    for (const auto& a : v.advisories) {
      if (a.starts_with(tag)) found.push_back(a);
    }
    return found;
  };

  reformat(2);
  symbols(8);
  l.write("MORVEX.md", "# map, regenerated\n");
  auto v = l.land();
  EXPECT_TRUE(of(v, "advisory (DEC-96)").empty()) << "two whitespace-only paths are no pattern yet";
  // Eight is the largest number of symbols named in full. The ninth, added below, turns into "+1
  // more".
  EXPECT_EQ(of(v, "advisory (DEC-118)"),
            std::vector<std::string>{
                "advisory (DEC-118): 8 new public symbol(s) landed without a doc comment: src/api.rs::g0, src/api.rs::g1, "
                "src/api.rs::g2, src/api.rs::g3, src/api.rs::g4, src/api.rs::g5, src/api.rs::g6, src/api.rs::g7. Every "
                "pub symbol is part of the documented system map — add a three-axis fact or demote to pub(crate). "
                "Non-blocking advisory (DEC-126)."});
  EXPECT_EQ(of(v, "advisory (DEC-127)"),
            std::vector<std::string>{
                "advisory (DEC-127): this land changes files in 1 subsystem(s) with generated architecture chapters (w) "
                "— the canonical Morvex projection (docs/architecture/) is now behind; regenerate it with `morvex "
                "generate` + `morvex architecture generate`. The Olvet governance overlay is separate and regenerates "
                "with `olvet export-architecture` only when the store changes. Non-blocking advisory (DEC-126)."});
  EXPECT_EQ(of(v, "advisory (FIX-201)"),
            std::vector<std::string>{
                "advisory (FIX-201): 1 regenerated MORVEX index file(s) are dirty and will be committed with this change, "
                "so the map stays in step with the code it describes. They no longer block the land, because Olvet's own "
                "guidance is what regenerates them. Paths: MORVEX.md"});

  // The first landing already committed w0 and w1, yet they are listed again with w2. The measure
  // runs from the base commit and not from the previous candidate, and the third path crosses the
  // threshold.
  reformat(3);
  symbols(9);
  v = l.land();
  EXPECT_EQ(of(v, "advisory (DEC-96)"),
            std::vector<std::string>{
                "advisory (DEC-96): 3 changed source paths outside this issue's declared files look whitespace/"
                "formatter-only (w/w0.rs, w/w1.rs, w/w2.rs). Agents format only working-set paths — a repo-wide "
                "formatter run on a scoped fix churns unrelated files. Non-blocking; the scope-size gate stays the hard "
                "backstop."});
  // Checked before indexing, since reading element 0 of an empty list would be undefined.
  ASSERT_EQ(of(v, "advisory (DEC-118)").size(), 1u);
  EXPECT_NE(of(v, "advisory (DEC-118)")[0].find("9 new public symbol(s)"), std::string::npos);
  EXPECT_NE(of(v, "advisory (DEC-118)")[0].find("src/api.rs::g7, +1 more. Every"), std::string::npos);

  // Past five paths the list is cut: 7 found gives w0 to w4 and "+2 more", while the count at the
  // front stays the full 7.
  reformat(7);
  v = l.land();
  ASSERT_EQ(of(v, "advisory (DEC-96)").size(), 1u);
  EXPECT_NE(of(v, "advisory (DEC-96)")[0].find(
                "7 changed source paths outside this issue's declared files look whitespace/formatter-only (w/w0.rs, "
                "w/w1.rs, w/w2.rs, w/w3.rs, w/w4.rs, +2 more)."),
            std::string::npos)
      << of(v, "advisory (DEC-96)")[0];
  EXPECT_EQ(v.status, "PENDING_VERIFICATION") << "advisories never block";
}

TEST(LandGate, TheMorvexIndexAdvisoryWithoutAWorktree) {
  Repo repo({gates_test::issue("ISS-01", Status::Active, "ann")});
  // The map has to be tracked first, because an untracked file would not test the exception to the
  // rule on dirty tracked files.
  git_test::OriginFixture::commit_file(repo.root, "MORVEX.md", "# map\n", "the map");
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / "MORVEX.md", "# map, regenerated\n").ok());
  auto landed = g::land(repo.root, "ISS-01");
  ASSERT_TRUE(landed.ok()) << landed.message();
  // A dirty a.txt blocks this same direct road in an earlier test. The regenerated map is exempt
  // and yields an advisory instead.
  EXPECT_EQ(landed->status, "LANDED") << "a dirty code map does not block";
  // The wording differs from the worktree case: there the map is committed with the change, while
  // here no commit is made and the file stays dirty for the user to commit.
  EXPECT_EQ(landed->advisories,
            std::vector<std::string>{
                "advisory (FIX-201): 1 regenerated MORVEX index file(s) are dirty and are left in your working tree — "
                "this land creates no commit, so commit them whenever suits you. They no longer block the land, because "
                "Olvet's own guidance is what regenerates them. Paths: MORVEX.md"});
}

}  // namespace
