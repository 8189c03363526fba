/*
 * Drives the plan, batch, epic, roadmap and comment commands against two fixtures that both start
 * with a plan P, one of them with two issues already in it. Several tests are tables of steps that
 * run_steps plays in order on one store, so a row sees the effects of those above it and cannot be
 * moved freely. Output is compared whole unless a row leaves it open. The other tests check what a
 * command changed by asking a second command, or by comparing the store files and tip before and
 * after.
 */
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

class CliPlanLongTest : public CliTest {
 protected:
  // The first two filings in a new store, so a is ISS-01 and b is ISS-02. The step table writes
  // these ids out, while the other tests use the members.
  void SetUp() override {
    CliTest::SetUp();
    init_store();
    ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
    a = file_issue("Alpha", "P");
    b = file_issue("Beta", "P");
  }
  std::string a;
  std::string b;
};

// An empty string is a real expectation here: that stream must have printed nothing.
struct Step {
  std::vector<std::string> args;
  int status;
  std::string out;  // whole standard output; "*" for any
  std::string err;  // whole standard error; "*" for any
};

// A free function shared by both fixtures, so the caller passes in a callable that reaches its own
// olvet member.
void run_steps(CliTest& t, const std::vector<Step>& steps,
               const std::function<RunResult(const std::vector<std::string>&)>& run) {
  (void)t;
  // The checks do not stop the loop. After one wrong row, later rows may fail just because the
  // store is not in the state they expect; read the first failure first.
  for (const auto& step : steps) {
    const RunResult r = run(step.args);
    const std::string where = ::testing::PrintToString(step.args);
    EXPECT_EQ(r.status, step.status) << where << "\n" << r.out << r.err;
    if (step.out != "*") {
      EXPECT_EQ(r.out, step.out) << where;
    }
    if (step.err != "*") {
      EXPECT_EQ(r.err, step.err) << where;
    }
  }
}

TEST_F(CliPlanLongTest, EveryRowAnswersWithItsLine) {
  // Follows the active plan. new-plan makes Q active, so the adds and later the rename act on Q
  // without naming it, and from then on it must be called "Renamed". "  Renamed  " is trimmed, and
  // "ARCHIVE" is accepted in capitals. A milestone command without an id clears the link.
  // drop-plan removes Renamed although issues were queued in it, and its second run finds nothing.
  const std::vector<Step> steps = {
      {{"plan", "move", "ISS-01"}, 1, "", "Error: specify --after <id> or --before <id>\n"},
      {{"plan", "new-plan", "Q"}, 0, "*", ""},
      {{"plan", "add", "ISS-02"}, 0, "*", ""},
      {{"plan", "add", "ISS-01", "--before", "ISS-02"}, 0, "*", ""},
      {{"plan", "show"}, 0, "*", ""},
      {{"plan", "next"}, 0, "*", "*"},
      {{"plan", "list-plans"}, 0, "*", ""},
      {{"plan", "use", "P"}, 0, "Switched to plan 'P'.\n", ""},
      {{"plan", "use", "Nope"}, 1, "",
       "Error: No plan named 'Nope'. Use `olvet plan list-plans` to see available plans.\n"},
      {{"plan", "deactivate"}, 0, "Active plan is now Backlog.\n", ""},
      {{"plan", "use", "Q"}, 0, "Switched to plan 'Q'.\n", ""},
      {{"plan", "rename", "  Renamed  "}, 0, "Renamed active plan to 'Renamed'.\n", ""},
      {{"plan", "milestone", "Renamed"}, 0, "Cleared the milestone link on plan 'Renamed'.\n", ""},
      {{"plan", "milestone", "Renamed", "MS-9"}, 1, "", "Error: Milestone 'MS-9' not found\n"},
      {{"plan", "generate", "ARCHIVE"}, 0, "*", ""},
      {{"plan", "generate", "bogus"}, 1, "", "Error: Unsupported plan kind: bogus\n"},
      {{"plan", "rebalance"}, 0, "*", ""},
      {{"plan", "new-plan", "Empty"}, 0, "*", ""},
      {{"plan", "delete", "Empty"}, 0, "Deleted empty plan 'Empty'.\n", ""},
      {{"plan", "archive", "Renamed"}, 0,
       "Archived plan 'Renamed'. It is hidden from the default list (use `olvet plan list-plans --all`).\n", ""},
      {{"plan", "drop-plan", "Renamed"}, 0, "Deleted plan 'Renamed'.\n", ""},
      {{"plan", "drop-plan", "Renamed"}, 1, "", "Error: No plan named 'Renamed'.\n"},
  };
  run_steps(*this, steps, [&](const auto& args) { return olvet(args); });
}

