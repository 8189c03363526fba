// `done` and `land` through the built program: the checks of the primary checkout, the
// contracts and the version impact, the gates' blocks, the verification candidate of a
// worktree from pending to landed, the plan bookkeeping of a checkout landing, and the
// preflight card before and after start.
#include "src/model/plan.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// The text opens with a newline, so appending it to a list of blockers leaves a blank line before
// the heading. It is the shared tail of the refusals that come before a candidate exists, so a
// change of wording in the program needs only one edit here.
const std::string kNotEvaluated =
    "\nNot yet evaluated (they run after the above clears):\n"
    "  - external verification results — not evaluated: no candidate commit/tree is frozen until the gates above "
    "pass (DEC-125)\n"
    "  - fast-forward integration into the default branch — not evaluated: requires the done-commit, which is "
    "deliberately not created while a gate above blocks\n";

// Each test starts from a store with two planned issues and a complete resolution text waiting in
// the temporary directory. The issues themselves hold no resolution until a test calls resolve,
// which is why the preflight test still sees all four sections missing.
class CliCompletionLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_with_two_planned_issues();
    resolution_file();
  }

  // The assertion sits in a void helper, so a failed edit ends only this helper: the test is
  // marked as failed but goes on to its next step.
  void resolve(const std::string& id) {
    ASSERT_EQ(olvet({"edit", id, "--resolution-file", (tmp / "resolution.md").string()}).status, 0);
  }

  // Stages the named file alone, so other changes in the checkout stay as they are, and commits on
  // whatever branch is checked out. Nothing is pushed; origin gets the commit only when a landing
  // pushes it.
  void commit_file(const std::string& file, const std::string& text) {
    write(repo / file, text);
    git(repo, {"add", file});
    git(repo, {"commit", "-q", "-m", "add " + file});
  }

  // Only composes the path. The directory exists between `start` and the landing that removes it,
  // so git calls on it belong in that span.
  fs::path worktree(const std::string& id) { return repo / ".olvet" / "worktrees" / id; }

  // The blocked text of one numbered blocker, with the common tail.
  static std::string one_blocker(const std::string& id, const std::string& blocker) {
    // The result is compared whole, count included, so a case built on it also proves that no
    // second blocker was reported.
    return "Blocked [" + id + "]: 1 thing(s) stand between this and landing:\n  1. " + blocker + "\n" + kNotEvaluated +
           "[" + id + "] kestrune missing: advisory evidence gap\n";
  }

  // The store moved on, all of it committed, and origin has it.
  void expect_published(const std::vector<std::string>& before) {
    // The caller takes the log just before the command under test; strict growth then shows that
    // this command committed something. The two other checks catch a commit left unpushed and a
    // working file left uncommitted.
    EXPECT_GT(store_log(repo).size(), before.size());
    EXPECT_EQ(store_tip(repo), store_tip(origin));
    EXPECT_EQ(working_store_files(), committed_store_files(repo));
  }

  // The Backlog's issue ids in their stored order (`plan show` lists them in working order).
  std::vector<std::string> backlog_order() {
    // Loads the plan afresh on each call, so a test can compare the order before and after a
    // landing without holding stale entries.
    std::vector<std::string> ids;
    for (const auto& entry : olvet::model::plan::Plan::load(repo).entries) ids.push_back(entry.issue_id);
    return ids;
  }

  // Reads HEAD and its tree from the worktree at the time of the call. Call it after `done` has
  // made the candidate and before a landing removes the worktree; called earlier, it would name
  // the commit the worktree started from.
  std::string candidate_line(const std::string& id) {
    return "Completion pending verification for " + id + ": candidate commit=" +
           git(worktree(id), {"rev-parse", "HEAD"}) + " tree=" + git(worktree(id), {"rev-parse", "HEAD^{tree}"}) +
           ". External checks must report against this exact candidate; an unchanged retry returns it again, while "
           "changed work creates a replacement candidate.\n";
  }

  // The line after a new candidate when the issue requires no check.
  static std::string no_checks_line(const std::string& id, const std::string& verb) {
    // The verb is the command the user is told to repeat, so it has to match the one the test ran.
    return "No verification checks are required for " + id + ", so nothing waits on outside results: run `olvet " +
           verb + " " + id + "` again to land this candidate, or add checks first with `olvet verification configure " +
           id + " --requirement <name>:required`.\n";
  }
};

