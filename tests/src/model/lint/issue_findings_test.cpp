// The lint rules over (issues, decisions, linked projects), read in reporting order.
#include "src/model/lint/issue_findings.hpp"

#include <gtest/gtest.h>

#include "src/model/lint.hpp"

namespace lf = olvet::model::lint::issue_findings;
using olvet::model::model_types::Decision;
using olvet::model::model_types::Issue;
using olvet::model::model_types::LintFinding;
using olvet::model::model_types::Status;

namespace {

// Trailing members have defaults, so a case can write {"ISS-2"} for an active issue without
// references. The order matters, since the cases fill it by position.
struct IssueSpec {
  std::string id;
  Status status = Status::Active;
  std::vector<std::string> links = {};
  std::vector<std::string> depends_on = {};
  std::vector<std::string> decision_refs = {};
};

// Keeps input order and repeated ids, which the duplicate-id cases depend on.
std::vector<Issue> issues_of(const std::vector<IssueSpec>& specs) {
  std::vector<Issue> out;
  for (const auto& s : specs) {
    Issue i;
    i.id = s.id;
    i.status = s.status;
    i.links = s.links;
    i.depends_on = s.depends_on;
    i.decision_refs = s.decision_refs;
    out.push_back(i);
  }
  return out;
}

// An empty second value means the decision has no successor. Repeated ids are kept, so a case can
// test which one wins.
std::vector<Decision> decisions_of(const std::vector<std::pair<std::string, std::optional<std::string>>>& specs) {
  std::vector<Decision> out;
  for (const auto& [id, successor] : specs) {
    Decision d;
    d.id = id;
    d.superseded_by = successor;
    out.push_back(d);
  }
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(LintRules, FindingsInReportingOrder) {
  // The id "ISS-3:x" contains a colon itself, so "core:ISS-3:x" is found only if the reference is
  // split at its first colon.
  const lf::LinkedIssues core = {{"core", issues_of({{"ISS-3"}, {"ISS-3:x"}})}};
  struct Case {
    const char* name;
    // References are matched exactly. An empty dependency is reported as missing [], a repeated
    // broken link is reported each time, and an issue may depend on itself without a finding. A
    // leading colon, as in ":ISS-9", is treated as a local reference, while "core:" names a known
    // project with an empty issue id.
    std::vector<IssueSpec> issues;
    // Each pair is an id and its successor. The chain DEC-1 to DEC-2 to a missing DEC-9 makes a
    // reference to DEC-1 broken, while the cycle between DEC-1 and DEC-2 ends without an error.
    // Superseded references are reported for Backlog and Active issues but not for Done or
    // Declined ones.
    std::vector<std::pair<std::string, std::optional<std::string>>> decisions;
    lf::LinkedIssues linked;
    // Each line is the message, " | " and the issue id, or "-" when the finding has none, as with
    // superseded decisions.
    Lines expected;
  } cases[] = {
      {"nothing", {}, {}, {}, {}},
      {"duplicates, one per id, in id order",
       {{"ISS-7"}, {"ISS-2"}, {"ISS-7"}, {"ISS-2"}, {"ISS-7"}},
       {},
       {},
       {"duplicate issue id: [ISS-2] | ISS-2", "duplicate issue id: [ISS-7] | ISS-7"}},
      {"local references, repeated and empty",
       {{"ISS-1", Status::Done, {":ISS-9", "ISS-2", "ISS-4", "ISS-4"}, {"", "ISS-1"}}, {"ISS-2"}},
       {},
       {},
       {"broken dependency: [ISS-1] depends on missing [] | ISS-1",
        "broken link: [ISS-1] links to missing [:ISS-9] | ISS-1",
        "broken link: [ISS-1] links to missing [ISS-4] | ISS-1",
        "broken link: [ISS-1] links to missing [ISS-4] | ISS-1"}},
      {"cross-project references",
       {{"ISS-1", Status::Active, {"core:ISS-3", "core:ISS-3:x", "gone:ISS-1"}, {"core:", "Core:ISS-3"}}},
       {},
       core,
       {"broken cross-project link: [ISS-1] references missing [core:] | ISS-1",
        "unresolved linked project: [ISS-1] references project 'Core' | ISS-1",
        "unresolved linked project: [ISS-1] references project 'gone' | ISS-1"}},
      {"a repeated linked key: the later wins",
       {{"ISS-1", Status::Active, {"core:ISS-3"}}},
       {},
       {{"core", issues_of({{"ISS-3"}})}, {"core", issues_of({{"ISS-4"}})}},
       {"broken cross-project link: [ISS-1] references missing [core:ISS-3] | ISS-1"}},
      {"malformed and broken decision references",
       {{"ISS-1", Status::Done, {}, {}, {"dec-4", "ADR-4", "DEC-", "DEC-4a", "DEC-04", " DEC-4", "DEC-4"}}},
       {{"DEC-4", std::nullopt}},
       {},
       {"broken decision ref: [ISS-1] references missing [ DEC-4] | ISS-1",
        "broken decision ref: [ISS-1] references missing [DEC-04] | ISS-1",
        "malformed decision ref: [ISS-1] references [ADR-4] | ISS-1",
        "malformed decision ref: [ISS-1] references [DEC-4a] | ISS-1",
        "malformed decision ref: [ISS-1] references [DEC-] | ISS-1",
        "malformed decision ref: [ISS-1] references [dec-4] | ISS-1"}},
      {"a chain ending in a missing decision is broken, with no review",
       {{"ISS-1", Status::Active, {}, {}, {"DEC-1"}}},
       {{"DEC-1", "DEC-2"}, {"DEC-2", "DEC-9"}},
       {},
       {"broken decision ref: [ISS-1] references missing [DEC-1] | ISS-1"}},
      {"a supersession cycle resolves; the review names the immediate successor",
       {{"ISS-1", Status::Backlog, {}, {}, {"DEC-1"}}, {"ISS-2", Status::Done, {}, {}, {"DEC-1"}},
        {"ISS-3", Status::Declined, {}, {}, {"DEC-3"}}, {"ISS-4", Status::Active, {}, {}, {"DEC-3"}}},
       {{"DEC-1", "DEC-2"}, {"DEC-2", "DEC-1"}, {"DEC-3", "DEC-1"}},
       {},
       {"references superseded decision: [ISS-1] references [DEC-1] (successor [DEC-2]) | -",
        "references superseded decision: [ISS-4] references [DEC-3] (successor [DEC-1]) | -"}},
      {"a later decision of an id wins",
       {{"ISS-1", Status::Active, {}, {}, {"DEC-5"}}},
       {{"DEC-5", "DEC-6"}, {"DEC-5", std::nullopt}},
       {},
       {}},
  };
  for (const auto& c : cases) {
    auto findings = lf::issue_findings(issues_of(c.issues), decisions_of(c.decisions), c.linked);
    // File and line are equal for all these findings, so the message text alone decides the order,
    // byte by byte. "[DEC-4a]" comes before "[DEC-]" because '4' is lower than ']'.
    olvet::model::lint::sort_findings(findings);
    Lines got;
    for (const auto& f : findings) {
      EXPECT_EQ(f.file, "<workspace>");
      EXPECT_EQ(f.line, 1u);
      got.push_back(f.message + " | " + f.issue_id.value_or("-"));
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
  // The families run in their fixed order before sorting.
  const auto unsorted = lf::issue_findings(issues_of({{"ISS-1", Status::Active, {"ISS-8"}, {"ISS-9"}, {"x"}}, {"ISS-1"}}),
                                           {}, {});
  // The repeated ISS-1 gives one duplicate, and its first copy gives one finding each for ISS-9,
  // ISS-8 and "x". Sorted by message, the duplicate would come third, so finding it first shows
  // the order before sorting.
  ASSERT_EQ(unsorted.size(), 4u);
  EXPECT_EQ(unsorted[0].message.substr(0, 9), "duplicate");
  EXPECT_EQ(unsorted[1].message.substr(0, 17), "broken dependency");
  EXPECT_EQ(unsorted[2].message.substr(0, 11), "broken link");
  EXPECT_EQ(unsorted[3].message.substr(0, 9), "malformed");
}

TEST(LintRules, SortIsStableOnFileLineMessage) {
  // Members are file, message, issue id and line. The three "<workspace>" entries with message "a"
  // differ only in line and issue id.
  std::vector<LintFinding> findings = {
      {"issues-active.md", "b", std::nullopt, 1}, {"<workspace>", "z", "ISS-1", 1}, {"docs/a.md", "a", "ISS-2", 1},
      {"<workspace>", "a", "ISS-9", 1},           {"<workspace>", "a", "ISS-3", 1}, {"<workspace>", "a", "ISS-4", 0},
      {"<work", "m", std::nullopt, 7},
  };
  olvet::model::lint::sort_findings(findings);
  Lines got;
  for (const auto& f : findings) got.push_back(f.file + ":" + std::to_string(f.line) + " " + f.message + " " + f.issue_id.value_or("-"));
  EXPECT_EQ(got, (Lines{"<work:7 m -", "<workspace>:0 a ISS-4", "<workspace>:1 a ISS-9", "<workspace>:1 a ISS-3",
                        "<workspace>:1 z ISS-1", "docs/a.md:1 a ISS-2", "issues-active.md:1 b -"}));
}
