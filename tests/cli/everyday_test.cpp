/*
 * Runs the everyday `olvet` commands for issues, batches, people and retirements and pins their
 * exit status, output and error text. Most checks are table rows: name, arguments, standard input,
 * status, output, errors and a closing flag that is true where a change to the store is expected.
 * The rows of a test run in order on one store, so a row can rest on what an earlier one saved.
 * Direct calls around the tables check what a row does not hold, such as the commit log.
 */
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

// A store with plan P holding ISS-01 and ISS-02, and ISS-03 in no plan (enrolled in
// nothing but the Backlog it was filed to), all committed.
class CliEverydayLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_with_two_planned_issues();
  }
};

TEST_F(CliEverydayLongTest, EditChangesTheGivenFieldsAndRefusesBeforeSaving) {
  write(tmp / "title.txt", "Title from a file");
  // The bytes 0xFF and 0xFE never occur in UTF-8, so this file exists but cannot serve as a title:
  // the refusal is about its content.
  write(tmp / "bad.txt", "\xff\xfe");
  const std::vector<Case> cases = {
      {"a new title", {"edit", "ISS-01", "--title", "Renamed first"}, "", 0, "Edited [ISS-01]\n", "", true},
      {"a title from a file", {"edit", "ISS-02", "--title-file", (tmp / "title.txt").string()}, "", 0,
       "Edited [ISS-02]\n", "", true},
      {"no field at all", {"edit", "ISS-01"}, "", 1, "",
       "Error: edit requires explicit field options; markdown editor mode has been removed\n", false},
      {"done is refused", {"edit", "ISS-01", "--status", "Done"}, "", 1, "",
       "Error: Use `olvet land ISS-01` to mark an issue done once it is accepted into the main branch\n", false},
      {"a bad status word", {"edit", "ISS-01", "--status", "later"}, "", 1, "",
       "Error: Invalid status 'later': expected active, backlog, or done\n", false},
      {"an unknown blocker", {"edit", "ISS-01", "--depends-on", "ISS-09"}, "", 1, "",
       "Error: Invalid depends_on ref 'ISS-09': local issue not found\n", false},
      {"an unknown decision", {"edit", "ISS-01", "--decisions", "DEC-04"}, "", 1, "",
       "Error: Invalid decision ref 'DEC-04': decision not found\n", false},
      {"an unregistered owner", {"edit", "ISS-01", "--owner", "nobody"}, "", 1, "", "Error: *", false},
      {"an unknown issue", {"edit", "ISS-09", "--title", "x"}, "", 1, "", "Error: *", false},
      {"a title file that is not text", {"edit", "ISS-01", "--title-file", (tmp / "bad.txt").string()}, "", 1, "",
       "Error: *", false},
  };
  for (const auto& c : cases) expect_case(c);
  // The `Edited` line alone does not prove that the file's content was stored, so the new title
  // has to lead back to its issue.
  const RunResult listed = olvet({"search-issues", "Title from a file"});
  EXPECT_NE(listed.out.find("ISS-02"), std::string::npos) << listed.out;
}

