/*
 * Runs `olvet decompose` and `olvet set` and compares exit status, standard output and standard
 * error with fixed text. Two fixtures each build a store holding plan P and two issues, so the
 * next issue filed gets the id ISS-03. The refusal tests also compare the store's tip or log
 * length before and after, which shows that a refused command wrote nothing. Issue ids depend on
 * filing order, so an issue added to a SetUp would shift the ids written into the expected texts.
 */
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

// The syntax block that the Scope Contract refusals print. The expected messages wrap it in
// std::string because a string literal and a plain char pointer cannot be joined with +.
constexpr const char* kExample =
    "**Concrete change:** <...>\n**Main surface:** <...>\n**Proof of done:** <...>\n**Out of scope:** <...>";

// Gives each test a parent and an unrelated issue, both filed under P. They are filed in this
// order and become ISS-01 and ISS-02, which is why the tests can write ISS-03 for a new child.
class CliDecomposeLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_store();
    // The plan has to exist before issues are filed under it. A failed ASSERT in SetUp also keeps
    // the test body from running on a half-built store.
    ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
    parent = file_issue("Parent work", "P");
    other = file_issue("Other work", "P");
  }
  std::string parent;
  std::string other;
};

TEST_F(CliDecomposeLongTest, RefusalsInTheirOrder) {
  // Only the first of the four contract fields is filled in, so the refusal has to list exactly
  // the other three.
  const std::string incomplete = (tmp / "incomplete.md").string();
  write(incomplete, "**Concrete change:** x\n");
  // The rows with a child title go through the checks one by one: each of the first four mends
  // what the row before was refused for. Six labels appear twice: without a description the
  // contract error wins, and with a full contract and `--decisions none` the label limit of 5 is
  // reported. The order of the messages is thus part of what is tested.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"decompose", parent},
       "Error: decompose needs a child title (to file a new issue) and/or --link <id> (to attach existing issues "
       "under the parent).\n"},
      // The description is checked before the labels are looked at.
      {{"decompose", parent, "Child", "--labels", "a,b,c,d,e,f", "--decisions", "none", "--depends-on", "none"},
       "Error: the child needs a complete Scope Contract.\n\nA valid Scope Contract uses this exact syntax:\n\n" +
           std::string(kExample) + "\n\nUse: olvet decompose <parent> \"<title>\" --description-file <file>\n"},
      {{"decompose", parent, "Child", "--description-file", incomplete, "--decisions", "none", "--depends-on", "none"},
       "Error: incomplete Scope Contract. Missing fields:\n  - Main surface\n  - Proof of done\n  - Out of scope\n\nA "
       "valid Scope Contract uses this exact syntax:\n\n" +
           std::string(kExample) + "\n"},
      {{"decompose", parent, "Child", "--description-file", contract_file().string(), "--depends-on", "none"},
       "Error: issue creation requires an explicit ADR linkage.\n\nLink the governing decision(s):  --decisions "
       "DEC-31,DEC-30\nOr assert none constrains it:    --decisions none\n\n(presence required, not correctness — "
       "ADR-02 / DEC-12)\n"},
      {{"decompose", parent, "Child", "--description-file", contract_file().string(), "--decisions", "none",
        "--depends-on", "none", "--labels", "a,b,c,d,e,f"},
       "Error: too many labels: 6 given, max is 5\n"},
      {{"decompose", "ISS-77", "Child", "--description-file", contract_file().string(), "--decisions", "none",
        "--depends-on", "none"},
       "Error: Parent issue 'ISS-77' not found\n"},
      {{"decompose", parent, "--link", parent}, "Error: Cannot link '" + parent + "' as its own child (self-link)\n"},
  };
  // Taken once before the loop. The single comparison after it covers all seven refusals, since a
  // write by one of them would move the tip.
  const std::string tip = store_tip(repo);
  for (const auto& [args, err] : cases) {
    const RunResult r = olvet(args);
    // The rows share these three checks, so the printed arguments tell which row failed. EXPECT
    // lets the remaining rows run.
    EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
    EXPECT_EQ(r.err, err) << ::testing::PrintToString(args);
  }
  EXPECT_EQ(store_tip(repo), tip);
}

