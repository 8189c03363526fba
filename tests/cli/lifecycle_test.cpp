// The lifecycle commands through the built program, on a repository with a bare origin:
// start with its two preconditions, finish, handoff and takeover, hotfix and restore,
// and the verification records.
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own repository with ISS-01 and ISS-02 planned, runs `olvet` commands in it
// and compares exit code, output and store commits with exact expectations. Expected ids and
// ownership epochs depend on every command run earlier in the same test, so inserting or moving a
// command shifts the numbers further down.
class CliLifecycleLongTest : public CliTest {
 protected:
  // Leaves ISS-01 and ISS-02 filed, which is why the first issue a test files itself is expected
  // to be ISS-03.
  void SetUp() override {
    CliTest::SetUp();
    init_with_two_planned_issues();
  }

  // A command that moves ownership commits and publishes that change itself, and the
  // dispatcher commits what is left, if anything: the store is committed as it is and
  // origin has it.
  void expect_ownership_case(const Case& c) {
    SCOPED_TRACE(c.name);
    // Taken before the command runs, so that the same log read afterwards shows what the command
    // itself committed.
    const auto before = store_log(repo);
    const RunResult r = olvet(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    expect_text(r.out, c.out);
    expect_text(r.err, c.err);
    const auto after = store_log(repo);
    // The number of new commits is left open, since both the command and the dispatcher may add
    // one. What must hold is the end state: equal store tips here and on origin, and working store
    // files that match the committed ones.
    if (c.commits) {
      ASSERT_GT(after.size(), before.size());
      EXPECT_EQ(store_tip(repo), store_tip(origin));
      EXPECT_EQ(working_store_files(), committed_store_files(repo));
    } else {
      // The whole logs are compared, so a rewritten commit would fail here as well as an added
      // one.
      EXPECT_EQ(after, before);
    }
  }

  // The choice outlasts this call: every later command in the test runs as `person` until another
  // is chosen. The person must be registered first with `people add`. A failed assertion here
  // returns from this helper only; the test goes on, marked as failed.
  void act_as(const std::string& person) { ASSERT_EQ(olvet({"people", "use", person}).status, 0); }

  // Only builds the path, so it serves equally for checking that a worktree exists and that it is
  // gone.
  fs::path worktree(const std::string& id) { return repo / ".olvet" / "worktrees" / id; }

  // The issue's "Status: " line of `show`.
  std::string status_of(const std::string& id) {
    const std::string shown = olvet({"show", id}).out;
    const auto at = shown.find("Status: ");
    // The 8 is the length of "Status: ". For "Status: BACKLOG" at position 0 the newline is at 15,
    // and 15 - 0 - 8 takes the 7 characters of BACKLOG. Output without such a line gives an empty
    // string, which equals no expected status.
    return at == std::string::npos ? std::string() : shown.substr(at + 8, shown.find('\n', at) - at - 8);
  }

  // Lands the issue from the primary checkout after a commit of the user's own.
  void land_directly(const std::string& id, const std::string& file) {
    write(tmp / "resolution.md",
          "**What changed:** the change\n\n**Why:** it was needed\n\n**Verification:** a test\n\n**Handoff:** none\n");
    // The resolution is stored before landing, and no `start` is run: this path needs neither
    // ownership nor a worktree.
    ASSERT_EQ(olvet({"edit", id, "--resolution-file", (tmp / "resolution.md").string()}).status, 0);
    write(repo / file, id + "\n");
    git(repo, {"add", file});
    // The second -m becomes a paragraph of its own, so the message ends in a line such as "Issue:
    // ISS-07" that ties the commit to its issue.
    git(repo, {"commit", "-q", "-m", "work of " + id, "-m", "Issue: " + id});
    const RunResult landed = olvet({"land", id});
    ASSERT_EQ(landed.status, 0) << landed.err;
  }
};

TEST_F(CliLifecycleLongTest, StartRefusesAnIncompleteContractOrUnfinishedDependencies) {
  ASSERT_EQ(file_issue("Third", "P", {"--depends-on", "ISS-01,ISS-02"}), "ISS-03");
  ASSERT_EQ(file_issue("Fourth", "P", {"--depends-on", "ISS-02"}), "ISS-04");
  ASSERT_EQ(file_issue("Fifth", "P"), "ISS-05");
  ASSERT_EQ(file_issue("Sixth", "P", {"--depends-on", "ISS-05"}), "ISS-06");
  // --force deletes ISS-05 although ISS-06 depends on it, which leaves ISS-06 with an edge to an
  // issue that no longer exists.
  ASSERT_EQ(olvet({"delete", "ISS-05", "--force"}).status, 0);
  // Replaces the whole description, so ISS-01 loses its Scope Contract. It stays unfinished too,
  // and so still counts as a blocker of ISS-03.
  ASSERT_EQ(olvet({"edit", "ISS-01", "--description", "nothing here"}).status, 0);
  // The part of the advice that is the same for every blocked issue; each case appends its own id
  // and the rest of the command.
  const std::string blocked = "Finish the blocker(s) first, or drop the edge with `olvet edit ";
  const std::vector<Case> cases = {
      {"an unknown issue", {"start", "ISS-09"}, "", 1, "", "Error: issue ISS-09 not found\n", false},
      {"no Scope Contract section", {"start", "ISS-01"}, "", 1, "",
       "Cannot begin ISS-01: incomplete Scope Contract.\nMissing:\n*", false},
      {"two unfinished dependencies", {"start", "ISS-03"}, "", 1, "",
       "Cannot begin ISS-03: blocked by unfinished dependencies: ISS-01, ISS-02.\n" + blocked +
           "ISS-03 --depends-on <ids|none>`.\n",
       false},
      {"one unfinished dependency", {"start", "ISS-04"}, "", 1, "",
       "Cannot begin ISS-04: blocked by unfinished dependency: ISS-02.\n" + blocked + "ISS-04 --depends-on <ids|none>`.\n",
       false},
      {"a dependency no issue has", {"start", "ISS-06"}, "", 1, "",
       "Cannot begin ISS-06: blocked by unfinished dependency: ISS-05.\n" + blocked + "ISS-06 --depends-on <ids|none>`.\n",
       false},
  };
  for (const auto& c : cases) expect_case(c);

  // The four sections are named in their order, and the way to fill them last.
  const std::string err = olvet({"start", "ISS-01"}).err;
  // Each search starts where the previous name was found, so a section that is present but out of
  // order is not found and fails the assertion.
  std::size_t at = 0;
  for (const char* name : {"Concrete change", "Main surface", "Proof of done", "Out of scope"}) {
    const auto found = err.find(name, at);
    ASSERT_NE(found, std::string::npos) << name << " in " << err;
    at = found;
  }
  EXPECT_TRUE(err.ends_with("\n\nFill it before starting work:\n  olvet edit ISS-01 --description-file <file>\n")) << err;

  // A declined dependency still blocks; a done one does not.
  ASSERT_EQ(olvet({"decline", "ISS-02", "--reason", "not needed"}).status, 0);
  // Same text as before the decline: the message calls ISS-02 unfinished whether it is open or
  // declined.
  expect_case({"a declined dependency", {"start", "ISS-04"}, "", 1, "",
               "Cannot begin ISS-04: blocked by unfinished dependency: ISS-02.\n" + blocked +
                   "ISS-04 --depends-on <ids|none>`.\n",
               false});
  // ISS-02 is declined by now, so a fresh pair is filed to show a dependency that really gets
  // done.
  ASSERT_EQ(file_issue("Seventh", "P"), "ISS-07");
  ASSERT_EQ(file_issue("Eighth", "P", {"--depends-on", "ISS-07"}), "ISS-08");
  land_directly("ISS-07", "seventh.txt");
  expect_ownership_case({"every dependency done", {"start", "ISS-08"}, "", 0, "Started ISS-08 — you own it now\n*", "",
                         true});
}

TEST_F(CliLifecycleLongTest, StartTakesOwnershipResumesAndIsRefusedForAnotherOwner) {
  // Shared by the first start and the resume, which must report the same branch, worktree and
  // owner.
  const std::string lines = "  branch=olvet/ISS-01\n  worktree=" + worktree("ISS-01").string() + "\n  owner=cli-tester\n";
  expect_ownership_case({"a start", {"start", "ISS-01"}, "", 0, "Started ISS-01 — you own it now\n" + lines, "", true});
  EXPECT_TRUE(fs::is_directory(worktree("ISS-01")));
  EXPECT_EQ(git(worktree("ISS-01"), {"rev-parse", "--abbrev-ref", "HEAD"}), "olvet/ISS-01");
  // Resuming succeeds but changes no ownership, so no store commit is expected, unlike the start
  // above.
  expect_case({"the owner again", {"start", "ISS-01"}, "", 0, "Resumed ISS-01 (you already own it)\n" + lines, "",
               false});

  // Once a decision is accepted, the card follows after a blank line.
  ASSERT_EQ(olvet({"decision", "new", "Keep the store small", "--decision", "Records stay small", "--status",
                   "accepted"})
                .status,
            0);
  ASSERT_EQ(file_issue("Governed", "P", {"--decisions", "DEC-01"}), "ISS-03");
  const RunResult governed = olvet({"start", "ISS-03"});
  EXPECT_EQ(governed.status, 0) << governed.err;
  // The double newline after the owner line is the blank line that sets the card apart.
  EXPECT_NE(governed.out.find("  owner=cli-tester\n\n"), std::string::npos) << governed.out;
  EXPECT_TRUE(governed.out.ends_with("\n  [DEC-01] Records stay small\n")) << governed.out;

  // Out of every plan, refused by the gate for another owner: enrolled in the Backlog all the same.
  ASSERT_EQ(olvet({"start", "ISS-02"}).status, 0);
  ASSERT_EQ(olvet({"plan", "remove", "ISS-02"}).status, 0);
  ASSERT_EQ(olvet({"people", "add", "bob", "Bob Example"}).status, 0);
  act_as("bob");
  // Epoch 1 comes from the single start of ISS-02 above; removing the issue from its plan did not
  // raise it.
  expect_case({"owned by another person", {"start", "ISS-02"}, "", 1, "",
               "Error: Cli Tester (cli-tester) is working on ISS-02 (ownership epoch 1). Take it over with `olvet takeover ISS-02` "
               "— their branch is preserved but they can no longer complete it.\n",
               false});
  // With the plan deactivated, `plan show` has to list ISS-02 even though it was removed from the
  // plan and bob's start was refused.
  ASSERT_EQ(olvet({"plan", "deactivate"}).status, 0);
  const std::string backlog = olvet({"plan", "show"}).out;
  EXPECT_NE(backlog.find("local/ISS-02"), std::string::npos) << backlog;
}

// Every change of ownership of ISS-01 raises its epoch by one: start 1, finish 2, start 3, finish
// 4, start 5, handoff 6, takeover 7. The refused commands and the takeover of one's own issue in
// between do not count, so the epochs in the messages also prove that those changed nothing.
TEST_F(CliLifecycleLongTest, FinishHandoffAndTakeoverMoveTheOwnership) {
  ASSERT_EQ(olvet({"start", "ISS-01"}).status, 0);
  expect_ownership_case({"a clean finish", {"finish", "ISS-01"}, "", 0,
                         "Finished ISS-01. Ownership released, worktree removed.\n", "", true});
  EXPECT_FALSE(fs::exists(worktree("ISS-01")));

  ASSERT_EQ(olvet({"start", "ISS-01"}).status, 0);
  // A file that is never committed, so finishing has something to preserve before it removes the
  // worktree.
  write(worktree("ISS-01") / "draft.txt", "half done\n");
  const RunResult kept = olvet({"finish", "ISS-01"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.err, "");
  const std::string head = "Finished ISS-01. Ownership released, worktree removed.\nPreserved 1 uncommitted file(s) as commit ";
  // Must stop the test on a mismatch, because the next line cuts the commit id out by the length
  // of this text.
  ASSERT_EQ(kept.out.substr(0, head.size()), head) << kept.out;
  // The id runs from the end of the fixed text to the next space. It is 12 characters long and
  // must be the tip of the issue's branch, which is where the draft survives.
  const std::string commit = kept.out.substr(head.size(), kept.out.find(' ', head.size()) - head.size());
  EXPECT_EQ(commit.size(), 12u) << kept.out;
  EXPECT_EQ(git(repo, {"rev-parse", "olvet/ISS-01"}).substr(0, 12), commit);
  EXPECT_NE(kept.out.find(" on olvet/ISS-01. Recover with `"), std::string::npos) << kept.out;

  ASSERT_EQ(olvet({"start", "ISS-01"}).status, 0);
  ASSERT_EQ(olvet({"people", "add", "bob", "Bob Example"}).status, 0);
  const std::vector<Case> cases = {
      {"a handoff to nobody registered", {"handoff", "ISS-01", "--to", "zed"}, "", 1, "",
       "Error: person 'zed' is not registered; register them before handing off\n", false},
      {"a takeover of an unowned issue", {"takeover", "ISS-02"}, "", 1, "",
       "Error: ISS-02 is not owned by anyone; use `olvet start ISS-02` instead\n", false},
      {"a takeover of one's own issue", {"takeover", "ISS-01"}, "", 0,
       "ISS-01 is already yours — nothing to take over. `olvet start ISS-01` resumes it.\n", "", false},
  };
  for (const auto& c : cases) expect_case(c);
  expect_ownership_case({"a handoff", {"handoff", "ISS-01", "--to", "bob"}, "", 0,
                         "Handed off ISS-01 to bob (ownership epoch 6).\n", "", true});
  // The handoff gave the issue to bob but did not change who runs the commands, so cli-tester is
  // now refused as a non-owner, and can take the issue over next.
  expect_case({"finishing another person's issue", {"finish", "ISS-01"}, "", 1, "",
               "Error: Bob Example (bob) is working on ISS-01 — only the owner can stop it (take it over with `olvet "
               "takeover ISS-01` if that's intended)\n",
               false});
  expect_ownership_case({"a takeover", {"takeover", "ISS-01"}, "", 0,
                         "Took over ISS-01 from bob (ownership epoch 7). Their branch is preserved; they can no longer "
                         "complete this issue.\n",
                         "", true});
}

TEST_F(CliLifecycleLongTest, HotfixLandsListedFilesAndNagsWhenItBecomesAHabit) {
  write(repo / "README.md", "demo, fixed\n");
  // The same command is run four times; only the content of README.md decides whether there is
  // something to land.
  const std::vector<std::string> fix = {"hotfix", "Fix the readme", "--what-changed", "the readme", "--why", "typo",
                                        "--verification", "read it", "--handoff", "none", "--files", "README.md"};
  const auto before = store_log(repo);
  const RunResult first = olvet(fix);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const std::string commit = git(repo, {"rev-parse", "HEAD"});
  EXPECT_EQ(first.out, "Landed hotfix FIX-01 at " + commit.substr(0, 8) + " (pushed).\n");
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), commit);
  // The gate commits the store itself; the dispatcher adds nothing after it.
  const auto after = store_log(repo);
  // Exactly one new store commit, unlike the looser check for ownership commands.
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.front(), "chore(olvet): record hotfix FIX-01");

  // README.md is unchanged since the landing, so the command is refused. It uses up no number
  // either: the third successful hotfix is still FIX-03.
  expect_case({"nothing changed", fix, "", 1, "", "Error: *", false});

  write(repo / "README.md", "demo, fixed twice\n");
  const RunResult second = olvet(fix);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err,
            "Warning: hotfix usage CONSECUTIVE — the landing was accepted; use the normal lifecycle for planned work.\n");

  // A push that cannot happen is deferred, and the third in a row draws both nags.
  const std::string url = git(repo, {"remote", "get-url", "origin"});
  // Points origin at a path where no repository exists, so the push fails while the local landing
  // goes through.
  git(repo, {"remote", "set-url", "origin", (tmp / "gone.git").string()});
  write(repo / "README.md", "demo, fixed thrice\n");
  const RunResult third = olvet(fix);
  // Put back at once, before the results are checked, so only the one hotfix runs without its
  // origin.
  git(repo, {"remote", "set-url", "origin", url});
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(third.out, "Landed hotfix FIX-03 at " + git(repo, {"rev-parse", "HEAD"}).substr(0, 8) +
                           " (publish deferred).\n");
  // What is in this clone only is named, and why.
  const std::string local_only = "Warning: FIX-03 (commit " + git(repo, {"rev-parse", "HEAD"}).substr(0, 8) +
                                 " on main) and its record are in this clone only: origin could not be reached";
  // Only the start is compared, because the warning goes on after the reason.
  EXPECT_EQ(third.err.substr(0, local_only.size()), local_only) << third.err;
  EXPECT_NE(third.err.find("\nWarning: hotfix usage CONSECUTIVE, FREQUENCY — the landing was accepted; use the normal "
                           "lifecycle for planned work.\n"),
            std::string::npos)
      << third.err;
}

