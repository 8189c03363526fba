// The issue list order, the heatmap order and ownership presentation equality.
#include "src/model/cli/render.hpp"

#include <gtest/gtest.h>

namespace {

namespace render = olvet::model::cli::render;
using olvet::model::cli::query::IssueQuery;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

// The document defaults to the active one, so rows about status or id order need not mention it.
Issue issue(std::string id, Status status, std::string source_file = "issues-active.md") {
  Issue i;
  i.id = std::move(id);
  i.status = status;
  i.source_file = std::move(source_file);
  return i;
}

// Reads through the pointers, so the issues they point to must still be alive.
std::vector<std::string> ids(const std::vector<const Issue*>& sorted) {
  std::vector<std::string> out;
  for (const Issue* i : sorted) out.push_back(i->id);
  return out;
}

TEST(IssueListOrder, Cases) {
  struct Row {
    const char* what;
    // The row owns its issues because sorted_issues returns pointers into this vector, which must
    // stay in place while the result is examined.
    std::vector<Issue> issues;
    IssueQuery query;
    bool by_document;
    std::vector<std::string> expected;
  };
  // Ids sort by category, then number, then text: FIX-20 precedes ISS-1 despite its larger number.
  // "7" counts as ISS number 7 and ties with ISS-07 and ISS-7, and the text decides, as "7" sorts
  // before "I" and "0" before "7". Stored documents compare byte by byte, so an empty one comes
  // first, "Docs/a.md" precedes "docs/a", and that precedes "docs/a.md".
  const Row rows[] = {
      {"status first, whatever the ids",
       {issue("ISS-1", Status::Declined), issue("ISS-2", Status::Backlog), issue("ISS-9", Status::Active),
        issue("ISS-3", Status::Done)},
       {},
       false,
       {"ISS-9", "ISS-2", "ISS-3", "ISS-1"}},
      {"numbers compare as numbers, categories first",
       {issue("ISS-10", Status::Active), issue("ISS-9", Status::Active), issue("ISS-1", Status::Active),
        issue("FIX-20", Status::Active)},
       {},
       false,
       {"FIX-20", "ISS-1", "ISS-9", "ISS-10"}},
      {"digits alone are ISS; ties by the id text",
       {issue("ISS-7", Status::Active), issue("7", Status::Active), issue("ISS-07", Status::Active),
        issue("ISS-6", Status::Active)},
       {},
       false,
       {"ISS-6", "7", "ISS-07", "ISS-7"}},
      {"equal keys keep workspace order",
       {issue("ISS-5", Status::Active, "b"), issue("ISS-5", Status::Active, "a")},
       {},
       false,
       {"ISS-5", "ISS-5"}},
      {"document mode: stored document, then id; status plays no part",
       {issue("ISS-2", Status::Active, "docs/b.md"), issue("ISS-10", Status::Done, "docs/a.md"),
        issue("ISS-3", Status::Declined, "docs/a.md"), issue("ISS-1", Status::Active, "docs/b.md"),
        issue("ISS-50", Status::Backlog, "")},
       {},
       true,
       {"ISS-50", "ISS-3", "ISS-10", "ISS-1", "ISS-2"}},
      {"document mode compares the stored text, not the normalised one",
       {issue("ISS-1", Status::Active, "docs/a.md"), issue("ISS-2", Status::Active, "docs/a"),
        issue("ISS-3", Status::Active, "Docs/a.md")},
       {},
       true,
       {"ISS-3", "ISS-2", "ISS-1"}},
      {"only the selection", {issue("ISS-1", Status::Active), issue("ISS-2", Status::Done)},
       {.status = {Status::Done}}, false, {"ISS-2"}},
      {"empty selection", {issue("ISS-1", Status::Active)}, {.filter = "nothing"}, false, {}},
      {"one issue", {issue("ISS-1", Status::Declined)}, {}, true, {"ISS-1"}},
      {"no issues", {}, {}, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto sorted = render::sorted_issues(row.issues, row.query, row.by_document);
    // Ids alone cannot show whether two issues with the same id were swapped; the check after the
    // loop covers that.
    EXPECT_EQ(ids(sorted), row.expected);
    for (const Issue* i : sorted) {
      // Comparing addresses shows that the result refers to the caller's issues and not to copies.
      // With an empty result the loop does not run.
      EXPECT_TRUE(i >= row.issues.data() && i < row.issues.data() + row.issues.size()) << "points into the input";
    }
  }
  // Stability shown by address: the two equal ISS-5 keep their input order.
  const std::vector<Issue> twins = {issue("ISS-5", Status::Active, "b"), issue("ISS-5", Status::Active, "a")};
  // The documents run "b", then "a", so a sort that used the document to break ties in status mode
  // would swap the two and fail.
  const auto sorted = render::sorted_issues(twins, {}, false);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0], &twins[0]);
  EXPECT_EQ(sorted[1], &twins[1]);
}

