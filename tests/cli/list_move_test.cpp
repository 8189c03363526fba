/*
 * Checks the commands that read the store (list, show, heatmap, labels, files, refs) and those
 * that rearrange it (move, split, archive, rename-id) against exact output. The fixture gives each
 * test the same three issues in one plan; a test then edits that store and runs its cases in
 * order. In the moving test the order matters, because a later row works on what the earlier rows
 * left behind. The results are read a second way as well, through show, the model's loaders or the
 * store files, so a right message over wrong data still fails.
 */
#include <chrono>

#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;
namespace plan = olvet::model::plan;

// ISS-01 and ISS-02 in backlog and ISS-03 done, all three in plan P, all committed.
class CliListMoveLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_with_two_planned_issues();
    // The tables below spell the ids out, so setup has to stop here if this filing gets another
    // number; a fatal failure in SetUp keeps the test body from running.
    ASSERT_EQ(file_issue("Third thing, landed", "P", {"--status", "done"}), "ISS-03");
  }

  // The (document, id) of every issue, in store order.
  std::vector<std::pair<std::string, std::string>> documents() {
    std::vector<std::pair<std::string, std::string>> out;
    auto ws = olvet::model::workspace::Workspace::load(repo);
    EXPECT_TRUE(ws.ok()) << ws.message();
    // ASSERT cannot be used in a function that returns a value, so a failed load is recorded with
    // EXPECT and the caller compares against an empty list.
    if (!ws.ok()) return out;
    for (const auto& issue : ws->issues) out.emplace_back(issue.source_file, issue.id);
    return out;
  }

  // Keeps the order of the plan's entries, so comparing the result with a vector checks order as
  // well as membership.
  static std::vector<std::string> ids(const plan::Plan& p) {
    std::vector<std::string> out;
    for (const auto& entry : p.entries) out.push_back(entry.issue_id);
    return out;
  }
};

TEST_F(CliListMoveLongTest, TheReadsPrintTheirReportWithoutCommitting) {
  // The two issues share src/a.rs and ISS-01 alone has src/b.rs. That gives the counts 2 and 1 in
  // the heatmap and files rows, and the "(2 files)" and "(1 files)" in the lists.
  ASSERT_EQ(olvet({"edit", "ISS-01", "--files", "src/a.rs,src/b.rs"}).status, 0);
  ASSERT_EQ(olvet({"edit", "ISS-02", "--files", "src/a.rs", "--depends-on", "ISS-01", "--links", "ISS-01"}).status, 0);
  // Gives the store a second document, so grouping by document prints two headings. ISS-03 is done
  // yet stands under ACTIVE there, because that heading comes from the document and not from the
  // status.
  ASSERT_EQ(olvet({"move", "ISS-02", "--to", "later.md"}).status, 0);
  // The counts describe the whole store, not the matches: the line stays the same when a query
  // matches nothing. The compact form leaves it out.
  const std::string counts = "Olvet: 3 issues (0 active, 2 backlog, 1 done)\n";
  const std::string by_status = counts +
                                "\nBACKLOG\n  [ISS-01] First thing to build (2 files)\n"
                                "  [ISS-02] Second thing to build (1 files)\n"
                                "\nDONE\n  [ISS-03] Third thing, landed\n";
  // The heatmap pads paths to 40 columns. Both paths are 8 characters long, so the same 32 spaces
  // serve for each.
  const std::string pad(40 - 8, ' ');
  const std::string no_linked = "\nNo linked projects configured. Run `olvet link <path>` to add one.\n";
  // " Document " shows that the grouping name is trimmed and its case ignored, while an unknown
  // name such as "owner" gives the status grouping with nothing on standard error.
  const std::vector<Case> cases = {
      {"grouped by status", {"list"}, "", 0, by_status, "", false},
      {"grouped by document", {"list", "--group-by", " Document "}, "", 0,
       counts + "\nACTIVE\n  [ISS-01] First thing to build (2 files)\n  [ISS-03] Third thing, landed\n"
                "\nLATER\n  [ISS-02] Second thing to build (1 files)\n",
       "", false},
      {"another grouping falls back without a word", {"list", "--group-by", "owner"}, "", 0, by_status, "", false},
      {"compact, one status", {"list", "--compact", "--status", "done"}, "", 0,
       "ISS-03 | DONE | *", "", false},
      {"a query that matches nothing", {"list", "--label", "nothing-carries-this"}, "", 0,
       counts + "No issues matched.\n", "", false},
      {"compact and nothing matched", {"list", "--compact", "--filter", "nothing-says-this"}, "", 0,
       "No issues matched.\n", "", false},
      {"show", {"show", "ISS-02"}, "", 0, "[ISS-02] Second thing to build\nStatus: BACKLOG\nRecorded: *", "", false},
      {"show an unknown id", {"show", "ISS-09"}, "", 1, "", "Issue ISS-09 not found\n", false},
      {"heatmap", {"heatmap"}, "", 0,
       "File Heatmap\nsrc/a.rs" + pad + " ## 2 (#ISS-01, #ISS-02)\nsrc/b.rs" + pad + " # 1 (#ISS-01)\n", "", false},
      {"labels", {"labels"}, "", 0, "mid (3)\n", "", false},
      {"files", {"files"}, "", 0, "src/a.rs (2)\nsrc/b.rs (1)\n", "", false},
      {"refs", {"refs"}, "", 0, "Links\n  ISS-01 (1)\n\nDepends on\n  ISS-01 (1)\n", "", false},
      {"refs, links only", {"refs", "--kind", "links"}, "", 0, "Links\n  ISS-01 (1)\n", "", false},
      {"refs, dependencies only", {"refs", "--kind", "depends-on"}, "", 0, "Depends on\n  ISS-01 (1)\n", "", false},
      {"the linked summary after the list", {"list", "--linked"}, "", 0, by_status + no_linked, "", false},
      {"the linked summary after an empty list", {"list", "--linked", "--label", "nothing-carries-this"}, "", 0,
       counts + "No issues matched.\n" + no_linked, "", false},
  };
  for (const auto& c : cases) expect_case(c);
  // The show row in the table spells out the card up to the Recorded line; this second run pins
  // the lines that come after it.
  const RunResult shown = olvet({"show", "ISS-02"});
  EXPECT_NE(shown.out.find("\nFile: later.md\nOwnership: Available (epoch 0)\nFiles: src/a.rs\nLabels: mid\n"
                            "Links: ISS-01\nDepends on: ISS-01\n"),
            std::string::npos)
      << shown.out;
}

