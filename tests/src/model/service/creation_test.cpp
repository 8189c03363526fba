// Issue creation and the retired issues whose titles resemble a new one.
#include "src/model/service/creation.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/model/model_ids.hpp"
#include "tests/src/model/service/service_fixture.hpp"

namespace {

namespace service = olvet::model::service;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::model::workspace::Workspace;
using service::NewIssueInput;
using service::RetiredMatch;
using Fixture = service_test::WorkspaceFixture;

// Repeats whole pieces, not bytes, so 300 times "é" is 300 characters but 600 bytes.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// An input that passes every check unless a test spoils one field. The category is in lower case
// on purpose: the ids expected below start with "ISS", so creation has to raise it.
NewIssueInput input(std::string title, Status status = Status::Backlog) {
  NewIssueInput in;
  in.title = std::move(title);
  in.category = "iss";
  in.description = "**Concrete change:** add it";
  in.target_file = "issues-active.md";
  in.status = status;
  return in;
}

// Sets only id, title and status. The other fields keep their defaults, which lets whole issues be
// compared with ==.
Issue issue(std::string id, std::string title, Status status) {
  Issue i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.status = status;
  return i;
}

TEST(IssueCreation, ChecksInOrderAndAllocatesOnlyWhenAllPass) {
  struct Case {
    std::string title;
    std::string target;
    std::string description;
    std::string error;  // empty: accepted
  };
  const std::string over_title = "validation failed with 1 violation(s):\n- title is 301 chars; limit is 300 (over by "
                                 "1). Trim it and retry.";
  // The checks run title, target, then contract size, and the first failure is the one reported.
  // Two rows have two faults to prove it: an empty title with '../notes.md' reports the title, and
  // '../up' with 20001 characters reports the target. The row with 20000 x's inside blanks passes
  // because the description is trimmed before it is measured.
  const Case cases[] = {
      {"  Fix the parser  ", "notes", "", ""},
      {repeat("a", 300), "notes", "", ""},
      {" " + repeat("é", 300) + "\n", "notes", "", ""},
      {repeat("a", 301), "notes", "", over_title},
      {"   ", "notes", "", "Issue title cannot be empty"},
      {"", "../notes.md", "", "Issue title cannot be empty"},
      {"Title", "", "", "Document target cannot be empty"},
      {"Title", "../notes.md", "", "Illegal document target '../notes.md': parent-directory segments are not allowed"},
      {"Title", "/abs/notes.md", "", "Illegal document target '/abs/notes.md': absolute paths are not allowed"},
      {"Title", "./notes.md", "", "Illegal document target './notes.md': current-directory segments are not allowed"},
      {"Title", "notes", "  " + repeat("x", 20000) + "\n\n", ""},
      {"Title", "../up", repeat("x", 20001), "Illegal document target '../up': parent-directory segments are not allowed"},
      {"Title", "notes", repeat("x", 20001),
       "validation failed with 1 violation(s):\n- contract is 20001 chars; limit is 20000 (over by 1). Trim it and "
       "retry."},
  };
  for (const auto& c : cases) {
    // A fresh workspace for each row, so every accepted input gets the first number.
    Fixture f;
    NewIssueInput in = input(c.title);
    in.target_file = c.target;
    in.description = c.description;
    const auto built = service::build_issue(f.ws, in);
    const auto validated = service::validate_new_issue_input(in);
    if (c.error.empty()) {
      ASSERT_TRUE(built.ok()) << built.message();
      EXPECT_EQ(built->id, "ISS-01");
      EXPECT_TRUE(validated.ok());
    } else {
      ASSERT_FALSE(built.ok()) << c.title.substr(0, 20) << " / " << c.target;
      EXPECT_EQ(built.message(), c.error);
      // Asking for an id after the refusal must still give the first one. Allocating before the
      // checks would leave a gap in the numbering.
      EXPECT_EQ(f.ws.allocate_issue_id("ISS").value(), "ISS-01") << "no id was spent on a refused input";
      // Only building measures the description, so an oversized contract passes
      // validate_new_issue_input on its own. A caller that validates early must still handle a
      // failed build.
      if (c.error.find("contract is") == std::string::npos) {
        EXPECT_EQ(validated.message(), c.error);
      } else {
        EXPECT_TRUE(validated.ok()) << "the budgets are not part of the input check";
      }
    }
  }
}

TEST(IssueCreation, BuildsEveryFieldFromTheInput) {
  Fixture f;
  // Numbers run separately for each prefix: the highest FIX is 03, so the new issue becomes FIX-04
  // and ISS-07 plays no part. The category "fix" is matched in upper case.
  f.ws.issues = {issue("ISS-07", "old", Status::Done), issue("FIX-03", "other", Status::Done)};
  NewIssueInput in = input("  Fix the parser \t", Status::Done);
  in.category = "fix";
  // Labels are stored exactly as given, in their order and with their spaces, unlike the title,
  // description and target, which are all trimmed.
  in.labels = {" spaced label ", "b", "a"};
  in.description = "\n  **Concrete change:** add it  \n";
  in.target_file = " docs\\Notes ";

  const auto built = service::build_issue(f.ws, in);
  ASSERT_TRUE(built.ok()) << built.message();
  Issue expected;
  expected.id = "FIX-04";
  expected.title = "Fix the parser";
  expected.status = Status::Done;
  expected.labels = {" spaced label ", "b", "a"};
  expected.description = "**Concrete change:** add it";
  expected.source_file = "docs/Notes.md";
  // The clock cannot be predicted, so the recorded time is taken from the result. The next line
  // then requires the closing time to be the very same value, not a second reading of the clock.
  expected.recorded_at = built->recorded_at;
  expected.closed_at = built->recorded_at;  // complete for its status from the start
  EXPECT_EQ(*built, expected);
  // The comparison above would also hold with both times absent, so their presence needs its own
  // check.
  ASSERT_TRUE(built->recorded_at.has_value());
  EXPECT_TRUE(built->recorded_at->ends_with("Z")) << *built->recorded_at;

  in.target_file = "notes.md";
  // The first build was never added to the workspace, whose highest FIX is still 03. The next
  // number therefore cannot come from the list of issues alone; numbers already handed out are
  // remembered.
  const auto second = service::build_issue(f.ws, in);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->id, "FIX-05") << "a second build in this process gets the next number";
  EXPECT_EQ(second->source_file, "notes.md");
  EXPECT_EQ(f.ws.issues.size(), 2u) << "building adds nothing";
}

