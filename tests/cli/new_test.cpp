/*
 * Runs `olvet new` through its refusals and its successful filings and compares the exit status
 * and both output streams. The fixture makes a store with the single plan P, and run_new puts the
 * same title in front of each case's options. Refusals are run against one store whose tip must
 * not have moved at the end, while filings run in order because each takes the next free id. In an
 * expected error, the character U+0001 stands where the label registry's own list appears; the
 * text on either side of it is compared and the list is not.
 */
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

// Expected on standard error of a successful filing that ends up without an urgency label. The
// rows labelled mid or later do not get it, and neither do refusals that give no labels.
constexpr const char* kUrgencyNote =
    "Note: assess urgency at creation with --labels: urgent=cross-plan interrupt, important=high-value active-plan "
    "work, mid=normal, later=deferred, shelved=retained/excluded; or intentionally leave it unlabeled (DEC-90).\n";

// Has no newline at the end; the text that embeds it adds its own.
constexpr const char* kExample =
    "**Concrete change:** <...>\n**Main surface:** <...>\n**Proof of done:** <...>\n**Out of scope:** <...>";

class CliNewLongTest : public CliTest {
 protected:
  // A named plan has to exist before an issue can be filed. P is the single one, which makes the
  // "Existing plans: P" endings below exact.
  void SetUp() override {
    CliTest::SetUp();
    init_store();
    ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  }

  // `new` with every required option unless the case overrides it.
  RunResult run_new(std::vector<std::string> args) {
    // Adds the command and the title and nothing else. The required options must come from the
    // caller, either spelled out in a row or taken from complete().
    std::vector<std::string> full = {"new", "A title"};
    full.insert(full.end(), args.begin(), args.end());
    return olvet(full);
  }

  // Holds the description and the two explicit declarations but no plan, so the caller still has
  // to append --plan. Without a label the filing also prints the urgency note.
  std::vector<std::string> complete() {
    return {"--description-file", contract_file().string(), "--decisions", "none", "--depends-on", "none"};
  }
};

// Holds no exit status or standard output, because the loop expects 1 and an empty string for each
// row.
struct Refusal {
  const char* name;
  std::vector<std::string> args;  // after the title
  std::string err;                // whole standard error
};