// The dry run precedes the real run of the same file: the second row is a change only if the first
// left the title alone. The third row sends the file again when ISS-01 already has that title, and
// expects success without a change.
TEST_F(CliEverydayLongTest, BatchReadsAFileOrStandardInputAndPreviewsWithoutSaving) {
  const std::string one_edit = "version = 1\n[[command]]\nop = \"edit\"\nid = \"ISS-01\"\ntitle = \"Batch title\"\n";
  const std::string other_edit = "version = 1\n[[command]]\nop = \"edit\"\nid = \"ISS-02\"\ntitle = \"From input\"\n";
  write(tmp / "edit.toml", one_edit);
  // Well formed like the two above, but for an issue that was never filed, so validation rejects
  // it. The error gives the zero-based position, `command[0]`, beside the plain count, 1 of 1.
  write(tmp / "bad.toml", "version = 1\n[[command]]\nop = \"edit\"\nid = \"ISS-09\"\ntitle = \"x\"\n");
  const std::vector<Case> cases = {
      {"a dry run", {"batch", (tmp / "edit.toml").string(), "--dry-run"}, "", 0,
       "Dry run: 1 command(s) validated, no changes written.\n*", "", false},
      {"from the file", {"batch", (tmp / "edit.toml").string()}, "", 0, "*", "", true},
      {"the same change again", {"batch", (tmp / "edit.toml").string()}, "", 0, "*", "", false},
      {"from standard input", {"batch", "-"}, other_edit, 0, "*", "", true},
      {"a rejected batch", {"batch", (tmp / "bad.toml").string()}, "", 1, "",
       "[FAIL] command[0]: command[0] op=edit: issue 'ISS-09' not found\n"
       "Error: Batch rejected: 1 of 1 command(s) failed validation\n",
       false},
      {"a missing file", {"batch", (tmp / "missing.toml").string()}, "", 1, "", "Error: *", false},
  };
  for (const auto& c : cases) expect_case(c);
}

