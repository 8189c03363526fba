/*
 * Takes model issues through the whole projection: project_issues, then build_issue_rows, which
 * sorts them and joins in people, plans and lineage. From there a row's target() gives the
 * inspector record, and IssueRows indexes the rows by id. Rows come back in display order, but
 * issues without a recorded time keep their input order. Tests that address rows by number rely on
 * this.
 */
#include "src/ui/home/issues.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace ip = olvet::ui::home::issue_projection;
namespace insp = olvet::ui::home::inspector;
namespace mt = olvet::model::model_types;
namespace plan = olvet::model::plan;
namespace render = olvet::model::cli::render;
using olvet::model::display::DisplayIssue;

mt::Issue issue(std::string id, std::optional<std::string> recorded_at = std::nullopt,
                mt::Status status = mt::Status::Active) {
  // The title is built from i.id, as the parameter has already been moved from by then.
  mt::Issue i;
  i.id = std::move(id);
  i.title = "Title of " + i.id;
  i.recorded_at = std::move(recorded_at);
  i.status = status;
  return i;
}

std::vector<DisplayIssue> display(std::vector<mt::Issue> issues) {
  return olvet::model::display::project_issues(issues, false);
}

// The common path from model issues to rows. The defaults stand for no plans, no people and nobody
// as the current person, so a test names only what it is about.
std::vector<ip::V3IssueRow> rows_of(std::vector<mt::Issue> issues, const plan::AllPlans& plans = {},
                                    const std::vector<mt::Person>& people = {},
                                    const std::optional<std::string>& current = std::nullopt) {
  return ip::build_issue_rows(display(std::move(issues)), people, current, plans);
}

// Each title contains its issue's id, so the list of titles shows the order of the rows.
std::vector<std::string> titles(const std::vector<ip::V3IssueRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.title);
  return out;
}

// Later recorded times come first, equal ones keep their input order, and issues without a time
// follow at the end. The sort therefore has to be stable: e1, e2, e3 and n1, n2, n3 are
// interleaved in the input and must each stay in sequence.
TEST(IssueRowsOrder, NewestFirstThenWithoutTime) {
  struct Case {
    const char* name;
    std::vector<mt::Issue> issues;
    std::vector<std::string> titles;
  } cases[] = {
      {"April, March, none",
       {issue("a", "2024-03-01T10:00:00Z"), issue("b"), issue("c", "2024-04-02T08:00:00Z")},
       {"Title of c", "Title of a", "Title of b"}},
      {"equal keys and absent ones keep input order",
       {issue("n1"), issue("e1", "2024-01-01"), issue("n2"), issue("e2", "2024-01-01"), issue("n3"),
        issue("e3", "2024-01-01")},
       {"Title of e1", "Title of e2", "Title of e3", "Title of n1", "Title of n2", "Title of n3"}},
      // Bytes, not times: a blank text is present and sorts below every digit.
      {"compared as bytes", {issue("blank", ""), issue("z", "2024-01-01T00:00:00+09:00"), issue("y", "2024-01-01T00:00:00Z")},
       {"Title of y", "Title of z", "Title of blank"}},
      {"an empty project", {}, {}},
  };
  // In the byte case the two times first differ at "Z" and "+". "Z" is the larger byte, so y comes
  // before z under the descending order, whatever the offset means as a time.
  for (const Case& c : cases) EXPECT_EQ(titles(rows_of(c.issues)), c.titles) << c.name;
}

// The category is the id up to its first dash, or the whole id without one, in full Unicode upper
// case, so "straße-1" gives "STRASSE". The date is the recorded time up to its first "T", and is
// empty when the time is absent.
TEST(IssueRowsFields, CategoryRecordedDateSearchText) {
  struct Case {
    std::string id;
    std::optional<std::string> recorded_at;
    std::string category;
    std::string recorded_date;
  } cases[] = {
      {"iss-12", "2024-05-01T09:30:00Z", "ISS", "2024-05-01"},
      {"nodash", "2024-05-01", "NODASH", "2024-05-01"},
      {"-5", std::nullopt, "", ""},
      {"straße-1", "", "STRASSE", ""},
      {"ui-x-y", "T10:00", "UI", ""},
  };
  for (const Case& c : cases) {
    const auto rows = rows_of({issue(c.id, c.recorded_at)});
    // Guards the indexing below; a missing row would otherwise be read out of bounds.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].category, c.category) << c.id;
    EXPECT_EQ(rows[0].recorded_date, c.recorded_date) << c.id;
  }
  // The search text is lower case beyond ASCII too: "É" becomes "é", while "ß" stays a single
  // letter.
  mt::Issue unicode = issue("x-1");
  unicode.title = "ÉCOLE Straße";
  const auto rows = rows_of({unicode});
  EXPECT_NE(rows[0].search_text.find("école straße"), std::string::npos) << rows[0].search_text;
}