TEST(IssueCreation, CreateKeepsOneActiveIssueAndAppends) {
  struct Case {
    Status status;
    std::vector<Status> others_after;
  };
  // Only a new Active issue touches the others: every Active one, here two, drops to Backlog,
  // while Done stays. A Backlog or Declined newcomer leaves even two Active issues as they were.
  const Case cases[] = {
      {Status::Active, {Status::Backlog, Status::Backlog, Status::Done}},
      {Status::Backlog, {Status::Active, Status::Active, Status::Done}},
      {Status::Declined, {Status::Active, Status::Active, Status::Done}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.ws.issues = {issue("ISS-01", "one", Status::Active), issue("ISS-02", "two", Status::Active),
                   issue("ISS-03", "three", Status::Done)};
    // With a start time set, the comparison below also shows that demotion does not clear it.
    f.ws.issues[0].started_at = "2026-01-01T00:00:00Z";
    const auto before = f.ws.issues;
    // The references carry stray spaces and a prefixed id to show that they are stored as passed,
    // neither trimmed nor rewritten.
    const auto outcome =
        service::create_issue(f.ws, input(" New one ", c.status), {" DEC-01", "DEC-02 "}, {"ISS-01", "core:ISS-9"});
    ASSERT_TRUE(outcome.ok()) << outcome.message();
    // The outcome carries the trimmed title and the status the issue was created with.
    EXPECT_EQ(*outcome, (service::CreateOutcome{"ISS-04", "New one", c.status, {}}));
    ASSERT_EQ(f.ws.issues.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
      Issue want = before[i];
      want.status = c.others_after[i];
      EXPECT_EQ(f.ws.issues[i], want) << "only the status of another issue may change";
    }
    const Issue& created = f.ws.issues.back();
    EXPECT_EQ(created.id, "ISS-04");
    EXPECT_EQ(created.status, c.status);
    EXPECT_EQ(created.decision_refs, (std::vector<std::string>{" DEC-01", "DEC-02 "}));
    EXPECT_EQ(created.depends_on, (std::vector<std::string>{"ISS-01", "core:ISS-9"}));
  }
}

TEST(IssueCreation, RefusedInputLeavesTheWorkspaceAlone) {
  Fixture f;
  f.ws.issues = {issue("ISS-01", "one", Status::Active)};
  const auto before = f.ws.issues;
  // The Active status matters here: if the demotion ran before the checks, ISS-01 would drop to
  // Backlog although nothing was created.
  NewIssueInput in = input("Title", Status::Active);
  in.target_file = "../x.md";
  EXPECT_FALSE(service::create_issue(f.ws, in, {"DEC-01"}, {"ISS-01"}).ok());
  EXPECT_EQ(f.ws.issues, before);
}

TEST(IssueCreation, OutcomeJsonKeepsKeyOrderAndDropsAnEmptyMatchList) {
  const service::CreateOutcome bare{"ISS-04", "New one", Status::Active, {}};
  EXPECT_EQ(nlohmann::ordered_json(bare).dump(), R"({"id":"ISS-04","title":"New one","status":"Active"})");
  const service::CreateOutcome with{"ISS-05", "Parser crash", Status::Declined,
                                    {{"ISS-02", "Parser crash again"}, {"ISS-01", "Old parser crash"}}};
  // Matches keep the order of the list they came in; ISS-02 stays before ISS-01 and is not sorted
  // again for output.
  EXPECT_EQ(nlohmann::ordered_json(with).dump(),
            R"({"id":"ISS-05","title":"Parser crash","status":"Declined","similar_retired":)"
            R"([{"id":"ISS-02","title":"Parser crash again"},{"id":"ISS-01","title":"Old parser crash"}]})");

  Fixture f;
  // This title shares two words with the new one, so its Done status is the only thing that keeps
  // it out.
  f.ws.issues = {issue("ISS-01", "Parser crash on load", Status::Done)};
  const auto outcome = service::create_issue(f.ws, input("parser crash"), {}, {});
  ASSERT_TRUE(outcome.ok());
  EXPECT_FALSE(nlohmann::ordered_json(*outcome).contains("similar_retired")) << "no Declined issue: no key";
}

TEST(SimilarRetired, SignificantTokens) {
  using Set = std::unordered_set<std::string>;
  // Text is lowercased and cut at everything that is not a letter or digit, underscores included,
  // and pieces under four characters are dropped. "ñoñ" has three characters in five bytes and
  // goes; "v2.0.1" falls into pieces that are all too short. The literal with \xff is split in two
  // because the hex escape would otherwise swallow the following "ef".
  const std::pair<std::string, Set> cases[] = {
      {"", {}},
      {"Fix bug in UI", {}},
      {"PARSER-CRASH parser_crash", {"parser", "crash"}},
      {"snake_case path/to-file v2.0.1 über1234", {"snake", "case", "path", "file", "über1234"}},
      {"ÜBERPRÜFUNG Schlüssel", {"überprüfung", "schlüssel"}},
      {"ñoñ ñoño", {"ñoño"}},                  // counted in code points, not bytes
      {"٣٤٥٦ 東京大学", {"٣٤٥٦", "東京大学"}},  // digits and letters of other scripts
      {"abcd\xff" "efgh\xc3", {"abcd", "efgh"}},  // an invalid byte splits
      {"émoji😀word", {"émoji", "word"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(service::significant_tokens(text), want) << text;
}

TEST(SimilarRetired, MatchesDeclinedTitlesByTwoSharedWords) {
  struct Case {
    const char* name;
    std::string title;
    std::vector<Issue> issues;
    std::vector<std::string> ids;
  };
  // A match needs two different significant words in common. In the row for the best five, ISS-11
  // shares four words and ISS-02 three; the other five share two each and sort by id as text,
  // giving ISS-01, ISS-03, ISS-10, ISS-12, ISS-9. The limit of five cuts the last two, and ISS-10
  // comes before ISS-9 because '1' sorts before '9'.
  const Case cases[] = {
      {"short words only", "Fix bug in UI", {issue("ISS-01", "Fix bug in UI", Status::Declined)}, {}},
      {"case and punctuation", "PARSER-CRASH", {issue("ISS-01", "parser crash on load", Status::Declined)}, {"ISS-01"}},
      {"a repeated word counts once",
       "parser parser",
       {issue("ISS-01", "parser parser parser crash", Status::Declined)},
       {}},
      {"one shared word", "parser crash", {issue("ISS-01", "parser hangs", Status::Declined)}, {}},
      {"only Declined issues",
       "parser crash",
       {issue("ISS-01", "parser crash", Status::Done), issue("ISS-02", "parser crash", Status::Active),
        issue("ISS-03", "parser crash", Status::Backlog), issue("ISS-04", "parser crash", Status::Declined)},
       {"ISS-04"}},
      {"best five, ties by id bytes",
       "alpha bravo charlie delta",
       {issue("ISS-9", "alpha bravo", Status::Declined), issue("ISS-10", "alpha bravo", Status::Declined),
        issue("ISS-02", "alpha bravo charlie", Status::Declined), issue("ISS-03", "delta charlie", Status::Declined),
        issue("ISS-01", "bravo alpha", Status::Declined), issue("ISS-11", "alpha bravo charlie delta", Status::Declined),
        issue("ISS-12", "charlie delta", Status::Declined)},
       {"ISS-11", "ISS-02", "ISS-01", "ISS-03", "ISS-10"}},
      {"equal ids keep their order",
       "alpha bravo",
       {issue("ISS-01", "alpha bravo first", Status::Declined), issue("ISS-01", "alpha bravo second", Status::Declined)},
       {"ISS-01", "ISS-01"}},
  };
  for (const auto& c : cases) {
    const auto matches = service::similar_retired_issues(c.issues, c.title);
    std::vector<std::string> ids;
    for (const auto& m : matches) ids.push_back(m.id);
    EXPECT_EQ(ids, c.ids) << c.name;
  }
  // Index 6 is the last row of the table, the one with equal ids. A row inserted before it shifts
  // the index. Ids alone cannot tell the two matches apart, so their titles are compared here.
  const auto ordered = service::similar_retired_issues(cases[6].issues, "alpha bravo");
  ASSERT_EQ(ordered.size(), 2u);
  // The match carries the stored title in full, not the words that were compared.
  EXPECT_EQ(ordered[0], (RetiredMatch{"ISS-01", "alpha bravo first"}));
  EXPECT_EQ(ordered[1], (RetiredMatch{"ISS-01", "alpha bravo second"}));
  EXPECT_EQ(nlohmann::ordered_json(ordered[0]).dump(), R"({"id":"ISS-01","title":"alpha bravo first"})");
}

TEST(SimilarRetired, CreationReportsMatchesBeforeAddingTheNewIssue) {
  Fixture f;
  const auto first = service::create_issue(f.ws, input("Parser crash on load", Status::Declined), {}, {});
  ASSERT_TRUE(first.ok());
  // The search has to run before the new issue is appended. Afterwards, this Declined issue would
  // share "parser", "crash" and "load" with itself and be reported.
  EXPECT_TRUE(first->similar_retired.empty()) << "the new issue is not its own match";
  const auto second = service::create_issue(f.ws, input("parser CRASH", Status::Declined), {}, {});
  ASSERT_TRUE(second.ok());
  // The second title shares "parser" and "crash" with the first, whatever the case, which is just
  // enough. The first issue must already be in the workspace to be found.
  EXPECT_EQ(second->similar_retired, (std::vector<RetiredMatch>{{"ISS-01", "Parser crash on load"}}));
}

}  // namespace