// Checks that --before puts an entry ahead of its anchor, and that the generating commands print a
// plan without storing anything.
TEST_F(CliPlanLongTest, AnchorsPlaceEntriesAndGeneratedPlansChangeNothing) {
  ASSERT_EQ(olvet({"plan", "new-plan", "Q"}).status, 0);
  ASSERT_EQ(olvet({"plan", "add", b}).status, 0);
  ASSERT_EQ(olvet({"plan", "add", a, "--before", b}).status, 0);
  const RunResult shown = olvet({"plan", "show"});
  // Compares positions in the printed text. If a is missing, find gives npos, the largest value,
  // and the check fails.
  EXPECT_LT(shown.out.find(a), shown.out.find(b)) << shown.out;
  // Taken after the adds, so the comparison at the end covers just the two generating commands.
  // The files are compared as well as the tip, which would not show a change left uncommitted.
  const std::string tip = store_tip(repo);
  const auto files = working_store_files();
  const RunResult archive = olvet({"plan", "generate", "archive"});
  const RunResult rebalance = olvet({"plan", "rebalance"});
  EXPECT_EQ(archive.status, 0);
  EXPECT_EQ(rebalance.status, 0);
  // The printed text carries the same version line that the batch files in the next test begin
  // with.
  EXPECT_NE(rebalance.out.find("version = 1"), std::string::npos) << rebalance.out;
  EXPECT_EQ(working_store_files(), files);
  EXPECT_EQ(store_tip(repo), tip);
}

// Traces two issues that both start in P. After plan_add, Q holds a and P holds b; after plan_set,
// Q holds b alone and P has lost it. Neither batch file names a plan, so both act on the active
// one.
TEST_F(CliPlanLongTest, BatchPlanOperationsQueueAnIssueInOnePlanAtATime) {
  ASSERT_EQ(olvet({"plan", "new-plan", "Q"}).status, 0);  // now the active plan
  write(tmp / "add.toml", "version = 1\n[[command]]\nop = \"plan_add\"\nrefs = \"" + a + "\"\n");
  write(tmp / "set.toml", "version = 1\n[[command]]\nop = \"plan_set\"\nrefs = \"" + b + "\"\n");
  // Not a pure read: it switches the active plan to the one it shows, and leaves it so.
  auto queued_in = [&](const std::string& plan) {
    EXPECT_EQ(olvet({"plan", "use", plan}).status, 0);
    return olvet({"plan", "show"}).out;
  };
  ASSERT_EQ(olvet({"batch", (tmp / "add.toml").string()}).status, 0);
  std::string p = queued_in("P");
  EXPECT_EQ(p.find(a), std::string::npos) << "moved to Q: " << p;
  EXPECT_NE(p.find(b), std::string::npos) << p;
  // Needed because queued_in has just made P active; without it the set would replace P's entries
  // instead of Q's.
  ASSERT_EQ(olvet({"plan", "use", "Q"}).status, 0);
  ASSERT_EQ(olvet({"batch", (tmp / "set.toml").string()}).status, 0);
  const std::string q = queued_in("Q");
  EXPECT_NE(q.find(b), std::string::npos) << q;
  EXPECT_EQ(q.find(a), std::string::npos) << "the set replaces Q's entries: " << q;
  p = queued_in("P");
  EXPECT_EQ(p.find(b), std::string::npos) << "moved to Q: " << p;
}