// Takes the first character of the first two words, so a third word is ignored. Only ASCII letters
// are raised: "éclair orange" gives "éO". The owner id is trimmed before the lookup, and an owner
// nobody matches supplies the initial from the id itself, as "Bob" gives "B".
TEST(IssueRowsInitials, PersonInitials) {
  struct Case {
    std::optional<std::string> owner;
    std::string name;  // of the person "ann"
    // Absent when there is no owner, the owner is blank, or the matched person has a blank name.
    std::optional<std::string> initials;
  } cases[] = {
      {"ann", "ann marie smith", "AM"},
      {" ann\u2003", "ann marie smith", "AM"},
      {"ann", "éclair orange", "éO"},
      {"ann", "  \u00a0ünder\t\n  7zip ", "ü7"},
      {"ann", "solo", "S"},
      {"Bob", "ann marie", "B"},
      {"ann", "   ", std::nullopt},
      {"   ", "ann marie", std::nullopt},
      {std::nullopt, "ann marie", std::nullopt},
  };
  for (const Case& c : cases) {
    // The second person with the same id shows that the first match wins; otherwise "ann marie
    // smith" would give "SA" instead of "AM".
    const std::vector<mt::Person> people = {{"ann", c.name, {}, {}, {}}, {"ann", "Second Ann", {}, {}, {}}};
    EXPECT_EQ(ip::person_initials(c.owner, people), c.initials) << c.owner.value_or("(none)") << " / " << c.name;
  }
}

TEST(IssueRowsPlans, DefaultThenNamedInStoredOrderOneEach) {
  plan::AllPlans plans;
  // Each entry pairs a project with an issue id. Only entries of the local project count for these
  // rows, and the project word is matched in any letter case.
  plans.default_plan.entries = {{"local", "ISS-1"}, {"other", "ISS-2"}};
  plan::NamedPlan sprint{"plan-sprint-1", "Sprint", {}, {}, false};
  // Two entries for the same issue once the project's letter case is ignored, which must still
  // list the plan once.
  sprint.plan.entries = {{"LOCAL", "ISS-1"}, {"local", "ISS-1"}, {"lib", "ISS-3"}};
  plan::NamedPlan old{"plan-old-2", "Old", {}, {}, true};
  old.plan.entries = {{"Local", "ISS-1"}, {"local", "ISS-2"}};
  plans.named_plans = {sprint, old};

  // None of the issues has a time, so rows[0] to rows[3] follow this order.
  const auto rows = rows_of({issue("ISS-1"), issue("ISS-2"), issue("ISS-3"), issue("iss-1")}, plans);
  // The default plan comes first, with an empty id, and the named ones follow in stored order, not
  // sorted by name.
  const std::vector<insp::V3IssuePlan> one = {
      {"", "Default", false}, {"plan-sprint-1", "Sprint", false}, {"plan-old-2", "Old", true}};
  const std::vector<insp::V3IssuePlan> two = {{"plan-old-2", "Old", true}};
  EXPECT_EQ(rows[0].plans, one);
  EXPECT_EQ(rows[1].plans, two);        // the default plan's entry is another project's
  EXPECT_TRUE(rows[2].plans.empty());   // only a linked project lists it
  EXPECT_TRUE(rows[3].plans.empty());   // ids compare exactly
}

// The words come from the issues projected together with the parent. "C-9" is not among them and
// gets "backlog", and the order is that of decomposed_into.
TEST(IssueRowsLineage, ChildrenWithTheirStatusWords) {
  mt::Issue parent = issue("P-1");
  parent.decomposed_into = {"C-1", "C-2", "C-9", "C-3"};
  mt::Issue child = issue("C-2", std::nullopt, mt::Status::Done);
  child.decomposed_from = "P-1";
  // Without times, the parent is row 0 and the child C-2 is row 2.
  const auto rows = rows_of({parent, issue("C-1", std::nullopt, mt::Status::Declined), child,
                             issue("C-3", std::nullopt, mt::Status::Active),
                             issue("C-3", std::nullopt, mt::Status::Backlog)});
  const std::vector<insp::V3LineageChild> lineage = {
      {"C-1", "declined"}, {"C-2", "done"}, {"C-9", "backlog"}, {"C-3", "backlog"}};
  EXPECT_EQ(rows[0].lineage, lineage);  // a duplicated id takes the later issue's word
  EXPECT_EQ(rows[2].decomposed_from, "P-1");
  EXPECT_EQ(rows[2].status_key, "done");
}

