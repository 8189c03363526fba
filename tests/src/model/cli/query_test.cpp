/*
 * Table-driven tests for choosing issues by query. The text, date and category rules are first
 * called on their own, then IssueQuery::matches runs against variations of one base issue, and the
 * document rule is tested last on both sides of its comparison. In the tables, each row carries
 * its input and the expected answer, and a scoped trace names the row when an expectation fails.
 */
#include "src/model/cli/query.hpp"

#include <gtest/gtest.h>

namespace {

using namespace olvet::model::cli::query;
using olvet::model::model_types::Issue;

// The two issues share out the fields so that a hit can come from one place only. Id, title,
// description, files, labels, superseded_by and retire_reason are expected to be searched;
// comments, decision_refs and owner_id are not.
TEST(IssueQueryRules, TextRule) {
  Issue issue;
  issue.id = "ISS-7";
  // The decision id in the title differs from the one in decision_refs. So "dec-12" must be found
  // through the title, and the failing "dec-99" shows that the references are left out.
  issue.title = "Fix the DEC-12 gate";
  // Case folding stops at ASCII: "körper" finds this text because only the K differs, while
  // "KÖRPER" must not, since Ö would have to equal ö.
  issue.description = "Körper";
  issue.files = {"src/Model/Workspace.rs"};
  issue.labels = {"UI"};
  issue.comments = {{"ana", "2024-01-01T00:00:00Z", "hidden words"}};
  issue.decision_refs = {"DEC-99"};
  issue.owner_id = "owner-name";
  Issue replaced;
  replaced.id = "ISS-8";
  // This is the only field of the second issue that holds DEC-12, so the second "dec-12" row
  // depends on it alone.
  replaced.superseded_by = "DEC-12";
  replaced.retire_reason = "Moved On";
  struct Row {
    std::string filter;
    // Rows point at the two issues above instead of copying them, so both must outlive the table.
    const Issue* issue;
    bool expected;
  };
  const Row rows[] = {
      {"dec-12", &issue, true},      {"dec-12", &replaced, true},   {"iss-7", &issue, true},
      {"model/work", &issue, true},  {"ui", &issue, true},          {"moved on", &replaced, true},
      {"", &replaced, true},         {"hidden", &issue, false},     {"dec-99", &issue, false},
      {"owner", &issue, false},      {"körper", &issue, true},      {"KÖRPER", &issue, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.filter);
    EXPECT_EQ(text_matches(row.filter, *row.issue), row.expected);
  }
}

// Dates are compared as text on their first ten characters, and both bounds are inclusive. At
// 23:59 on 2024-03-05 the issue is still within before = "2024-03-05", because the time is cut
// off. Without a bound anything passes, even "garbage" or a missing date; with one, a missing or
// misshapen date fails.
TEST(IssueQueryRules, DateRule) {
  using O = std::optional<std::string>;
  struct Row {
    O date, after, before;
    bool expected;
  };
  // A shorter bound sorts before longer text that starts with it: "2024-03-05" is past "2024-03",
  // so it passes as after and fails as before. Only the shape of the stored date counts:
  // "2024-3-5T0" and the nine characters of "2024-03-0" are refused, whereas "9999-99-99" is
  // accepted though no such day exists.
  const Row rows[] = {
      {std::nullopt, std::nullopt, std::nullopt, true},
      {"garbage", std::nullopt, std::nullopt, true},
      {std::nullopt, "2024-01-01", std::nullopt, false},
      {"2024-03-05T23:59:00Z", "2024-03-05", std::nullopt, true},
      {"2024-03-05T23:59:00Z", std::nullopt, "2024-03-04", false},
      {"2024-03-05T23:59:00Z", "2024-03-05", "2024-03-05", true},
      {"2024-03-05T23:59:00Z", "2024-03", std::nullopt, true},
      {"2024-03-05T23:59:00Z", std::nullopt, "2024-03", false},
      {"2024-3-5T00:00:00Z", std::nullopt, "2030-01-01", false},
      {"2024-03-0", "2000-01-01", std::nullopt, false},
      {"9999-99-99", "2000-01-01", std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date.value_or("(none)") + " " + row.after.value_or("-") + " " + row.before.value_or("-"));
    EXPECT_EQ(date_in_range(row.date, row.after, row.before), row.expected);
  }
}

// The category is the part of the id before the hyphen, or the whole id if there is none, and it
// must equal a given value apart from case. "FI" therefore does not select FIX-12, nor "FIX" the
// id FIXES, and an empty value fits "-3", whose category is empty. An empty list sets no
// condition.
TEST(IssueQueryRules, CategoryRule) {
  EXPECT_TRUE(category_matches({}, "FIX-12"));
  EXPECT_TRUE(category_matches({"fix"}, "FIX-12"));
  EXPECT_TRUE(category_matches({"UX", "Fix"}, "FIX-12"));
  EXPECT_FALSE(category_matches({"FI"}, "FIX-12"));
  EXPECT_TRUE(category_matches({"42"}, "42"));
  EXPECT_FALSE(category_matches({"FIX"}, "FIXES"));
  EXPECT_TRUE(category_matches({""}, "-3"));
}

// One base issue, changed per row; each row names what it shows.
TEST(IssueQueryMatches, EveryCriterion) {
  using olvet::model::model_types::Status;
  // closed_at stays unset here, because the rows about an absent closing date rely on it.
  Issue base;
  base.id = "ISS-3";
  base.title = "Store gate";
  base.status = Status::Backlog;
  base.labels = {"UI", "ux"};
  base.files = {"src/model/workspace.rs", "docs/guide.md"};
  // One link is bare and one has a project key, which lets the rows show that the key is part of
  // the compared text: "ISS-4" misses "web:ISS-4".
  base.links = {"iss-3", "web:ISS-4"};
  base.depends_on = {"ISS-1"};
  base.recorded_at = "2024-03-05T23:59:00Z";
  base.source_file = "docs/roadmap.md";

  // Works on a copy, so a change made for one row cannot reach the base or another row.
  auto with = [&](auto change) {
    Issue i = base;
    change(i);
    return i;
  };
  struct Row {
    const char* what;
    IssueQuery query;
    Issue issue;
    bool expected;
  };
  // Different criteria must all hold, but the values inside one combine differently: label needs
  // every value, while any_label, touches_file, status and category need just one. Files match by
  // fragment; labels, links and dependencies match whole, so "ISS-10" does not find ISS-1.
  // Designated initialisers must follow the order in which IssueQuery declares its members.
  const Row rows[] = {
      {"no criteria selects everything", {}, base, true},
      {"no criteria, bare issue", {}, Issue{}, true},
      {"label: both values, other case", {.label = {"ui", "UX"}}, base, true},
      {"label: one missing", {.label = {"ui", "UX"}}, with([](Issue& i) { i.labels = {"UI"}; }), false},
      {"label: only ux", {.label = {"ui", "UX"}}, with([](Issue& i) { i.labels = {"ux"}; }), false},
      {"label: no labels", {.label = {"ui"}}, with([](Issue& i) { i.labels.clear(); }), false},
      {"label: no substring", {.label = {"u"}}, base, false},
      {"label: no trimming", {.label = {" ui"}}, base, false},
      {"label: non-ASCII case not folded", {.label = {"é"}}, with([](Issue& i) { i.labels = {"É"}; }), false},
      {"any_label: one of them", {.any_label = {"nope", "Ux"}}, base, true},
      {"any_label: none", {.any_label = {"nope"}}, base, false},
      {"any_label: issue without labels", {.any_label = {"ui"}}, with([](Issue& i) { i.labels.clear(); }), false},
      {"touches_file: fragment, case folded", {.touches_file = {"SRC/Model"}}, base, true},
      {"touches_file: directory suffix", {.touches_file = {"model/"}}, base, true},
      {"touches_file: second value", {.touches_file = {"nothing", "GUIDE"}}, base, true},
      {"touches_file: no file", {.touches_file = {"src"}}, with([](Issue& i) { i.files.clear(); }), false},
      {"touches_file: absent fragment", {.touches_file = {"src/ui"}}, base, false},
      {"links_to: other case", {.links_to = {"ISS-3"}}, base, true},
      {"links_to: project key not stripped", {.links_to = {"ISS-4"}}, base, false},
      {"links_to: with project key", {.links_to = {"WEB:iss-4"}}, base, true},
      {"links_to: no links", {.links_to = {"ISS-3"}}, with([](Issue& i) { i.links.clear(); }), false},
      {"depends_on: equal", {.depends_on = {"iss-1"}}, base, true},
      {"depends_on: not equal", {.depends_on = {"ISS-10"}}, base, false},
      {"recorded_after: same day", {.recorded_after = "2024-03-05"}, base, true},
      {"recorded_before: day before", {.recorded_before = "2024-03-04"}, base, false},
      {"recorded: both inclusive", {.recorded_after = "2024-03-05", .recorded_before = "2024-03-05"}, base, true},
      {"recorded: not a date", {.recorded_after = "2000-01-01"},
       with([](Issue& i) { i.recorded_at = "March 5th 2024"; }), false},
      {"recorded: not a date, no bound", {}, with([](Issue& i) { i.recorded_at = "March"; }), true},
      {"closed: absent with a bound", {.closed_before = "2030-01-01"}, base, false},
      {"closed: absent without a bound", {.recorded_after = "2024-01-01"}, base, true},
      {"closed: within", {.closed_after = "2024-04-01"},
       with([](Issue& i) { i.closed_at = "2024-04-01T00:00:00Z"; }), true},
      {"status: one of several", {.status = {Status::Active, Status::Backlog}}, base, true},
      {"status: none of them", {.status = {Status::Done, Status::Declined}}, base, false},
      {"file: backslashes and missing .md", {.file = "docs\\roadmap"}, base, true},
      {"file: letter case counts", {.file = "Docs/roadmap.md"}, base, false},
      {"file: empty is the active document", {.file = ""},
       with([](Issue& i) { i.source_file = "issues-active"; }), true},
      {"file: empty, other document", {.file = ""}, base, false},
      {"file: blank stored document", {.file = "issues-active.md"}, with([](Issue& i) { i.source_file = " "; }), true},
      {"category: prefix folded", {.category = {"fix"}}, with([](Issue& i) { i.id = "FIX-12"; }), true},
      {"category: repeated values", {.category = {"iss", "fix"}}, base, true},
      {"category: id without hyphen", {.category = {"42"}}, with([](Issue& i) { i.id = "42"; }), true},
      {"category: other", {.category = {"fix"}}, base, false},
      {"filter: id folded", {.filter = "iss-3"}, base, true},
      {"filter: fails first", {.filter = "zzz", .label = {"ui"}}, base, false},
      {"all together", {.filter = "gate", .label = {"UI"}, .any_label = {"ux"}, .touches_file = {"workspace"},
                        .links_to = {"ISS-3"}, .depends_on = {"ISS-1"}, .recorded_after = "2024-01-01",
                        .recorded_before = "2024-12-31", .status = {Status::Backlog}, .file = "docs/roadmap",
                        .category = {"ISS"}}, base, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.query.matches(row.issue), row.expected);
  }
}

TEST(IssueQueryMatches, DocumentRuleNormalisesBothSides) {
  // Each pair is the query's file, then the stored document. " docs\a " becomes docs/a.md by
  // trimming, turning the backslash and adding the suffix. No file in the query accepts any
  // document.
  const std::pair<std::optional<std::string>, std::string> holding[] = {
      {std::nullopt, "anything"}, {" docs\\a ", "docs/a.md"}, {"docs/a.md", "docs\\a"}, {"", ""}};
  for (const auto& [file, stored] : holding) {
    IssueQuery q;
    q.file = file;
    EXPECT_TRUE(source_file_matches(q, stored)) << stored;
  }
  IssueQuery q;
  // The two names differ only in the case of the suffix, which is enough to keep them apart.
  q.file = "docs/a.MD";
  EXPECT_FALSE(source_file_matches(q, "docs/a.md")) << "the suffix is tested as written";
}

}  // namespace