// One obstacle at a time: each is cleared before the next is set up, because the expected texts
// count exactly one blocker. The issue lands at the end with only a text file left untracked.
TEST_F(CliCompletionLongTest, TheCheckoutIsCheckedForUncommittedAndUntrackedWork) {
  resolve("ISS-01");
  write(repo / "README.md", "demo, edited\n");
  const std::string dirty =
      "uncommitted tracked changes — olvet land does not commit your work; commit it yourself with a real message, "
      "then land: `git add -A && git commit -m \"<what changed>\"` then `olvet land ISS-01`";
  expect_case({"modified tracked files", {"land", "ISS-01"}, "", 1, "", one_blocker("ISS-01", dirty), false});
  // Drops the edit again, so that the next refusal is about untracked files alone.
  git(repo, {"checkout", "--", "README.md"});

  // This file is already present during the refusal below, whose expected list names only the two
  // Rust sources.
  write(repo / "notes.txt", "not source\n");
  // Written before a.rs although the message lists a.rs first: the listing follows the path order,
  // not the order of creation.
  write(repo / "src" / "b.rs", "fn b() {}\n");
  write(repo / "src" / "a.rs", "fn a() {}\n");
  expect_case({"untracked sources", {"done", "ISS-01"}, "", 1, "",
               one_blocker("ISS-01",
                           "untracked source files — the committed tree would not match the validated tree, so done "
                           "could mark this done on a non-compiling HEAD; stage and commit them first: src/a.rs, "
                           "src/b.rs"),
               false});
  // Both files in the directory were untracked, so removing it brings back the committed tree;
  // notes.txt stays for the landing.
  fs::remove_all(repo / "src");

  // An untracked text file does not block.
  const auto before = store_log(repo);
  const RunResult landed = olvet({"land", "ISS-01"});
  EXPECT_EQ(landed.status, 0) << landed.err;
  EXPECT_EQ(landed.out, "Landed ISS-01. Canonical status updated to done.\n");
  EXPECT_EQ(landed.err,
            "[ISS-01] verification: no legacy Vessik advisory signal — candidate verification is evaluated separately "
            "(DEC-125/DEC-126)\n[ISS-01] kestrune missing: advisory evidence gap\n");
  // The log was taken after the two refusals, so the growth it is compared with comes from this
  // landing alone.
  expect_published(before);
  EXPECT_NE(olvet({"show", "ISS-01"}).out.find("Status: DONE"), std::string::npos);
  // The notes of the landing come before the refusal to mark a done issue done again.
  expect_case({"already done", {"done", "ISS-01"}, "", 1, "",
               "[ISS-01] verification: no legacy Vessik advisory signal — candidate verification is evaluated "
               "separately (DEC-125/DEC-126)\n[ISS-01] kestrune missing: advisory evidence gap\n"
               "Error: Issue ISS-01 is already done\n",
               false});
}