// Shows which check speaks first as well as what it says. The first row has too many labels and no
// description, and the label error wins; in the second, an unknown label is reported before the
// missing description stops the command.
TEST_F(CliNewLongTest, RefusalsComeInTheirOrderAndSaveNothing) {
  const std::string contract = contract_file().string();
  const std::string incomplete = (tmp / "incomplete.md").string();
  // Fills two of the four contract fields, so the refusal must name the other two: Proof of done
  // and Out of scope.
  write(incomplete, "**Concrete change:** x\n\n**Main surface:** y\n");
  // The byte 0xff cannot occur in UTF-8, so decoding has to fail. The space after \xfe ends the
  // escape, which would otherwise take in hex digits that follow it.
  write(tmp / "bad.md", "\xff\xfe not text");
  // A path that exists but cannot be read as a file, to set beside the path that does not exist.
  std::filesystem::create_directories(tmp / "adir");
  // Common ending of the description errors. It starts with the newlines that close the message
  // line and leave a blank one.
  const std::string tail_new = "\n\nA valid Scope Contract uses this exact syntax:\n\n" + std::string(kExample) +
                               "\n\nUse: olvet new \"<title>\" --description-file <file>\n";
  // An absent option and one holding just commas get different messages, so ", ," counts as given
  // but empty. For decisions, "DEC-9" has a valid form and fails the lookup, while "ISS-1" is
  // refused as a reference without "not found".
  const std::vector<Refusal> cases = {
      {"six labels before the description",
       {"--plan", "P", "--labels", "a,b,c,d,e,f", "--decisions", "none", "--depends-on", "none"},
       "Error: too many labels: 6 given, max is 5\n"},
      {"the label note before the description error",
       {"--plan", "P", "--labels", "nonsense", "--decisions", "none", "--depends-on", "none"},
       "Note: unknown label(s) stripped: nonsense. Valid: " + std::string("") + "\u0001" +
           "Error: description is required and must contain a complete Scope Contract." + tail_new},
      {"missing fields",
       {"--plan", "P", "--description-file", incomplete, "--decisions", "none", "--depends-on", "none", "--labels",
        "mid"},
       "Error: incomplete Scope Contract. Missing fields:\n  - Proof of done\n  - Out of scope" + tail_new},
      {"decisions absent",
       {"--plan", "P", "--description-file", contract, "--depends-on", "none"},
       "Error: issue creation requires an explicit ADR linkage.\n\nLink the governing decision(s):  --decisions "
       "DEC-31,DEC-30\nOr assert none constrains it:    --decisions none\n\n(presence required, not correctness — "
       "ADR-02 / DEC-12)\n"},
      {"decisions only commas",
       {"--plan", "P", "--description-file", contract, "--decisions", ", ,", "--depends-on", "none"},
       "Error: --decisions was empty. Use `--decisions none` to assert no ADR constrains this issue.\n"},
      {"blockers absent",
       {"--plan", "P", "--description-file", contract, "--decisions", "none"},
       "Error: issue creation requires an explicit blocker declaration.\n\nDeclare the blocking issue(s):   "
       "--depends-on CLI-31,STOR-09\nOr assert none blocks it:        --depends-on none\n\n(presence required, not "
       "correctness — DEC-43)\n"},
      {"blockers only commas",
       {"--plan", "P", "--description-file", contract, "--decisions", "none", "--depends-on", ","},
       "Error: --depends-on was empty. Use `--depends-on none` to assert no issue blocks this one.\n"},
      {"unknown decision",
       {"--plan", "P", "--description-file", contract, "--decisions", "DEC-9", "--depends-on", "none"},
       "Error: Invalid decision ref 'DEC-9': decision not found\n"},
      {"not a decision id",
       {"--plan", "P", "--description-file", contract, "--decisions", "ISS-1", "--depends-on", "none"},
       "Error: Invalid decision ref 'ISS-1'\n"},
      {"unknown blocker",
       {"--plan", "P", "--description-file", contract, "--decisions", "none", "--depends-on", "ISS-99"},
       "Error: Invalid depends_on ref 'ISS-99': local issue not found\n"},
      {"unregistered linked project",
       {"--plan", "P", "--description-file", contract, "--decisions", "none", "--depends-on", "other:ISS-1"},
       "Error: Invalid depends_on ref 'other:ISS-1': linked project 'other' is not registered\n"},
      {"invalid status",
       {"--plan", "P", "--description-file", contract, "--decisions", "none", "--depends-on", "none", "--status",
        "declined"},
       "Error: Invalid status 'declined': expected active, backlog, or done\n"},
      {"missing description file",
       {"--plan", "P", "--description-file", (tmp / "nope.md").string(), "--decisions", "none", "--depends-on",
        "none"},
       "Error: Failed to read description from " + (tmp / "nope.md").string() + ": No such file or directory\n"},
      {"description file is a directory",
       {"--plan", "P", "--description-file", (tmp / "adir").string(), "--decisions", "none", "--depends-on", "none"},
       "Error: Failed to read description from " + (tmp / "adir").string() + ": Is a directory\n"},
      {"description file not UTF-8",
       {"--plan", "P", "--description-file", (tmp / "bad.md").string(), "--decisions", "none", "--depends-on",
        "none"},
       "Error: Failed to read description from " + (tmp / "bad.md").string() +
           ": stream did not contain valid UTF-8\n"},
      {"both description forms",
       {"--plan", "P", "--description", "x", "--description-file", contract, "--decisions", "none", "--depends-on",
        "none"},
       "Error: Use either --description or --description-file, not both (got " + contract + ")\n"},
      {"backlog is no plan",
       {"--plan", "Backlog", "--description-file", contract, "--decisions", "none", "--depends-on", "none"},
       "Error: 'backlog' is a status, not a plan target (DEC-55).\n\nEvery new issue must declare a named plan home — "
       "choose an existing plan or create one:\n--plan <existing-plan-name>\n--plan new:\"<name>\"\n\nTo set the "
       "issue's status, use --status backlog (separate from --plan).\nExisting plans: P\n"},
  };
  // Taken once before the loop and compared once after it: a commit by any row fails the test,
  // though not beside that row's name.
  const std::string tip = store_tip(repo);
  for (const auto& c : cases) {
    const RunResult r = run_new(c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // Without the marker the whole of standard error must match; with it, the parts before and
    // after are checked separately.
    const auto mark = c.err.find('\u0001');
    if (mark == std::string::npos) {
      EXPECT_EQ(r.err, c.err) << c.name;
    } else {
      // The catalogue list between the two parts is the label registry's.
      EXPECT_EQ(r.err.substr(0, mark), c.err.substr(0, mark)) << c.name << "\n" << r.err;
      // The added newline requires the label list to end its line before the error begins.
      EXPECT_TRUE(r.err.ends_with("\n" + c.err.substr(mark + 1))) << c.name << "\n" << r.err;
    }
  }
  EXPECT_EQ(store_tip(repo), tip);
  // Looks for the title that each row used, so an issue that was saved in spite of the error would
  // turn up here.
  EXPECT_EQ(olvet({"search-issues", "title"}).out.find("A title"), std::string::npos);
}

// The six labels would be refused on their own, and the description is missing too; the plan error
// must still come first.
TEST_F(CliNewLongTest, APlanIsRequiredBeforeAnythingElse) {
  const RunResult r = run_new({"--labels", "a,b,c,d,e,f"});
  EXPECT_EQ(r.status, 1);
  // With a start position of 0, rfind can match at the very beginning or not at all, so this is a
  // test for a prefix.
  EXPECT_EQ(r.err.rfind("Error: issue creation requires an explicit plan target.", 0), 0u) << r.err;
  EXPECT_TRUE(r.err.ends_with("Existing plans: P\n")) << r.err;
}

// Holds no status, since each row here must succeed with 0.
struct Filing {
  const char* name;
  std::vector<std::string> args;  // after the complete ones
  std::string out;
  std::string err;
};

TEST_F(CliNewLongTest, FilingsPrintTheirLinesInOrder) {
  // The expected ids depend on the order of the rows. Four filings take ISS-01 to ISS-04, the cli
  // category starts its own count at CLI-01, and the next plain filing goes on with ISS-05. With
  // --active present, the bad --status value is not refused.
  const std::vector<Filing> cases = {
      {"first issue, urgency unset", {"--plan", "P"}, "Created [ISS-01] A title\n", kUrgencyNote},
      {"a tier label needs no note", {"--plan", "P", "--labels", "later"}, "Created [ISS-02] A title\n", ""},
      {"a tier in the wrong case is stripped",
       {"--plan", "P", "--labels", "Later"},
       "Created [ISS-03] A title\n",
       "\u0001" + std::string(kUrgencyNote)},
      {"active wins over a bad status",
       {"--plan", "P", "--active", "--status", "nonsense", "--labels", "mid"},
       "Created [ISS-04] A title\n",
       ""},
      {"a category of its own", {"--plan", "P", "--category", "cli", "--labels", "mid"}, "Created [CLI-01] A title\n",
       ""},
      {"a new plan home", {"--plan", "new:\"Fresh\"", "--labels", "mid"}, "Created [ISS-05] A title\n", ""},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row, as the row's options are appended to it.
    auto args = complete();
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_new(args);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    const auto mark = c.err.find('\u0001');
    if (mark == std::string::npos) {
      EXPECT_EQ(r.err, c.err) << c.name;
    } else {
      // The stripped label is written into this prefix, so it fits the one row that carries the
      // marker. Another marked row would need its own text here.
      EXPECT_EQ(r.err.rfind("Note: unknown label(s) stripped: Later. Valid: ", 0), 0u) << c.name << r.err;
      // What follows the marker is the urgency note: once "Later" is stripped, the issue has no
      // urgency label left.
      EXPECT_TRUE(r.err.ends_with(c.err.substr(mark + 1))) << c.name << r.err;
    }
  }
  // The Created line does not mention the plan, so the listing has to prove that new: really made
  // it.
  const RunResult plans = olvet({"plan", "list-plans"});
  EXPECT_NE(plans.out.find("Fresh"), std::string::npos) << plans.out;
  // Gives the word none with spaces around it and in other cases, to show that both options trim
  // it and ignore its case.
  const RunResult none = run_new({"--plan", "P", "--description-file", contract_file().string(), "--decisions",
                                  "  NONE ", "--depends-on", "None", "--labels", "mid"});
  EXPECT_EQ(none.status, 0) << none.err;
}

// The accepted counterpart of the ISS-99 refusal: a blocker that exists in the store passes. The
// parent takes ISS-01, which leaves ISS-02 for the blocked issue.
TEST_F(CliNewLongTest, DependenciesAndDecompositionsName) {
  const std::string parent = file_issue("Parent work", "P");
  const RunResult blocked = run_new({"--plan", "P", "--description-file", contract_file().string(), "--decisions",
                                     "none", "--depends-on", parent, "--labels", "mid"});
  EXPECT_EQ(blocked.status, 0) << blocked.err;
  EXPECT_EQ(blocked.out, "Created [ISS-02] A title\n");
}

}  // namespace
}  // namespace cli_test