// Files no issues in setup, so tests can count from zero and choose their own categories.
class CliEpicLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_store();
    ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  }
};

TEST_F(CliEpicLongTest, EpicsAreDeclaredListedAndShown) {
  file_issue("Parse flags", "P", {"--category", "cli"});
  file_issue("Print help", "P", {"--category", "cli"});
  // Shares its first letters with cli. The epic CLI must still report 2 issues, so prefixes are
  // compared whole.
  file_issue("Other prefix", "P", {"--category", "clix"});
  // Makes one of the two issues active, which gives "2 total, 1 active, 0 done" on the epic's
  // card.
  ASSERT_EQ(olvet({"set", "CLI-02", "active"}).status, 0);
  // Prefixes are normalised before they are stored or compared: "cli" becomes CLI, "cli-tools"
  // becomes CLIT, and "42", which has no letters, becomes ISS. A second "42" therefore clashes
  // with ISS, and show finds CLIT by "clit". The epic with an unknown milestone is refused and
  // must be absent from the list that follows.
  const std::vector<Step> steps = {
      {{"epic", "list"}, 0, "No epics declared. Use `olvet epic new <PREFIX> <name>`.\n", ""},
      {{"epic", "new", "   ", "Name"}, 1, "", "Error: Epic prefix must not be empty\n"},
      {{"epic", "new", "cli", "   "}, 1, "", "Error: Epic name must not be empty\n"},
      {{"epic", "new", "cli", "  Command line  ", "--description", "All of the flags."}, 0,
       "Created epic [CLI] Command line\n", ""},
      {{"epic", "new", "CLI", "Again"}, 1, "", "Error: Epic with prefix 'CLI' already exists\n"},
      {{"epic", "new", "cli-tools", "Tools"}, 0, "Created epic [CLIT] Tools\n", ""},
      {{"epic", "new", "42", "Numbers"}, 0, "Created epic [ISS] Numbers\n", ""},
      {{"epic", "new", "42", "Numbers"}, 1, "", "Error: Epic with prefix 'ISS' already exists\n"},
      {{"epic", "new", "ms", "Linked", "--milestone-id", "MS-1"}, 1, "", "Error: Milestone 'MS-1' not found\n"},
      {{"epic", "list"}, 0, "[CLI] Command line\n[CLIT] Tools\n[ISS] Numbers\n", ""},
      {{"epic", "show", "cli"}, 0,
       "## Epic CLI: Command line\n\nAll of the flags.\n\n**Issues:** 2 total, 1 active, 0 done\n\n### Issues\n\n"
       "- [CLI-01] Parse flags (BACKLOG)\n- [CLI-02] Print help (ACTIVE)\n",
       ""},
      {{"epic", "show", "clit"}, 0, "## Epic CLIT: Tools\n\n**Issues:** 0 total, 0 active, 0 done\n", ""},
      {{"epic", "show", "zz"}, 1, "", "Error: Epic 'ZZ' not found\n"},
  };
  run_steps(*this, steps, [&](const auto& args) { return olvet(args); });
}

