// `olvet lint [--strict]` as a user runs it: its report, its standard error and its exit code.
#include "src/model/workspace.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

class CliLintTest : public CliTest {};

TEST_F(CliLintTest, ReportsFindingsAndFailsOnlyWhenStrict) {
  const Case outside = {"no store yet", {"lint"}, "", 1, "", "Error: *", false};
  expect_case(outside);

  init_with_two_planned_issues();
  const std::string passed = "Lint passed: no issues found.\n";
  for (const Case& c : std::vector<Case>{{"clean", {"lint"}, "", 0, passed, "", false},
                                         {"clean and strict", {"lint", "--strict"}, "", 0, passed, "", false}}) {
    expect_case(c);
  }

  // ISS-03 depends on ISS-02, which is then deleted: one broken dependency.
  const RunResult filed = olvet({"new", "Third thing to build", "--description-file", contract_file().string(), "--plan",
                                 "P", "--decisions", "none", "--depends-on", "ISS-02", "--labels", "mid"});
  ASSERT_EQ(filed.status, 0) << filed.err;
  const RunResult deleted = olvet({"delete", "ISS-02", "--force"});
  ASSERT_EQ(deleted.status, 0) << deleted.err;
  const std::string finding = "<workspace>:1 broken dependency: [ISS-03] depends on missing [ISS-02]\n";
  expect_case({"one finding", {"lint"}, "", 0, "WARNING: " + finding + "1 warnings found.\n", "", false});
  expect_case({"one finding, strict", {"lint", "--strict"}, "", 1, "ERROR: " + finding + "1 errors found.\n",
               "Error: lint failed with 1 errors\n", false});

  // A generated export left behind for a document that no longer exists, beside a hand-written note.
  write(repo / "docs/issues/old.md", std::string(olvet::model::workspace::kGeneratedExportHeader) + "\n# Old\n");
  write(repo / "docs/issues/notes.md", "# My notes\n");
  expect_case({"a leftover export", {"lint", "--strict"}, "", 1,
               "ERROR: " + finding +
                   "ERROR: old.md:1 stale generated export: old.md is no longer produced from canonical state; remove "
                   "it or regenerate exports from the desktop UI\n2 errors found.\n",
               "Error: lint failed with 2 errors\n", false});
  // Without --strict the export is not looked at.
  expect_case({"the leftover, not strict", {"lint"}, "", 0, "WARNING: " + finding + "1 warnings found.\n", "", false});
}

// An id that comes to name another issue (here by `rename-id`, which moves only links and
// dependencies) leaves the lineage and the references written before pointing at it:
// lint names each, and what the id named then and names now.
TEST_F(CliLintTest, NamesReferencesWhoseIssueChangedUnderThem) {
  init_with_two_planned_issues();
  const RunResult child = olvet({"decompose", "ISS-01", "A part of the first", "--description-file",
                                 contract_file().string(), "--decisions", "none", "--depends-on", "none", "--labels",
                                 "mid"});
  ASSERT_EQ(child.status, 0) << child.err;
  ASSERT_EQ(olvet({"decision", "new", "Decided", "--decision", "d", "--problem", "p", "--issues", "ISS-03"}).status, 0);
  expect_case({"clean", {"lint"}, "", 0, "Lint passed: no issues found.\n", "", false});

  ASSERT_EQ(olvet({"rename-id", "ISS-03", "ISS-09"}).status, 0);
  ASSERT_EQ(olvet({"rename-id", "ISS-02", "ISS-03"}).status, 0);
  const RunResult lint = olvet({"lint"});
  EXPECT_EQ(lint.status, 0) << lint.err;
  for (const char* line :
       {"WARNING: <workspace>:1 changed referent: [ISS-01] references [ISS-03], which names another issue than when "
        "[ISS-01] was last written (then \"A part of the first\"; now \"Second thing to build\"); check the reference "
        "and point it at the issue meant\n",
        "WARNING: <workspace>:1 changed referent: decision [DEC-01] references [ISS-03], which names another issue "
        "than when decision [DEC-01] was last written (then \"A part of the first\"; now \"Second thing to build\"); "
        "check the reference and point it at the issue meant\n",
        "WARNING: <workspace>:1 lineage mismatch: [ISS-01] is decomposed into [ISS-03], but [ISS-03] names no "
        "parent\n",
        "WARNING: <workspace>:1 lineage mismatch: [ISS-09] is decomposed from [ISS-01], but [ISS-01] does not list "
        "it\n"}) {
    EXPECT_NE(lint.out.find(line), std::string::npos) << line << "\nin\n" << lint.out;
  }
  EXPECT_NE(lint.out.find("4 warnings found.\n"), std::string::npos) << lint.out;
}

}  // namespace
}  // namespace cli_test