TEST_F(CliCompletionLongTest, ContractsAndTheVersionImpactAreCheckedBeforeTheGates) {
  // Holds two of the four sections, What changed and Verification, which leaves Why and Handoff to
  // be reported as missing.
  write(tmp / "partial.md", "**What changed:** the change\n\n**Verification:** a test\n");
  ASSERT_EQ(olvet({"edit", "ISS-01", "--resolution-file", (tmp / "partial.md").string()}).status, 0);
  expect_case({"two resolution sections missing", {"land", "ISS-01"}, "", 1, "",
               one_blocker("ISS-01",
                           "Resolution Contract incomplete (missing: Why, Handoff) — olvet edit ISS-01 "
                           "--resolution-file <file>"),
               false});

  // A version-managed project asks for the impact; the scope contract is listed first.
  commit_file("VERSION", "1.0.0\n");
  // Naming a version source is what turns the impact check on. ISS-01 had one blocker before; this
  // adds one, and the description edit below adds another, which makes the three expected.
  ASSERT_EQ(olvet({"version", "set-source", "VERSION", "--kind", "plaintext"}).status, 0);
  // Replaces the description with text that has none of the four scope sections, so all four are
  // listed as missing.
  ASSERT_EQ(olvet({"edit", "ISS-01", "--description", "nothing here"}).status, 0);
  const RunResult several = olvet({"land", "ISS-01"});
  EXPECT_EQ(several.status, 1);
  EXPECT_EQ(several.out, "");
  const std::string head = "Blocked [ISS-01]: 3 thing(s) stand between this and landing:\n"
                           "  1. Scope Contract incomplete (missing: Concrete change, Main surface, Proof of done, Out "
                           "of scope) — olvet edit ISS-01 --description-file <file>\n"
                           "  2. Resolution Contract incomplete (missing: Why, Handoff) — olvet edit ISS-01 "
                           "--resolution-file <file>\n"
                           "  3. version impact required (DEC-128): ";
  // Only the start and the end of the message are compared; the advice after "(DEC-128): " is left
  // open, so it can be reworded without breaking this test.
  EXPECT_EQ(several.err.substr(0, head.size()), head) << several.err;
  EXPECT_TRUE(several.err.ends_with(kNotEvaluated + "[ISS-01] kestrune missing: advisory evidence gap\n")) << several.err;

  // With the impact recorded it lands (without a version source it is never asked for, above).
  resolve("ISS-02");
  // ISS-02 is used because ISS-01 still has its incomplete contracts. An impact of "none" is a
  // recorded answer and satisfies the check, unlike no assessment at all.
  ASSERT_EQ(olvet({"version", "assess", "ISS-02", "--impact", "none"}).status, 0);
  const RunResult versioned = olvet({"land", "ISS-02"});
  EXPECT_EQ(versioned.status, 0) << versioned.err;
}

// Runs `done` three times: the first freezes a candidate, the second is refused for an unmet
// check, the third lands after a passing result is recorded.
TEST_F(CliCompletionLongTest, AWorktreeCandidateWaitsForItsVerificationThenLands) {
  resolve("ISS-01");
  ASSERT_EQ(olvet({"start", "ISS-01"}).status, 0);
  // An untracked source file blocks the primary checkout, but in a worktree it goes into the
  // candidate; the empty status further down proves that nothing was left out.
  write(worktree("ISS-01") / "src" / "lib.rs", "pub fn lib() {}\n");
  // Modified tracked files of a worktree are staged, not refused.
  write(worktree("ISS-01") / "README.md", "demo, from the worktree\n");

  auto before = store_log(repo);
  const RunResult pending = olvet({"done", "ISS-01"});
  EXPECT_EQ(pending.status, 0) << pending.err;
  EXPECT_EQ(pending.out, candidate_line("ISS-01") + no_checks_line("ISS-01", "done"));
  EXPECT_EQ(pending.err, "");
  EXPECT_EQ(store_log(repo).front(), "chore(olvet): commit store mutation");
  expect_published(before);
  EXPECT_EQ(git(worktree("ISS-01"), {"status", "--porcelain"}), "");

  // Without a requirement, the next `done` would land the candidate, as its message says. Adding
  // one in between is what makes that run refuse.
  ASSERT_EQ(olvet({"verification", "configure", "ISS-01", "--requirement", "unit:required"}).status, 0);
  const RunResult unmet = olvet({"done", "ISS-01"});
  EXPECT_EQ(unmet.status, 1);
  EXPECT_EQ(unmet.out, "");
  // A search limited to position 0 works as a starts-with test; the wording after the prefix is
  // left open apart from the parts looked for below.
  EXPECT_EQ(unmet.err.rfind("Blocked [ISS-01]: ", 0), 0u) << unmet.err;
  EXPECT_NE(unmet.err.find("unit"), std::string::npos) << unmet.err;

  // Both ids are read while the worktree still exists. The commit is needed again after the
  // landing, when the directory is gone.
  const std::string commit = git(worktree("ISS-01"), {"rev-parse", "HEAD"});
  const std::string tree = git(worktree("ISS-01"), {"rev-parse", "HEAD^{tree}"});
  // The refusal shows the candidate to record against.
  EXPECT_NE(unmet.err.find("frozen candidate: commit=" + commit + " tree=" + tree), std::string::npos) << unmet.err;
  // The result is tied to the exact commit and tree of the candidate, so changed work would need a
  // new one.
  ASSERT_EQ(olvet({"verification", "record", "ISS-01", "--name", "unit", "--passed", "--commit", commit, "--tree", tree,
                   "--evidence", "all green"})
                .status,
            0);
  // Taken again because configuring the check and recording its result may also write to the
  // store; their commits must not pass for those of the landing.
  before = store_log(repo);
  const RunResult landed = olvet({"done", "ISS-01"});
  EXPECT_EQ(landed.status, 0) << landed.err;
  EXPECT_EQ(landed.out, "Integrated ISS-01: fast-forwarded main and pushed.\n");
  expect_published(before);
  // Equality with the candidate's own commit shows a true fast-forward: a merge or a rewritten
  // commit would have another id.
  EXPECT_EQ(git(repo, {"rev-parse", "main"}), commit);
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), commit);
  EXPECT_FALSE(fs::exists(worktree("ISS-01")));
  EXPECT_NE(olvet({"show", "ISS-01"}).out.find("Status: DONE"), std::string::npos);
}