TEST_F(CliLifecycleLongTest, RestoreRewindsReopensLandedIssuesAndPublishes) {
  land_directly("ISS-01", "first.txt");
  land_directly("ISS-02", "second.txt");
  // Each landing above put one commit on main, so two steps back is the state before either file
  // existed.
  const std::string before_first = git(repo, {"rev-parse", "HEAD~2"});
  // ISS-02 has landed code but is no longer done, so the restore undoes its commit and yet must
  // leave it DECLINED; only ISS-01 is reopened.
  ASSERT_EQ(olvet({"decline", "ISS-02", "--reason", "dropped after all"}).status, 0);
  expect_case({"not an ancestor", {"restore", "no-such-commit"}, "", 1, "",
               "Error: could not resolve 'no-such-commit' to a commit\n", false});

  const auto before = store_log(repo);
  const RunResult r = olvet({"restore", before_first});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string head = git(repo, {"rev-parse", "HEAD"});
  EXPECT_EQ(r.out, "Restored to " + before_first.substr(0, 8) + ": new snapshot commit " + head.substr(0, 8) +
                       " (history kept; no force-push).\nReopened: ISS-01\n");
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), head);
  // The trees are compared, not the commits: the restore adds a new commit with the old content on
  // top of the kept history.
  EXPECT_EQ(git(repo, {"rev-parse", "HEAD^{tree}"}), git(repo, {"rev-parse", before_first + "^{tree}"}));
  EXPECT_EQ(status_of("ISS-01"), "BACKLOG");
  EXPECT_EQ(status_of("ISS-02"), "DECLINED");
  EXPECT_NE(olvet({"comment", "list", "ISS-01"}).out.find("Reopened by olvet restore: this issue's landed commit was undone by restore commit " + head.substr(0, 8)), std::string::npos);
  const auto after = store_log(repo);
  // Reopening the issue and adding its comment go into a single store commit.
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.front(), "chore(olvet): commit store mutation");

  // A restore over commits that landed nothing reopens nothing and saves nothing, but publishes.
  write(repo / "notes.txt", "a note\n");
  git(repo, {"add", "notes.txt"});
  git(repo, {"commit", "-q", "-m", "a note"});
  // Resolved before the restore, because the new snapshot commit moves HEAD and HEAD~1 would then
  // name the commit being undone.
  const std::string target = git(repo, {"rev-parse", "HEAD~1"});
  const RunResult plain = olvet({"restore", "HEAD~1"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, "Restored to " + target.substr(0, 8) + ": new snapshot commit " +
                           git(repo, {"rev-parse", "HEAD"}).substr(0, 8) +
                           " (history kept; no force-push).\nNo landed issues were undone by this restore.\n");
  EXPECT_EQ(store_log(repo), after);
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), git(repo, {"rev-parse", "HEAD"}));
}