// A landing exists only when both the commit and the tree are stored, each under a name with the
// prefix twice. The names with a single prefix are ignored, even when both are there.
TEST(IssueRowsLanding, BothFactsWithTheDoubledPrefix) {
  struct Case {
    const char* name;
    std::vector<mt::ExtraFieldPair> extra;
    // Always commit first, then tree, whichever was stored first.
    std::optional<std::pair<std::string, std::string>> landing;
  } cases[] = {
      {"both", {{"olvet:land:olvet:land:tree", "t1"}, {"olvet:land:olvet:land:commit", "c1"}}, std::pair{"c1", "t1"}},
      {"the first of a repeated name",
       {{"olvet:land:olvet:land:commit", "c1"}, {"olvet:land:olvet:land:commit", "c2"},
        {"olvet:land:olvet:land:tree", "t1"}},
       std::pair{"c1", "t1"}},
      {"commit only", {{"olvet:land:olvet:land:commit", "c1"}}, std::nullopt},
      {"tree only", {{"olvet:land:olvet:land:tree", "t1"}}, std::nullopt},
      {"single-prefix names", {{"olvet:land:commit", "c1"}, {"olvet:land:tree", "t1"}}, std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    mt::Issue i = issue("ISS-1");
    i.extra_fields = c.extra;
    EXPECT_EQ(rows_of({i})[0].landing, c.landing) << c.name;
  }
  // What the landing gate writes reads back.
  mt::Issue landed = issue("ISS-2");
  // The names passed here carry the prefix once, yet the row finds the facts under the doubled
  // names. Changing how either side builds the name breaks the pair.
  landed.set_land_fact("olvet:land:commit", "abc");
  landed.set_land_fact("olvet:land:tree", "def");
  EXPECT_EQ(rows_of({landed})[0].landing, (std::pair<std::string, std::string>{"abc", "def"}));
}

// Uses a distinct value per field where it can, so that two swapped fields would show.
TEST(IssueRowsCopies, CommentsOwnershipAndCopiedFields) {
  mt::Issue i = issue("ISS-7", "2024-06-01T12:00:00Z");
  i.description = "d";
  i.resolution = "r";
  i.files = {"src/a.cpp"};
  i.depends_on = {"ISS-1"};
  i.links = {"ISS-2"};
  i.labels = {"ux", "fix"};
  i.decision_refs = {"DEC-1"};
  i.retire_reason = "why";
  i.superseded_by = "ISS-8";
  i.owner_id = "bo";
  i.ownership_epoch = 4;
  // Comment times are cut to their date, and a comment with an empty author and time is kept
  // rather than dropped.
  i.comments = {{"ann", "2024-06-02T08:00:00Z", "first"}, {"", "", "second"}};
  const std::vector<mt::Person> people = {{"bo", "Bo Diddley", {}, {}, {}}};
  const auto rows = rows_of({i}, {}, people, std::string("ann"));
  const ip::V3IssueRow& row = rows[0];
  const std::vector<insp::V3Comment> comments = {{"ann", "2024-06-02", "first"}, {"", "", "second"}};
  EXPECT_EQ(row.comments, comments);
  // The row must agree with the presentation function for the same inputs. The next check pins the
  // state itself, since two equal results could both be wrong: the owner is "bo" and the current
  // person "ann".
  EXPECT_EQ(row.ownership, render::ownership_presentation(i, people, std::string("ann")));
  EXPECT_EQ(row.ownership.state, render::OwnershipState::Other);
  // Taken from the person's name; the id "bo" alone would give "B".
  EXPECT_EQ(row.owner_initials, "BD");
  EXPECT_EQ(row.description, "d");
  EXPECT_EQ(row.resolution, "r");
  EXPECT_EQ(row.files, i.files);
  EXPECT_EQ(row.depends_on, i.depends_on);
  EXPECT_EQ(row.links, i.links);
  EXPECT_EQ(row.labels, i.labels);
  EXPECT_EQ(row.decision_refs, i.decision_refs);
  EXPECT_EQ(row.retire_reason, "why");
  EXPECT_EQ(row.superseded_by, "ISS-8");
}

TEST(IssueRowsIndex, GetSharesAndIdentity) {
  // Newest first, the display order is dup (March), A (February), dup (January), which puts the
  // later dup at position 2.
  const ip::IssueRows rows(rows_of({issue("A", "2024-02"), issue("dup", "2024-03"), issue("dup", "2024-01")}));
  ASSERT_NE(rows.get("A"), nullptr);
  EXPECT_EQ(rows.get("A")->title, "Title of A");
  EXPECT_EQ(rows.get("dup"), &rows.rows()[2]);  // the later row in display order
  EXPECT_EQ(rows.get("missing"), nullptr);
  EXPECT_EQ(rows.get("a"), nullptr);
  EXPECT_EQ(ip::IssueRows().get("A"), nullptr);
  EXPECT_EQ(ip::IssueRows(std::vector<ip::V3IssueRow>{}).get(""), nullptr);

  // Thousands of rows, each id found at its own row (the later of two for two of them),
  // and none of the ids that are not there (the table is probed past collisions).
  std::vector<ip::V3IssueRow> many(5000);
  // The ids start over after 4998 rows, so rows 4998 and 4999 repeat "ISS-0" and "ISS-1".
  for (std::size_t i = 0; i < many.size(); ++i) many[i].id = "ISS-" + std::to_string(i % 4998);
  const ip::IssueRows big(many);
  for (std::size_t i = 0; i < 4998; ++i) {
    const ip::V3IssueRow* row = big.get("ISS-" + std::to_string(i));
    ASSERT_NE(row, nullptr) << i;
    // Compares addresses, not contents: for 0 and 1 the index must lead to the repeated row at the
    // end, for the others to row i.
    EXPECT_EQ(row, &big.rows()[i < 2 ? i + 4998 : i]) << i;
  }
  // Near misses: one number past the last, a bare prefix, empty text, another letter case and a
  // leading zero.
  for (const char* absent : {"ISS-4998", "ISS-", "", "iss-1", "ISS-01"}) EXPECT_EQ(big.get(absent), nullptr) << absent;

  const ip::V3IssueRow* held = nullptr;
  ip::IssueRows copy = rows;
  {
    ip::IssueRows inner(rows_of({issue("Z")}));
    held = inner.get("Z");
    // Copies share the row storage, so the pointer taken from inner remains valid after inner is
    // destroyed, for as long as copy holds it.
    copy = inner;
  }
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(copy.get("Z"), held);  // the copy keeps the row alive
  EXPECT_EQ(held->id, "Z");

  const ip::IssueRows again(rows.shared_rows());
  // Equality means the same built index, not the same rows. A copy compares equal cheaply, but
  // anything that builds a new index counts as a change.
  EXPECT_EQ(rows, ip::IssueRows(rows));
  EXPECT_NE(rows, again);  // same content, rebuilt
}

// The label turns to SUPERSEDED only for a declined issue that names a successor. The key stays
// "declined" there, so code that tests the key does not see the difference.
TEST(IssueRowsTarget, StatusLabelsAndBody) {
  struct Case {
    mt::Status status;
    std::optional<std::string> superseded_by;
    const char* label;
    const char* key;
  } cases[] = {
      {mt::Status::Active, std::nullopt, "ACTIVE", "active"},
      {mt::Status::Backlog, std::nullopt, "BACKLOG", "backlog"},
      {mt::Status::Done, std::nullopt, "DONE", "done"},
      {mt::Status::Declined, std::nullopt, "DECLINED", "declined"},
      {mt::Status::Declined, "ISS-9", "SUPERSEDED", "declined"},
      {mt::Status::Active, "ISS-9", "ACTIVE", "active"},
  };
  for (const Case& c : cases) {
    mt::Issue i = issue("ISS-1", "2024-05-01T00:00:00Z", c.status);
    i.superseded_by = c.superseded_by;
    const auto record = rows_of({i})[0].target();
    EXPECT_EQ(record.status_label, c.label);
    EXPECT_EQ(record.status_key, c.key);
  }

  mt::Issue i = issue("ISS-3", "2024-05-01T00:00:00Z");
  i.description = "**Concrete change:** x";
  i.owner_id = "ann";
  i.decomposed_into = {"ISS-4"};
  i.comments = {{"ann", "2024-05-02T00:00:00Z", "hello"}};
  i.labels = {"ux"};
  plan::AllPlans plans;
  plans.default_plan.entries = {{"local", "ISS-3"}};
  // Nobody is in the people list, so the initials "A" below come from the owner id "ann".
  const auto row = rows_of({i}, plans, {}, std::string("ann"))[0];
  const insp::V3Inspector record = row.target();
  EXPECT_EQ(record.id, "ISS-3");
  EXPECT_EQ(record.title, "Title of ISS-3");
  EXPECT_EQ(record.recorded_date, "2024-05-01");
  EXPECT_EQ(record.linked_project, std::nullopt);
  EXPECT_EQ(record.owner_initials, "A");
  EXPECT_EQ(record.ownership, row.ownership);
  // Throws when the body holds another case than Issue, which fails the test.
  const auto& body = std::get<insp::V3InspectorBody::Issue>(record.body.value);
  EXPECT_EQ(body.description, row.description);
  EXPECT_EQ(body.plans, row.plans);
  EXPECT_EQ(body.comments, row.comments);
  EXPECT_EQ(body.lineage, row.lineage);
  EXPECT_EQ(body.labels, row.labels);
  // Makes sure the lineage compared above was not just two empty lists.
  EXPECT_EQ(body.lineage.size(), 1u);
}

}  // namespace