// Rows go by number of issues, here 3, 2, 2, 1 and 0. The tie between Z.rs and b.rs falls to path
// order, where a capital letter comes before a small one. A path without issues is kept, at the
// end.
TEST(HeatmapOrder, LargestFirstThenPathOrder) {
  const std::map<std::string, std::vector<std::string>> heatmap = {
      {"b.rs", {"ISS-1", "ISS-2"}},
      {"a.rs", {"ISS-3"}},
      {"Z.rs", {"ISS-1", "ISS-4"}},
      {"c.rs", {"ISS-1", "ISS-2", "ISS-3"}},
      {"d.rs", {}},
  };
  const auto rows = render::heatmap_rows(heatmap);
  std::vector<std::string> paths;
  for (const auto& [path, issues] : rows) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"c.rs", "Z.rs", "b.rs", "a.rs", "d.rs"}));
  // The issue list must travel with its path and keep its own order.
  EXPECT_EQ(rows[0].second, (std::vector<std::string>{"ISS-1", "ISS-2", "ISS-3"}));
  EXPECT_TRUE(render::heatmap_rows({}).empty());
}

TEST(OwnershipPresentationEquality, FieldByField) {
  using A = render::OwnershipAction;
  using S = render::OwnershipState;
  // Two actions are needed so that a row can reverse them; the order of actions is part of
  // equality.
  const render::OwnershipPresentation base{S::Other, "Ana is working on this", "ana", 3, {A::Handoff, A::Takeover}};
  // Each row changes one field of a fresh copy, so a failure points to the field that the
  // comparison ignores.
  auto with = [&](auto change) {
    render::OwnershipPresentation p = base;
    change(p);
    return p;
  };
  struct Row {
    const char* what;
    render::OwnershipPresentation other;
    bool equal;
  };
  const Row rows[] = {
      {"same", base, true},
      {"actions in another order", with([](auto& p) { p.allowed_actions = {A::Takeover, A::Handoff}; }), false},
      {"one action fewer", with([](auto& p) { p.allowed_actions = {A::Handoff}; }), false},
      {"other state", with([](auto& p) { p.state = S::Mine; }), false},
      {"label in another case", with([](auto& p) { p.label = "ana is working on this"; }), false},
      {"no person", with([](auto& p) { p.person_id.reset(); }), false},
      {"empty person is a person", with([](auto& p) { p.person_id = ""; }), false},
      {"other epoch", with([](auto& p) { p.ownership_epoch = 4; }), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Compared both ways round, so that equality is also shown to be symmetric.
    EXPECT_EQ(base == row.other, row.equal);
    EXPECT_EQ(row.other == base, row.equal);
  }
  // Two records without a person must be equal, whether the absence is written as nullopt or as
  // empty braces. The label is just sample text, since no rendering is involved here.
  const render::OwnershipPresentation nobody{S::Available, "Nobody is working on this", std::nullopt, 0, {A::Start}};
  EXPECT_EQ(nobody, (render::OwnershipPresentation{S::Available, "Nobody is working on this", {}, 0, {A::Start}}));
}

}  // namespace