// The first two rows need a store without people. `Ann` is registered under the lowercase id
// `ann`, which makes the next add a duplicate, and `whoami` answers with what `use` set. `use`
// succeeds with its flag false: choosing the current person is not expected to change the store.
TEST_F(CliEverydayLongTest, PeopleRefusalsExitOneOnceAndMergeCommitsItself) {
  const std::vector<Case> cases = {
      {"nobody yet", {"people", "whoami"}, "", 0, "No current person set. Use `olvet people use <user_id>`.\n", "",
       false},
      {"nobody registered", {"people", "list"}, "", 0,
       "No people registered. Use `olvet people add <user_id> \"<name>\"`\n", "", false},
      {"add", {"people", "add", "Ann", "Ann Example"}, "", 0, "Added person 'ann'\n", "", true},
      {"add again", {"people", "add", "ann", "Ann Again"}, "", 1, "", "Error: *", false},
      {"add a second", {"people", "add", "bob", "Bob Example", "--title", "Builder"}, "", 0,
       "Added person 'bob'\n", "", true},
      {"use an unknown person", {"people", "use", "carol"}, "", 1, "", "Error: *", false},
      {"use", {"people", "use", "ann"}, "", 0, "*", "", false},
      {"whoami", {"people", "whoami"}, "", 0, "Current person: Ann Example (ann)\n", "", false},
  };
  for (const auto& c : cases) expect_case(c);
  const RunResult listed = olvet({"people", "list"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("ann"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("bob"), std::string::npos) << listed.out;

  const auto before = store_log(repo);
  const RunResult merged = olvet({"people", "merge", "ann", "bob", "--prefer", "survivor"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err, "");
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves later
  // output free. Both counts are 0 because no issue was given to ann or completed by her.
  EXPECT_EQ(merged.out.rfind("Merged 'ann' into 'bob' (owner refs: 0, completed-by refs: 0)\n", 0), 0u)
      << merged.out;
  const auto after = store_log(repo);
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.front(), "chore(olvet): commit person merge");
  // Equal tips show that the merge reached origin too; the next check shows that it left no store
  // file uncommitted.
  EXPECT_EQ(store_tip(repo), store_tip(origin));
  EXPECT_EQ(working_store_files(), committed_store_files(repo));
  // The source was the current person: the survivor is now.
  const RunResult who = olvet({"people", "whoami"});
  EXPECT_NE(who.out.find("bob"), std::string::npos) << who.out;

  // By now ann is folded into bob, so the same merge must fail, and the log must still equal the
  // one taken after the first.
  const RunResult refused = olvet({"people", "merge", "ann", "bob", "--prefer", "source"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.rfind("Error: ", 0), 0u) << refused.err;
  EXPECT_EQ(store_log(repo), after);
}

// The cancelled rows must precede the confirmed one, which removes ISS-01 for good. End of input,
// an empty line, `n` and a `y` followed by a stray byte all count as no, with status 0; ` YES `
// counts as yes despite its spaces and capitals.
TEST_F(CliEverydayLongTest, DeleteAsksAndPrunesThePlans) {
  ASSERT_EQ(file_issue("Third thing to build", "P"), "ISS-03");
  ASSERT_EQ(olvet({"plan", "new-plan", "Q"}).status, 0);
  // With no plan named, the issue moves from P to Q, the plan just made, so deleting it prunes one
  // entry and not two.
  ASSERT_EQ(olvet({"plan", "add", "ISS-03"}).status, 0);
  const std::string ask1 = "Delete [ISS-01] First thing to build permanently? [y/N] ";
  const std::vector<Case> cases = {
      {"no answer", {"delete", "ISS-01"}, "", 0, ask1 + "Deletion cancelled.\n", "", false},
      {"an empty line", {"delete", "ISS-01"}, "\n", 0, ask1 + "Deletion cancelled.\n", "", false},
      {"no", {"delete", "ISS-01"}, "n\n", 0, ask1 + "Deletion cancelled.\n", "", false},
      {"not text", {"delete", "ISS-01"}, "y\xff\n", 0, ask1 + "Deletion cancelled.\n", "", false},
      {"an unknown id", {"delete", "ISS-09", "--force"}, "", 1, "", "Error: *", false},
      {"yes, in one plan", {"delete", "ISS-01"}, " YES \n", 0,
       ask1 + "Deleted [ISS-01] First thing to build\nPruned 1 plan entry referencing ISS-01.\n", "", true},
      {"forced, moved to another plan", {"delete", "ISS-03", "--force"}, "", 0,
       "Deleted [ISS-03] Third thing to build\nPruned 1 plan entry referencing ISS-03.\n", "", true},
  };
  for (const auto& c : cases) expect_case(c);
  ASSERT_EQ(olvet({"plan", "use", "P"}).status, 0);
  ASSERT_EQ(olvet({"plan", "remove", "ISS-02"}).status, 0);
  // Kept out of the table because ISS-02 must first leave P. With no plan entry left to prune, the
  // output has no `Pruned` line.
  expect_case({"forced, in no plan", {"delete", "ISS-02", "--force"}, "", 0,
               "Deleted [ISS-02] Second thing to build\n", "", true});
}

// ISS-03 must outlast the other two: it replaces ISS-02, is refused for want of the label, gets
// the label and only then is shelved.
TEST_F(CliEverydayLongTest, RetirementsPrintTheirLine) {
  ASSERT_EQ(file_issue("Third thing to build", "P"), "ISS-03");
  const std::vector<Case> cases = {
      {"decline", {"decline", "ISS-01", "--reason", "not needed"}, "", 0, "Declined [ISS-01]\n", "", true},
      {"decline an unknown id", {"decline", "ISS-09", "--reason", "r"}, "", 1, "", "Error: *", false},
      {"supersede", {"supersede", "ISS-02", "--by", "ISS-03", "--reason", "folded in"}, "", 0,
       "Superseded [ISS-02] by [ISS-03]\n", "", true},
      {"shelve without its label", {"shelve", "ISS-03", "--reason", "later"}, "", 1, "",
       "Error: shelve requires the 'shelved' label on ISS-03 \u2014 add it (olvet edit ISS-03 --labels shelved) or "
       "use decline to retire a non-shelved issue\n",
       false},
      {"label it", {"edit", "ISS-03", "--labels", "shelved"}, "", 0, "Edited [ISS-03]\n", "", true},
      {"shelve", {"shelve", "ISS-03", "--reason", "later"}, "", 0, "Shelved [ISS-03]\n", "", true},
      {"shelve an unknown id", {"shelve", "ISS-09", "--reason", "r"}, "", 1, "", "Error: *", false},
  };
  for (const auto& c : cases) expect_case(c);
}

}  // namespace
}  // namespace cli_test