TEST_F(CliEpicLongTest, TheRoadmapListsOpenPlansWithTheirProgress) {
  // Asked before any issue is filed: a plan without entries is listed as 0/0 and not left out.
  const RunResult empty = olvet({"roadmap", "show"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "## Roadmap\n\n1. **P** — 0/0 done\n");
  file_issue("One", "P");
  file_issue("Two", "P");
  ASSERT_EQ(olvet({"plan", "new-plan", "Later"}).status, 0);
  ASSERT_EQ(olvet({"plan", "new-plan", "Hidden"}).status, 0);
  // An archived plan must not show, so the expected roadmap has two numbered plans out of three.
  ASSERT_EQ(olvet({"plan", "archive", "Hidden"}).status, 0);
  const std::vector<Step> steps = {
      {{"roadmap", "show"}, 0, "## Roadmap\n\n1. **P** — 0/2 done\n2. **Later** — 0/0 done\n", ""},
      {{"roadmap", "set", "CLI", "ISS"}, 1, "",
       "Error: Roadmap sequencing has been removed; Roadmap now lists plans automatically.\n"},
  };
  run_steps(*this, steps, [&](const auto& args) { return olvet(args); });
  // Hidden stays in the store as an archived plan, so an empty roadmap means that no open plan is
  // left, not that there are no plans.
  ASSERT_EQ(olvet({"plan", "drop-plan", "P"}).status, 0);
  ASSERT_EQ(olvet({"plan", "drop-plan", "Later"}).status, 0);
  const RunResult none = olvet({"roadmap", "show"});
  // This message ends without a newline, unlike the listings above.
  EXPECT_EQ(none.out, "No plans to show on the roadmap.");
}

TEST_F(CliEpicLongTest, CommentsAreAddedListedEditedAndRemoved) {
  file_issue("Commented", "P");
  // The first line ends in a carriage return and a newline. The listing expected below has plain
  // line ends, so the carriage return must not survive.
  write(tmp / "note.txt", "from the file\r\nsecond line\n");
  const auto before = store_log(repo).size();
  // Comment indexes start at 0. When both a text and --text-file are given, the file wins, and the
  // word "ignored" must not appear in the listing. A comment without an author shows a dash in its
  // place.
  const std::vector<Step> steps = {
      {{"comment", "add", "ISS-01"}, 1, "", "Error: provide comment text or --text-file\n"},
      {{"comment", "add", "ISS-01", "--text-file", (tmp / "none.txt").string()}, 1, "",
       "Error: failed to read --text-file " + (tmp / "none.txt").string() + ": No such file or directory\n"},
      {{"comment", "list", "ISS-01"}, 0, "No comments on ISS-01.\n", ""},
      {{"comment", "add", "ISS-01", "first words"}, 0, "Added comment to ISS-01 (—)\n", ""},
      {{"comment", "add", "ISS-01", "ignored", "--text-file", (tmp / "note.txt").string(), "--author", "ana"}, 0,
       "Added comment to ISS-01 (ana)\n", ""},
      {{"comment", "edit", "ISS-01", "0", "edited words"}, 0, "Edited comment 0 on ISS-01\n", ""},
      {{"comment", "edit", "ISS-01", "5", "x"}, 1, "", "Error: Comment index 5 out of range for ISS-01\n"},
      {{"comment", "list", "ISS-09"}, 1, "", "Error: Issue ISS-09 not found\n"},
      {{"comment", "add", "ISS-09", "x"}, 1, "", "Error: Issue ISS-09 not found\n"},
  };
  run_steps(*this, steps, [&](const auto& args) { return olvet(args); });
  // Two adds and one edit succeed, each with a single commit; the listing and the refused commands
  // add none.
  EXPECT_EQ(store_log(repo).size(), before + 3);
  const RunResult listed = olvet({"comment", "list", "ISS-01"});
  ASSERT_EQ(listed.status, 0);
  // Stops at the opening bracket, because what the bracket holds is not fixed by the test. The
  // checks below pick up again at the closing one.
  const std::string head = "Comments on ISS-01 (2):\n  [0] [";
  EXPECT_EQ(listed.out.rfind(head, 0), 0u) << listed.out;
  EXPECT_NE(listed.out.find("] —\n      edited words\n  [1] ["), std::string::npos) << listed.out;
  EXPECT_TRUE(listed.out.ends_with("] ana\n      from the file\n      second line\n")) << listed.out;
  // Runs after the listing was checked, since removing comment 0 would change the count and the
  // indexes shown there.
  EXPECT_EQ(olvet({"comment", "remove", "ISS-01", "0"}).out, "Removed comment 0 from ISS-01\n");
}

}  // namespace
}  // namespace cli_test