TEST_F(CliDecomposeLongTest, AFailedLinkKeepsNeitherTheChildNorTheLinks) {
  const std::string tip = store_tip(repo);
  // Both halves are asked for at once: the child is valid in itself and only the link target
  // ISS-99 is missing. Creating the child first and linking afterwards would leave an orphan
  // behind.
  const RunResult r = olvet({"decompose", parent, "Child", "--description-file", contract_file().string(),
                             "--decisions", "none", "--depends-on", "none", "--link", "ISS-99"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Child issue 'ISS-99' not found\n");
  EXPECT_EQ(store_tip(repo), tip);
  // ISS-03 is the id the child would have received. The title search looks for it directly, beside
  // the unchanged tip.
  EXPECT_EQ(olvet({"search-issues", "Child"}).out.find("ISS-03"), std::string::npos);
}

TEST_F(CliDecomposeLongTest, AChildJoinsItsParentsPlanAndLinksFollow) {
  // The child and the link must arrive as one log entry, so the length may grow by exactly one
  // although two issues are touched.
  const auto before = store_log(repo).size();
  // No `--plan` is given, so the child can only get its plan from the parent. Of the two labels,
  // `nonsense` is unknown: it is dropped with a note on standard error, and the command still
  // succeeds.
  const RunResult r = olvet({"decompose", parent, "Child part", "--description-file", contract_file().string(),
                             "--decisions", "none", "--depends-on", "none", "--labels", "nonsense,mid", "--link",
                             other});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Created child [ISS-03] Child part\nLinked under [" + parent + "]: " + other + "\n");
  EXPECT_EQ(r.err, "Note: stripped unknown labels: nonsense\n");
  EXPECT_EQ(store_log(repo).size(), before + 1);
  const RunResult shown = olvet({"plan", "show"});
  EXPECT_NE(shown.out.find("ISS-03"), std::string::npos) << shown.out;

  // ISS-03 got its parent in the command above. Linking it under a second one is refused, so an
  // issue keeps a single decomposed_from.
  const RunResult link_only = olvet({"decompose", other, "--link", "ISS-03"});
  EXPECT_EQ(link_only.status, 1);
  EXPECT_NE(link_only.err.find("already has decomposed_from"), std::string::npos) << link_only.err;
}

// Files two issues under P, ISS-01 and ISS-02, so that activating one can demote the other.
class CliSetLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_store();
    ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
    first = file_issue("First", "P");
    second = file_issue("Second", "P");
  }
  std::string first;
  std::string second;
};

TEST_F(CliSetLongTest, TransitionsPrintTheirLines) {
  // One command with the complete result expected from it. Both streams are compared in full, so
  // an extra line on either one fails the step.
  struct Step {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // The steps share one store and each starts from the state the last one left, so they cannot be
  // reordered. Step 3 makes ISS-01 active, and step 4 repeats that and prints no active line. Step
  // 5 moves the place to ISS-02 and names ISS-01 as demoted, and step 6 empties it. In step 7
  // ISS-01 is no longer active, so again only the edit is reported. `done` is refused even for the
  // missing ISS-404, so that check comes before the lookup.
  const std::vector<Step> steps = {
      {{"set", "ISS-404", "done"},
       1,
       "",
       "Error: Use `olvet land ISS-404` to mark an issue done once it is accepted into the main branch\n"},
      {{"set", "ISS-01", "declined"}, 1, "", "Error: Invalid status 'declined': expected active, backlog, or done\n"},
      {{"set", "ISS-01", " Active "}, 0, "Edited [ISS-01]\nActive issue is now: ISS-01.\n", ""},
      {{"set", "ISS-01", "active"}, 0, "Edited [ISS-01]\n", ""},
      {{"set", "ISS-02", "ACTIVE"}, 0, "Edited [ISS-02]\nActive issue is now: ISS-02 (demoted from active: ISS-01).\n",
       ""},
      {{"set", "ISS-02", "backlog"}, 0, "Edited [ISS-02]\nActive issue is now: none (demoted from active: ISS-02).\n",
       ""},
      {{"set", "ISS-01", "backlog"}, 0, "Edited [ISS-01]\n", ""},
      {{"set", "ISS-99", "backlog"}, 1, "", "Error: Issue ISS-99 not found\n"},
  };
  for (const auto& step : steps) {
    // Measured anew for each step, because the successful steps before it may have lengthened the
    // log.
    const auto before = store_log(repo).size();
    const RunResult r = olvet(step.args);
    EXPECT_EQ(r.status, step.status) << ::testing::PrintToString(step.args) << r.err;
    EXPECT_EQ(r.out, step.out) << ::testing::PrintToString(step.args);
    EXPECT_EQ(r.err, step.err) << ::testing::PrintToString(step.args);
    // Only refused steps are held to an unchanged log. Nothing is claimed here about how many
    // entries a successful step adds.
    if (step.status != 0) {
      EXPECT_EQ(store_log(repo).size(), before);
    }
  }
}

TEST_F(CliSetLongTest, AnUnfinishedDependencyBlocksActivation) {
  // Files ISS-03 with a dependency on the first issue, which is still unfinished.
  ASSERT_EQ(olvet({"new", "Blocked", "--description-file", contract_file().string(), "--plan", "P", "--decisions",
                   "none", "--depends-on", first, "--labels", "mid"})
                .status,
            0);
  const RunResult r = olvet({"set", "ISS-03", "active"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The message names the blocker by id and both ways out: finishing it or dropping the edge.
  EXPECT_EQ(r.err,
            "Cannot begin ISS-03: blocked by unfinished dependency: ISS-01.\nFinish the blocker(s) first, or drop the "
            "edge with `olvet edit ISS-03 --depends-on <ids|none>`.\n");
}

}  // namespace
}  // namespace cli_test