// `land` lands the primary checkout, never the issue's worktree: work that only the worktree
// holds blocks it (the issue would be marked done without it); once the worktree holds
// nothing the checkout lacks, the checkout's commit lands and the worktree goes.
TEST_F(CliCompletionLongTest, LandLandsThePrimaryCheckoutAndNeverLeavesAWorktreesWorkBehind) {
  resolve("ISS-01");
  ASSERT_EQ(olvet({"start", "ISS-01"}).status, 0);
  const fs::path wt = worktree("ISS-01");
  // Kept to show, after both refusals, that origin's main has not moved.
  const std::string main_before = git(repo, {"rev-parse", "main"});
  // Only the description of the held work differs between the two refusals, so it is the single
  // parameter.
  auto blocker = [&](const std::string& held) {
    return one_blocker("ISS-01", "ISS-01's worktree " + wt.string() + " holds work that the primary checkout does not "
                                 "have (" + held + ") — olvet land lands the primary checkout only and would mark "
                                 "ISS-01 done without it: land that work with `olvet done ISS-01`");
  };
  write(wt / "src" / "lib.rs", "pub fn lib() {}\n");
  expect_case({"changes in the worktree", {"land", "ISS-01"}, "", 1, "", blocker("changes that no commit holds"),
               false});
  // Committing the file does not lift the block; it changes the reason from uncommitted changes to
  // one commit that HEAD lacks.
  git(wt, {"add", "-A"});
  git(wt, {"commit", "-q", "-m", "work in the worktree"});
  expect_case({"a commit in the worktree", {"land", "ISS-01"}, "", 1, "",
               blocker("1 commit(s) on olvet/ISS-01 that HEAD lacks"), false});
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), main_before);
  EXPECT_EQ(olvet({"show", "ISS-01"}).out.find("Status: DONE"), std::string::npos);

  // The worktree's commit reaches the primary checkout: `land` lands the checkout.
  git(repo, {"merge", "-q", "--ff-only", "olvet/ISS-01"});
  // Puts the checkout one commit ahead of the worktree's branch, so the check on origin's main
  // proves that the checkout's HEAD landed and not the worktree's tip.
  commit_file("notes.md", "landed from the checkout\n");
  const RunResult landed = olvet({"land", "ISS-01"});
  EXPECT_EQ(landed.status, 0) << landed.err;
  EXPECT_EQ(landed.out, "Landed ISS-01. Canonical status updated to done.\n");
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), git(repo, {"rev-parse", "HEAD"}));
  EXPECT_FALSE(fs::exists(wt));
  EXPECT_NE(olvet({"show", "ISS-01"}).out.find("Status: DONE"), std::string::npos);
}