TEST_F(CliLifecycleLongTest, VerificationRecordsAgainstTheFrozenCandidateOnly) {
  // The cases run in order on one repository. The malformed second requirement must also keep the
  // valid first one from being saved. Once the valid configuration has gone through, "build" is a
  // configured name, so the record and the waiver after it fail only because ISS-01 was never
  // started and has no frozen candidate.
  const std::vector<Case> cases = {
      {"a class in upper case", {"verification", "configure", "ISS-01", "--requirement", "build:Advisory"}, "", 1, "",
       "Error: verification class must be invariant, required, or advisory; got 'Advisory'\n", false},
      {"no class", {"verification", "configure", "ISS-01", "--requirement", "build"}, "", 1, "",
       "Error: --requirement must be name:invariant|required|advisory\n", false},
      {"the second malformed",
       {"verification", "configure", "ISS-01", "--requirement", "build:required", "--requirement", "lint"}, "", 1, "",
       "Error: --requirement must be name:invariant|required|advisory\n", false},
      {"an unknown issue", {"verification", "configure", "ISS-09", "--requirement", "build:required"}, "", 1, "",
       "Error: issue 'ISS-09' not found\n", false},
      {"two requirements, one with blanks",
       {"verification", "configure", "ISS-01", "--requirement", "build:required", "--requirement", "docs: advisory"},
       "", 0, "Configured verification requirements for ISS-01.\n", "", true},
      {"a record without a candidate",
       {"verification", "record", "ISS-01", "--name", "build", "--passed", "--commit", "c", "--tree", "t",
        "--evidence", "ok"},
       "", 1, "", "Error: ISS-01 has no frozen verification candidate\n", false},
      {"a waiver without a candidate",
       {"verification", "waive", "ISS-01", "--name", "build", "--commit", "c", "--tree", "t", "--failed-evidence", "f",
        "--explanation", "e", "--approved-by", "ann"},
       "", 1, "", "Error: ISS-01 has no frozen verification candidate\n", false},
  };
  for (const auto& c : cases) expect_case(c);
}

}  // namespace
}  // namespace cli_test
