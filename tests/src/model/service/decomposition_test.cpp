// Breaking an issue into new children and linking existing issues under a parent.
#include "src/model/service/decomposition.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/model/plan.hpp"
#include "tests/src/model/service/service_fixture.hpp"

namespace {

namespace service = olvet::model::service;
namespace plan = olvet::model::plan;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::model::workspace::Workspace;
using service::ChildSpec;
using Ids = std::vector<std::string>;
using Fixture = service_test::WorkspaceFixture;

// Fills only the child's side of a link. A test that needs the parent's list of children to agree
// sets decomposed_into itself.
Issue issue(std::string id, Status status = Status::Backlog, std::optional<std::string> parent = std::nullopt) {
  Issue i;
  i.id = std::move(id);
  // Reads i.id because the parameter has been moved from by now.
  i.title = "Title of " + i.id;
  i.status = status;
  i.decomposed_from = std::move(parent);
  return i;
}

// A child that passes validation as long as its title is not blank. Tests add references or spoil
// a field afterwards.
ChildSpec child(std::string title, Status status = Status::Backlog) {
  ChildSpec spec;
  spec.input.title = std::move(title);
  spec.input.category = "ISS";
  spec.input.target_file = "issues-active.md";
  spec.input.status = status;
  return spec;
}

// Every id becomes a "local" entry, in the order given. The list is taken by value, so its strings
// can be moved out.
plan::NamedPlan named_plan(std::string id, Ids issue_ids) {
  plan::NamedPlan p;
  p.id = std::move(id);
  for (auto& issue_id : issue_ids) p.plan.entries.push_back({"local", std::move(issue_id)});
  return p;
}

// Returns a reference into the workspace, which is valid only until the issues vector next
// changes. An unknown id records a failure and yields an empty static issue, so the test goes on
// without a dangling reference.
const Issue& find(const Workspace& ws, std::string_view id) {
  for (const auto& i : ws.issues) {
    if (i.id == id) return i;
  }
  static const Issue none;
  ADD_FAILURE() << "no issue " << id;
  return none;
}

TEST(Decompose, CreatesChildrenUnderTheParentAndNamesItsFirstPlan) {
  Fixture f;
  f.ws.issues = {issue("ISS-01", Status::Active)};
  // PLAN-B does not hold the parent. Of the two that do, PLAN-C stands first in the list and is
  // chosen, although PLAN-A sorts before it by id.
  const std::vector<plan::NamedPlan> plans = {named_plan("PLAN-B", {"ISS-07"}), named_plan("PLAN-C", {"ISS-01"}),
                                              named_plan("PLAN-A", {"ISS-01"})};
  std::vector<ChildSpec> children = {child(" First ", Status::Active), child("Second", Status::Active)};
  children[0].decision_refs = {"DEC-01"};
  // Refers to the sibling by the id it is going to get: the parent is ISS-01, so the first child
  // becomes ISS-02.
  children[1].depends_on = {"ISS-02"};
  const auto outcome = service::decompose(f.ws, plans, "ISS-01", std::move(children));
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ(outcome->parent_id, "ISS-01");
  EXPECT_EQ(outcome->inherited_plan_id, "PLAN-C");
  // The outcome shows each child as it was when created. ISS-02 is therefore listed as Active,
  // although creating ISS-03 has since demoted it in the workspace, as the checks below show.
  EXPECT_EQ(nlohmann::ordered_json(*outcome).dump(),
            R"({"parent_id":"ISS-01","inherited_plan_id":"PLAN-C","children":[)"
            R"({"id":"ISS-02","title":"First","status":"Active"},{"id":"ISS-03","title":"Second","status":"Active"}]})");

  EXPECT_EQ(find(f.ws, "ISS-01").status, Status::Backlog) << "an Active child demotes the parent";
  EXPECT_EQ(find(f.ws, "ISS-02").status, Status::Backlog) << "only the later Active child stays Active";
  EXPECT_EQ(find(f.ws, "ISS-03").status, Status::Active);
  EXPECT_EQ(find(f.ws, "ISS-02").decomposed_from, "ISS-01");
  EXPECT_EQ(find(f.ws, "ISS-02").decision_refs, Ids{"DEC-01"});
  EXPECT_EQ(find(f.ws, "ISS-03").depends_on, Ids{"ISS-02"});
  EXPECT_EQ(find(f.ws, "ISS-01").decomposed_into, (Ids{"ISS-02", "ISS-03"}));

  // Without any plan the key stays in the JSON as null instead of being left out. The new child is
  // added after the earlier ones in the parent's list.
  const auto again = service::decompose(f.ws, {}, "ISS-01", {child("Third")});
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(again->inherited_plan_id, std::nullopt);
  EXPECT_EQ(nlohmann::ordered_json(*again).dump(),
            R"({"parent_id":"ISS-01","inherited_plan_id":null,"children":[)"
            R"({"id":"ISS-04","title":"Third","status":"Backlog"}]})");
  EXPECT_EQ(find(f.ws, "ISS-01").decomposed_into, (Ids{"ISS-02", "ISS-03", "ISS-04"}));
}

TEST(Decompose, RefusalsChangeNothing) {
  struct Case {
    std::string parent;
    std::vector<ChildSpec> children;
    std::string error;
  };
  ChildSpec bad_target = child("Bad");
  bad_target.input.target_file = "../out.md";
  std::vector<Case> cases;
  // This case has no children either, so its error shows that the parent id is checked before the
  // list of children.
  cases.push_back({"not an id", {}, "Malformed parent issue id 'not an id'"});
  cases.push_back({"ISS-99", {child("A")}, "Parent issue 'ISS-99' not found"});
  cases.push_back({"ISS-01", {}, "decompose requires at least one child issue"});
  // The first child would demote the parent and tie itself to it: all of it is put back.
  cases.push_back({"ISS-01",
                   {child("Good", Status::Active), child(""), bad_target},
                   "Issue title cannot be empty"});
  // Not const, because each row's children are moved into the call. A row can be used only once.
  for (auto& c : cases) {
    Fixture f;
    f.ws.issues = {issue("ISS-01", Status::Active), issue("ISS-02")};
    const auto before = f.ws.issues;
    const auto outcome = service::decompose(f.ws, {named_plan("P", {"ISS-01"})}, c.parent, std::move(c.children));
    ASSERT_FALSE(outcome.ok()) << c.error;
    EXPECT_EQ(outcome.message(), c.error);
    // Compares whole issues, so a child left behind, a demoted parent or a half-made link would
    // all show up.
    EXPECT_EQ(f.ws.issues, before) << c.error;
  }
}

TEST(LinkDecomposition, LinksDistinctChildrenInByteOrder) {
  // ISS-11 starts out linked on both sides, and ISS-9 is passed twice below, so one call covers a
  // new link, a repeated id and an existing link.
  std::vector<Issue> issues = {issue("ISS-01"), issue("ISS-9"), issue("ISS-10"), issue("ISS-11", Status::Done, "ISS-01")};
  issues[0].decomposed_into = {"ISS-11"};
  const auto outcome = service::link_decomposition(issues, "ISS-01", {"ISS-9", "ISS-10", "ISS-9", "ISS-11"});
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  // Order is by text, so "ISS-10" comes before "ISS-9". A child that was already linked is still
  // reported.
  EXPECT_EQ(outcome->linked, (Ids{"ISS-10", "ISS-11", "ISS-9"}));
  EXPECT_EQ(nlohmann::ordered_json(*outcome).dump(), R"({"parent_id":"ISS-01","linked":["ISS-10","ISS-11","ISS-9"]})");
  // The parent's existing entries keep their place, and new children follow in sorted order, not
  // in the order of the call.
  EXPECT_EQ(issues[0].decomposed_into, (Ids{"ISS-11", "ISS-10", "ISS-9"})) << "a relinked child is listed once";
  for (std::size_t i = 1; i < issues.size(); ++i) EXPECT_EQ(issues[i].decomposed_from, "ISS-01") << issues[i].id;

  // Linking again under the same parent succeeds and changes nothing, so a caller may repeat the
  // request.
  const auto relink = service::link_decomposition(issues, "ISS-01", {"ISS-9"});
  ASSERT_TRUE(relink.ok()) << relink.message();
  EXPECT_EQ(issues[0].decomposed_into, (Ids{"ISS-11", "ISS-10", "ISS-9"}));
}

TEST(LinkDecomposition, RefusalsChangeNothing) {
  // ISS-02 under ISS-01; ISS-05 and ISS-06 form a cycle of their own; ISS-03 is free.
  const std::vector<Issue> start = {issue("ISS-01"), issue("ISS-02", Status::Backlog, "ISS-01"), issue("ISS-03"),
                                    issue("ISS-05", Status::Backlog, "ISS-06"),
                                    issue("ISS-06", Status::Backlog, "ISS-05")};
  struct Case {
    std::string parent;
    Ids children;
    std::string error;
  };
  // Where a child is at fault, the valid ISS-03 mostly stands before it. Linking children one by
  // one while checking would leave ISS-03 changed, so all checks must pass before the first write.
  // The last row is a cycle and not a re-parenting: ISS-01 has no parent, but walking up from
  // ISS-02 reaches it.
  const Case cases[] = {
      {"x y", {"ISS-03"}, "Malformed parent issue id 'x y'"},
      {"ISS-77", {"ISS-03"}, "Parent issue 'ISS-77' not found"},
      {"ISS-01", {"ISS-03", "bad!"}, "Malformed child issue id 'bad!'"},
      {"ISS-01", {"ISS-03", "ISS-01"}, "Cannot link 'ISS-01' as its own child (self-link)"},
      {"ISS-01", {"ISS-03", "ISS-44"}, "Child issue 'ISS-44' not found"},
      {"ISS-03", {"ISS-02"},
       "Child 'ISS-02' already has decomposed_from 'ISS-01'; clear or re-parent explicitly before linking under "
       "'ISS-03'"},
      {"ISS-02", {"ISS-03", "ISS-01"},
       "Linking 'ISS-01' under 'ISS-02' would create a cycle (ISS-02 is already under ISS-01 via decomposed_from)"},
  };
  for (const auto& c : cases) {
    // Works on a copy, so each row starts from the same links and can be compared with them
    // afterwards.
    auto issues = start;
    const auto outcome = service::link_decomposition(issues, c.parent, c.children);
    ASSERT_FALSE(outcome.ok()) << c.error;
    EXPECT_EQ(outcome.message(), c.error);
    EXPECT_EQ(issues, start) << c.error;
  }

  auto issues = start;
  issues.push_back(issue("ISS-04"));
  // ISS-01 has a child of its own but no parent, so moving it with its subtree under ISS-04 breaks
  // no rule.
  ASSERT_TRUE(service::link_decomposition(issues, "ISS-04", {"ISS-01"}).ok()) << "a parent under nothing is fine";
  EXPECT_EQ(issues[0].decomposed_from, "ISS-04");
  // A cycle already above the parent ends the walk instead of stalling it.
  ASSERT_TRUE(service::link_decomposition(issues, "ISS-05", {"ISS-03"}).ok());
  // Index 2 is ISS-03. The walk up goes from ISS-05 to ISS-06 and back to ISS-05 without meeting
  // ISS-03, so the link is allowed. A walk that did not remember where it had been would never end
  // here.
  EXPECT_EQ(issues[2].decomposed_from, "ISS-05");
}

}  // namespace