TEST_F(CliCompletionLongTest, TheScopeGateWarnsThenBlocksAWideChange) {
  resolve("ISS-01");
  ASSERT_EQ(olvet({"start", "ISS-01"}).status, 0);
  // Each top-level directory counts as a subsystem, so three files in three directories give 3 and
  // 3: enough for the warning, below the limit.
  for (const char* dir : {"a", "b", "c"}) write(worktree("ISS-01") / dir / "x.rs", "fn x() {}\n");
  const RunResult warned = olvet({"done", "ISS-01"});
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_EQ(warned.err,
            "Warning [ISS-01]: diff spans 3 subsystems and 3 files — consider splitting before landing.\n\n"
            "Subsystems touched (3): a, b, c\nFiles changed (3): a/x.rs, b/x.rs, c/x.rs\n");
  // The warning goes to the error stream and the candidate is still frozen, so the normal output
  // is unchanged.
  EXPECT_EQ(warned.out, candidate_line("ISS-01") + no_checks_line("ISS-01", "done"));

  resolve("ISS-02");
  ASSERT_EQ(olvet({"start", "ISS-02"}).status, 0);
  // Five directories reach the limit of 5 subsystems while five files stay under the limit of 8.
  // Either limit is enough, and reaching it already blocks.
  for (const char* dir : {"a", "b", "c", "d", "e"}) write(worktree("ISS-02") / dir / "y.rs", "fn y() {}\n");
  const RunResult blocked = olvet({"done", "ISS-02"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.out, "");
  EXPECT_EQ(blocked.err,
            "Scope too large to land [ISS-02]: 5 files across 5 subsystems (limit: 5 subsystems or 8 files).\n\n"
            "Split it: decompose into focused sub-issues, each touching 1-3 subsystems.\n"
            "`decompose` records parent->child lineage (DEC-61) so the split stays traceable and the children "
            "inherit this issue's plan:\n\n"
            "olvet decompose ISS-02 \"<sub-issue title>\" --category ISS --description-file <file> --decisions "
            "<DEC-ids|none> --depends-on <ids|none>\n"
            "olvet start <NEW-ID>\n# make the focused change, resolve, then:\nolvet done <NEW-ID>\n\n"
            "Subsystems touched (5): a, b, c, d, e\nFiles changed (5): a/y.rs, b/y.rs, c/y.rs, d/y.rs, e/y.rs\n" +
                kNotEvaluated + "[ISS-02] kestrune missing: advisory evidence gap\n");
  // Nothing was committed on the execution branch.
  EXPECT_EQ(git(worktree("ISS-02"), {"rev-parse", "HEAD"}), git(repo, {"rev-parse", "main"}));
}

TEST_F(CliCompletionLongTest, ACheckoutLandingKeepsTheBacklogAndClearsACompletedActivePlan) {
  ASSERT_EQ(olvet({"plan", "new-plan", "Q"}).status, 0);
  // The new issues become ISS-03 to ISS-05 in plan Q; an empty id would mean that filing failed,
  // and the ids used below would not exist.
  for (const char* title : {"Third", "Fourth", "Fifth"}) ASSERT_FALSE(file_issue(title, "Q").empty());
  for (const std::string id : {"ISS-01", "ISS-02", "ISS-03", "ISS-04", "ISS-05"}) resolve(id);
  // With no named plan active, the following add puts ISS-03 in the Backlog; P is made active only
  // afterwards.
  ASSERT_EQ(olvet({"plan", "deactivate"}).status, 0);
  ASSERT_EQ(olvet({"plan", "add", "ISS-03"}).status, 0);
  ASSERT_EQ(olvet({"plan", "use", "P"}).status, 0);

  // The Backlog [ISS-03 (open)] has no done entry: the landed issue goes at its end.
  const RunResult first = olvet({"land", "ISS-01"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "Landed ISS-01. Canonical status updated to done.\n");
  // The last open issue of the active plan P completes it.
  const RunResult last = olvet({"land", "ISS-02"});
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(last.out, "Active plan 'P' is complete — active plan is now Backlog.\nLanded ISS-02. Canonical status updated "
                      "to done.\n");
  // ISS-01 was appended after the open ISS-03 and became the last done entry, so ISS-02 follows
  // it.
  EXPECT_EQ(backlog_order(), (std::vector<std::string>{"ISS-03", "ISS-01", "ISS-02"}));

  // Otherwise it goes right after the last done entry.
  ASSERT_EQ(olvet({"plan", "add", "ISS-04"}).status, 0);
  // Before this landing the Backlog is ISS-03, ISS-01, ISS-02, ISS-04. The last done entry is
  // ISS-02, so ISS-05 goes between it and the open ISS-04.
  ASSERT_EQ(olvet({"land", "ISS-05"}).status, 0);
  EXPECT_EQ(backlog_order(), (std::vector<std::string>{"ISS-03", "ISS-01", "ISS-02", "ISS-05", "ISS-04"}));
}

TEST_F(CliCompletionLongTest, PreflightShowsTheCardWithoutChangingAnything) {
  // Shared by the cards before and after `start`, since no resolution is given in this test and
  // these sections stay the same.
  const std::string verification_and_blockers =
      "Verification\n"
      "  correctness gate: deterministic build/test check, run at done (DEC-59)\n"
      "  vessik report (advisory only): missing\n\n"
      "Land Blockers\n"
      "  1. Resolution Contract incomplete (missing: What changed, Why, Verification, Handoff)\n"
      "  not yet evaluated (they run at done):\n"
      "    external verification results — not evaluated: preflight runs before `done` freezes a candidate "
      "commit/tree, so there is nothing yet for a verifier to have inspected (DEC-125)\n"
      "    fast-forward integration into the default branch — not evaluated: there is no done-commit to integrate "
      "until `done` creates one\n\n"
      "Recommended Next Command\n  olvet edit ISS-01 --resolution-file <file>\n\n"
      "Do Not Run Yet\n  olvet land ISS-01\n  reason: resolution contract is incomplete\n";
  const std::vector<Case> cases = {
      {"an unknown issue", {"preflight", "ISS-09"}, "", 1, "", "Error: issue ISS-09 not found\n", false},
      {"no base commit yet",
       {"preflight", "ISS-01"},
       "",
       0,
       "PREFLIGHT ISS-01\n\nIssue\n  status: BACKLOG\n  scope contract: complete\n  resolution contract: "
       "incomplete\n\nExecution\n  worktree: none\n  base_commit: none (scope check will be skipped)\n\n"
       "Scope Gate Preview\n  unavailable: no base_commit or not a git repo\n\n" +
           verification_and_blockers,
       "",
       false},
  };
  // Has to run before `start`, because the expected card shows no worktree and no base commit.
  for (const Case& c : cases) expect_case(c);

  ASSERT_EQ(olvet({"start", "ISS-01"}).status, 0);
  write(worktree("ISS-01") / "src" / "one.rs", "fn one() {}\n");
  git(worktree("ISS-01"), {"add", "src/one.rs"});
  // Committed with git directly, so the worktree has a change against its base without `done`
  // having run; the scope preview then counts one file.
  git(worktree("ISS-01"), {"commit", "-q", "-m", "one", "-m", "Issue: ISS-01"});
  const std::string base = olvet({"show", "ISS-01"}).out;
  // The base commit differs from run to run, so it is taken from the output of `show`.
  const auto at = base.find("Base commit: ");
  ASSERT_NE(at, std::string::npos) << base;
  const RunResult card = olvet({"preflight", "ISS-01"}, "", worktree("ISS-01"));
  EXPECT_EQ(card.status, 0) << card.err;
  // The label "Base commit: " is 13 characters long, so the id starts at that offset, and the card
  // is expected to show its first 12 characters.
  EXPECT_NE(card.out.find("\nExecution\n  worktree: present\n  base_commit: " + base.substr(at + 13, 12) +
                          "\n\nScope Gate Preview\n  files changed: 1\n"),
            std::string::npos)
      << card.out;
  EXPECT_TRUE(card.out.ends_with(verification_and_blockers)) << card.out;
}

}  // namespace
}  // namespace cli_test