TEST_F(CliListMoveLongTest, ShowAnswersFromTheAskedRecordBesideADamagedOne) {
  // Puts a Supersedes line on the card of ISS-01, so the expected card holds a relation to another
  // issue that both ways of reading must reproduce.
  ASSERT_EQ(olvet({"supersede", "ISS-02", "--by", "ISS-01", "--reason", "folded in"}).status, 0);
  const fs::path index = repo / ".olvet" / "cache" / "issue-index";
  const RunResult first = olvet({"show", "ISS-01"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_NE(first.out.find("\nSupersedes: ISS-02\n"), std::string::npos) << first.out;
  // A whole load leaves the index once the records folder has settled; each show until
  // then loads the whole store and prints the same card.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Leaves the loop when the index file appears or after 20 seconds; the assertion after it tells
  // the two apart. Each pass must print the first card again, byte for byte.
  while (!fs::exists(index) && std::chrono::steady_clock::now() < deadline) {
    const RunResult again = olvet({"show", "ISS-01"});
    ASSERT_EQ(again.out, first.out);
  }
  ASSERT_TRUE(fs::exists(index));
  // The damage comes after the index exists and after the good card was captured. Done earlier,
  // there would be no clean output to compare with.
  write(repo / ".olvet" / "records" / "issues" / "ISS-03.rec", "not a record");
  const std::string notice =
      "Quarantined: .olvet/records/issues/ISS-03.rec could not be read, so issue ISS-03 is not shown (Failed to "
      "decompress record *";
  // The order of the two passes is fixed: the first needs the index file in place, and the second
  // deletes it.
  for (bool with_index : {true, false}) {
    SCOPED_TRACE(with_index ? "from the asked record" : "from the whole store");
    if (!with_index) fs::remove(index);
    expect_case({"the asked issue, another record damaged", {"show", "ISS-01"}, "", 0, first.out, "", false});
    expect_case({"the damaged one", {"show", "ISS-03"}, "", 1, "", notice, false});
    expect_case({"an unknown id", {"show", "ISS-09"}, "", 1, "", "Issue ISS-09 not found\n", false});
  }
}

TEST_F(CliListMoveLongTest, MoveSplitArchiveAndRenameEachCommitOnce) {
  // An active issue is needed for the row that archives by status; the other three are backlog or
  // done.
  ASSERT_EQ(file_issue("Fourth thing, under way", "P", {"--active"}), "ISS-04");
  ASSERT_EQ(olvet({"edit", "ISS-02", "--depends-on", "ISS-01", "--links", "ISS-01"}).status, 0);
  // ISS-04 goes to plan Q, which is then archived.
  ASSERT_EQ(olvet({"plan", "new-plan", "Q"}).status, 0);
  // No plan is named, so the issue goes to the active plan, which is Q since new-plan made it. It
  // leaves P by this, as the entry lists at the end show.
  ASSERT_EQ(olvet({"plan", "add", "ISS-04"}).status, 0);
  ASSERT_EQ(olvet({"plan", "archive", "Q"}).status, 0);
  // The rows build on each other. ISS-01 and ISS-02 go to later.md although --status done would
  // have picked ISS-03; archive then takes ISS-03, the next row ISS-04, and split moves ISS-02 on
  // to parts.md. "Rename an unknown id" works because the row before it has already turned ISS-01
  // into CLI-01. The move with one unknown id must move nothing, so ISS-01 never reaches x.md.
  const std::vector<Case> cases = {
      {"explicit ids win over the query", {"move", "ISS-01", "ISS-02", "--to", "later.md", "--status", "done"}, "",
       0, "Moved 2 issue(s) to later.md\n", "", true},
      {"a query that matches nothing", {"move", "--to", "x.md", "--filter", "nothing-says-this"}, "", 0,
       "Moved 0 issue(s) to x.md\n", "", false},
      {"an unknown id", {"move", "ISS-01", "ISS-09", "--to", "x.md"}, "", 1, "", "Error: Unknown issue id(s): ISS-09\n",
       false},
      {"archive takes the done issues", {"archive"}, "", 0, "Archived 1 issue(s) to archive.md\n", "", true},
      {"archive with a status", {"archive", "--status", "active", "--to", "old.md"}, "", 0,
       "Archived 1 issue(s) to old.md\n", "", true},
      {"split by a filter", {"split", "--to", "parts.md", "--filter", "second thing"}, "", 0,
       "Moved 1 issue(s) to parts.md\n", "", true},
      {"rename", {"rename-id", "ISS-01", "CLI-01"}, "", 0, "Renamed ISS-01 \u2192 CLI-01\n", "", true},
      {"rename an unknown id", {"rename-id", "ISS-01", "CLI-02"}, "", 1, "", "Error: Issue 'ISS-01' not found\n",
       false},
      {"rename onto a used id", {"rename-id", "CLI-01", "ISS-02"}, "", 1, "", "Error: Issue 'ISS-02' already exists\n",
       false},
      {"rename to an id without a category", {"rename-id", "ISS-02", "issue two"}, "", 1, "",
       "Error: Target id 'issue two' must be a categorical id (e.g. ISS-42)\n", false},
      {"rename an issue of an archived plan", {"rename-id", "ISS-04", "OLD-04"}, "", 0,
       "Renamed ISS-04 \u2192 OLD-04\n", "", true},
  };
  for (const auto& c : cases) expect_case(c);

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"later.md", "CLI-01"}, {"parts.md", "ISS-02"}, {"archive.md", "ISS-03"}, {"old.md", "OLD-04"}};
  // Compares order too: the renamed issues stand first and last in store order.
  EXPECT_EQ(documents(), expected);
  const RunResult shown = olvet({"show", "ISS-02"});
  // ISS-02 was linked to ISS-01 before the rename, so both of its references must now carry the
  // new id.
  EXPECT_NE(shown.out.find("\nLinks: CLI-01\nDepends on: CLI-01\n"), std::string::npos) << shown.out;
  // The named plans follow the new ids, the archived one too; the default plan holds none.
  const plan::AllPlans plans = plan::AllPlans::load(repo);
  // Fatal, because the next lines index into the vector.
  ASSERT_EQ(plans.named_plans.size(), 2u);
  EXPECT_EQ(plans.named_plans[0].name, "P");
  EXPECT_EQ(ids(plans.named_plans[0].plan), (std::vector<std::string>{"CLI-01", "ISS-02", "ISS-03"}));
  EXPECT_EQ(plans.named_plans[1].name, "Q");
  EXPECT_TRUE(plans.named_plans[1].archived);
  EXPECT_EQ(ids(plans.named_plans[1].plan), std::vector<std::string>{"OLD-04"});
  EXPECT_TRUE(plans.default_plan.entries.empty());
  // After the last command the working store files must equal the committed ones, so no change is
  // left outside a commit.
  EXPECT_EQ(working_store_files(), committed_store_files(repo));
}

}  // namespace
}  // namespace cli_test
