/*
 * Checks how a plan, a list of references to issues, becomes ordered rows with states and queue
 * positions, and what is derived from it: the focus entry, per-issue overlays, the plan to show
 * and the overview counts. Issues and linked projects are built in memory, and a folder path
 * supplies the names by which other projects refer back to the local one. Rows are flattened to
 * short strings by summary, so one comparison covers order, state and numbering together.
 */
#include "src/ui/execution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ex = olvet::ui::execution;
namespace fs = std::filesystem;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::model::plan::AllPlans;
using olvet::model::plan::NamedPlan;
using olvet::model::plan::PlanEntry;
using State = olvet::model::plan::PlanExecutionState;

// The defaults give an active, dated issue without dependencies or resolution, which is presented
// as Open. A test spells out just what departs from that: a resolution text makes an active issue
// Ready, Done or Declined makes it Landed, and an unfinished dependency makes it Blocked.
Issue issue(std::string id, Status status = Status::Active, std::vector<std::string> deps = {},
            std::optional<std::string> recorded = "2026-01-01T00:00:00Z", std::string resolution = {}) {
  Issue i;
  i.id = std::move(id);
  i.title = "T " + i.id;
  i.status = status;
  i.depends_on = std::move(deps);
  i.recorded_at = std::move(recorded);
  i.resolution = std::move(resolution);
  return i;
}
// The key "local" marks an entry of the project at hand; other keys name linked projects.
PlanEntry local(std::string id) { return PlanEntry{"local", std::move(id)}; }

// "id:state:position" per row, "+" marking cross-project rows, "@index" the plan index.
std::vector<std::string> summary(const std::vector<ex::PlanPresentationEntry>& rows) {
  // For example, "+other:ISS-4:Open:1" is a row from project other, first in the queue and without
  // a plan index, while "ISS-1:Landed:-@0" is a local row without a position that stood first in
  // the plan.
  std::vector<std::string> out;
  for (const auto& r : rows) {
    std::string s = (r.cross_project ? "+" + r.project_key + ":" : "") + r.issue_id;
    s += ":" + std::string(base::enum_words::word(r.state));
    s += ":" + (r.queue_position ? std::to_string(*r.queue_position) : std::string("-"));
    // The index is left out when absent, so it cannot be mistaken for index 0.
    if (r.plan_index) s += "@" + std::to_string(*r.plan_index);
    out.push_back(s);
  }
  return out;
}

// Yields the alias my-project, which the linked issues below use in their dependencies.
const fs::path kRoot = "/work/space/My_Project";

TEST(PlanPresentationTest, RowsFollowDependenciesTimesAndIds) {
  // Dependencies come first, then earlier dates, then ids by bytes. Among the undated rows ISS-10
  // precedes ISS-9 because '1' sorts before '9', and a blank date counts as none. Positions start
  // at 1 and skip landed rows, while the plan index keeps the zero-based place in the given plan.
  const struct {
    const char* name;
    std::vector<PlanEntry> plan;
    std::vector<Issue> issues;
    std::vector<std::string> rows;
  } cases[] = {
      {"empty", {}, {issue("ISS-1")}, {}},
      {"only linked entries", {{"other", "ISS-1"}}, {issue("ISS-1")}, {}},
      {"a dependency goes first, plan index kept",
       {local("ISS-2"), local("ISS-1")},
       {issue("ISS-1"), issue("ISS-2", Status::Active, {"ISS-1"})},
       {"ISS-1:Open:1@1", "ISS-2:Blocked:2@0"}},
      {"undated after dated, then by id bytes",
       {local("ISS-9"), local("ISS-10"), local("ISS-3"), local("ISS-4")},
       {issue("ISS-9", Status::Active, {}, std::nullopt), issue("ISS-10", Status::Active, {}, "  "),
        issue("ISS-3", Status::Active, {}, "2026-02-01T00:00:00Z"), issue("ISS-4")},
       {"ISS-4:Open:1@3", "ISS-3:Open:2@2", "ISS-10:Open:3@1", "ISS-9:Open:4@0"}},
      {"a missing entry is last and takes a position",
       {local("ISS-8"), local("ISS-1")},
       {issue("ISS-1")},
       {"ISS-1:Open:1@1", "ISS-8:Missing:2@0"}},
      {"a cycle and its dependants after the rest, by time",
       {local("A"), local("B"), local("C"), local("D")},
       {issue("A", Status::Active, {"B"}, "2026-01-02"), issue("B", Status::Active, {"A"}, "2026-01-01"),
        issue("C", Status::Active, {"A"}, "2026-01-03"), issue("D", Status::Backlog, {}, "2026-01-04")},
       {"D:Open:1@3", "B:Blocked:2@1", "A:Blocked:3@0", "C:Blocked:4@2"}},
      {"landed rows take no position",
       {local("ISS-1"), local("ISS-2"), local("ISS-3")},
       {issue("ISS-1", Status::Done), issue("ISS-2", Status::Declined), issue("ISS-3", Status::Active, {}, "2026-01-01T00:00:00Z", "**What changed:** x")},
       {"ISS-1:Landed:-@0", "ISS-2:Landed:-@1", "ISS-3:Ready:1@2"}},
  };
  // In the cycle case A and B wait for each other and C waits for A, so D goes first despite the
  // latest date. The other three follow by date: B, A, C.
  for (const auto& c : cases) {
    EXPECT_EQ(summary(ex::build_plan_presentation(c.plan, c.issues, {}, kRoot)), c.rows) << c.name;
  }
  EXPECT_FALSE(ex::current_focus_entry({}, {}, {}, kRoot));
  EXPECT_FALSE(ex::current_focus_entry({local("ISS-1")}, {issue("ISS-1", Status::Done)}, {}, kRoot));
  // A missing entry still counts as outstanding, so the focus moves past the landed ISS-1 to
  // ISS-9.
  EXPECT_EQ(ex::current_focus_entry({local("ISS-1"), local("ISS-9")}, {issue("ISS-1", Status::Done)}, {}, kRoot)
                ->issue_id,
            "ISS-9");
}

TEST(PlanPresentationTest, CrossProjectRowsAndUnlocks) {
  // The X issues point back at local issues through "local" or the folder's alias, in any case.
  // Two projects share the key other, and the first one supplies the label.
  const std::vector<ex::ExecutionProject> projects = {
      {"other", "Other",
       {issue("ISS-4"), issue("ISS-5", Status::Done), issue("ISS-6", Status::Declined),
        issue("X-1", Status::Active, {"local:ISS-1"}), issue("X-2", Status::Backlog, {"MY-PROJECT:ISS-1"}),
        issue("X-3", Status::Active, {"local:ISS-1", "ISS-4"}), issue("X-4", Status::Done, {"local:ISS-1"}),
        issue("X-5", Status::Active, {"my-project:ISS-2"})},
       fs::path("/other")},
      {"other", "Shadowed", {issue("ISS-7")}, std::nullopt},
  };
  const std::vector<Issue> issues = {
      issue("ISS-1", Status::Active, {"other:ISS-4"}, "2026-01-01"),
      issue("ISS-2", Status::Active, {"other:ISS-4", "other:ISS-5", "other:ISS-6", "ghost:ISS-9", "local:ISS-3"},
            "2026-01-02"),
      issue("ISS-3", Status::Backlog, {}, "2026-01-03"),
  };
  const auto rows = ex::build_plan_presentation({local("ISS-1"), local("ISS-2"), {"other", "ISS-4"}}, issues, projects,
                                                kRoot);
  // Both local issues depend on other:ISS-4, yet it appears once, ahead of the first that needs
  // it. It has no plan index although the plan lists it, because the row comes from the
  // dependency. ISS-5 is Done and gets no row, while the declined ISS-6 gets one without a
  // position.
  EXPECT_EQ(summary(rows), (std::vector<std::string>{"+other:ISS-4:Open:1", "ISS-1:Blocked:2@0",
                                                     "+other:ISS-6:Landed:-", "+ghost:ISS-9:Missing:3",
                                                     "+local:ISS-3:Missing:4", "ISS-2:Blocked:5@1"}));
  EXPECT_EQ(rows[0].project_label, "Other");
  EXPECT_TRUE(rows[0].resolved);
  // For an unknown project the key itself serves as the label.
  EXPECT_EQ(rows[3].project_label, "ghost");
  EXPECT_FALSE(rows[3].resolved);
  // An issue is listed when this row is the last thing it waits for. X-3 also waits for ISS-4 in
  // its own project and X-4 is already Done, so neither appears.
  EXPECT_EQ(rows[1].unlocks, (std::vector<std::string>{"other/X-1", "other/X-2"}));
  EXPECT_EQ(rows[5].unlocks, std::vector<std::string>{"other/X-5"});
  // Cross-project rows carry no unlocks, even though ISS-1 waits for this one alone.
  EXPECT_TRUE(rows[0].unlocks.empty());
  // Keeps the order of the dependencies. The Done ISS-5 has dropped out, but the declined ISS-6
  // still blocks.
  EXPECT_EQ(rows[5].blocked_by,
            (std::vector<std::string>{"other:ISS-4", "other:ISS-6", "ghost:ISS-9", "local:ISS-3"}));
}

TEST(PlanPresentationTest, LocalAliasesFromTheFolder) {
  const struct {
    fs::path root;
    std::vector<std::string> aliases;
  } cases[] = {
      {"/w/Acme Tools/docs", {"local", "acme-tools"}},
      {"/w/acme/docs/issues", {"local", "acme"}},
      {"/w/LOCAL", {"local"}},
      {"/w/My_Project/", {"local", "my-project"}},
      {"/w/\xc3\x89TUDE", {"local", "\xc3\xa9tude"}},
      {"/", {"local", "unknown"}},
  };
  // A trailing docs or docs/issues is stepped over to reach the project's folder. Its name is
  // lower-cased, also beyond ASCII, and spaces and underscores become hyphens. A folder named
  // LOCAL adds no second alias, and a root without a name gives "unknown".
  for (const auto& c : cases) EXPECT_EQ(ex::local_aliases(c.root), c.aliases) << c.root;
}

TEST(PlanPresentationTest, OverlaysAndTheirQueuePositions) {
  const std::vector<Issue> issues = {issue("ISS-1", Status::Done), issue("ISS-2", Status::Active, {}, "x", "done it"),
                                     issue("ISS-3", Status::Backlog, {"ISS-2"}), issue("ISS-4", Status::Declined),
                                     issue("ISS-5")};
  const std::vector<PlanEntry> plan = {local("ISS-1"), local("ISS-9"), {"other", "ISS-2"}, local("ISS-2"),
                                       local("ISS-4"), local("ISS-3")};
  // Named: the context holds references, which a temporary would outlive.
  const std::vector<ex::ExecutionProject> no_projects;
  // Positions here follow the plan's own order: the missing ISS-9 takes 1, the linked entry is
  // passed over, ISS-2 takes 2, the landed ISS-4 none and ISS-3 takes 3. ISS-5 is not in the plan
  // and so has no position.
  const ex::ExecutionContext context{issues, no_projects, kRoot, plan};
  auto overlay = [&](const Issue& i) { return ex::resolve_issue_execution_overlay("local", issues, i, context); };
  EXPECT_EQ(overlay(issues[0]), (ex::ExecutionOverlay{std::nullopt, {}, State::Landed}));
  EXPECT_EQ(overlay(issues[1]), (ex::ExecutionOverlay{2, {}, State::Ready}));
  EXPECT_EQ(overlay(issues[2]), (ex::ExecutionOverlay{3, {"ISS-2"}, State::Blocked}));
  EXPECT_EQ(overlay(issues[3]), (ex::ExecutionOverlay{std::nullopt, {}, State::Landed}));
  EXPECT_EQ(overlay(issues[4]), (ex::ExecutionOverlay{std::nullopt, {}, State::Open}));
  // Seen from a linked project: no queue position.
  EXPECT_EQ(ex::resolve_issue_execution_overlay("other", issues, issues[1], context).queue_position, std::nullopt);

  // Project keys match in any case; an unknown key gives no status.
  EXPECT_EQ(ex::resolve_status("local", issues, issues, {}, "LOCAL", "ISS-1"), Status::Done);
  EXPECT_EQ(ex::resolve_status("local", issues, issues, {}, "nowhere", "ISS-1"), std::nullopt);
  EXPECT_TRUE(ex::resolve_entry_snapshot(local("ISS-2"), issues, {}, kRoot));
  EXPECT_FALSE(ex::resolve_entry_snapshot({"other", "ISS-2"}, issues, {}, kRoot));
}

TEST(PlanPresentationTest, TheVisiblePlan) {
  auto named = [](std::string id, std::vector<PlanEntry> entries, bool archived = false) {
    NamedPlan p;
    p.id = id;
    p.name = "Plan " + id;
    p.plan.entries = std::move(entries);
    p.archived = archived;
    return p;
  };
  Issue early = issue("ISS-1", Status::Done);
  early.closed_at = "2026-03-01T00:00:00Z";
  Issue late = issue("ISS-2", Status::Done);
  // A blank closing time falls back to the recorded one, so ISS-2 counts as completed in April,
  // after ISS-1 in March. ISS-3 is later still, but its plan is archived.
  late.closed_at = "   ";
  late.recorded_at = "2026-04-01T00:00:00Z";
  Issue newest = issue("ISS-3", Status::Done);
  newest.closed_at = "2026-05-01T00:00:00Z";
  const std::vector<Issue> issues = {early, late, newest, issue("ISS-4")};

  AllPlans plans;
  plans.named_plans = {named("a", {local("ISS-1")}), named("b", {local("ISS-2"), local("ISS-4")}),
                       named("c", {local("ISS-3")}, true)};
  plans.default_plan.entries = {local("ISS-1")};
  // The default plan is all done: the unarchived plan with the latest completion.
  EXPECT_EQ(ex::resolve_visible_plan(plans, issues).id, "b");
  // An id that matches no plan is treated as if none were set.
  plans.active_plan_id = "nothing";
  EXPECT_EQ(ex::resolve_visible_plan(plans, issues).id, "b");
  // An explicit choice is honoured even when that plan is archived.
  plans.active_plan_id = "c";
  EXPECT_EQ(ex::resolve_visible_plan(plans, issues).name, "Plan c");
  plans.active_plan_id.reset();
  // With open work in it, the default plan is shown again; it carries no id.
  plans.default_plan.entries.push_back(local("ISS-4"));
  const ex::VisiblePlan shown = ex::resolve_visible_plan(plans, issues);
  EXPECT_EQ(shown.name, "Default");
  EXPECT_FALSE(shown.id);
  EXPECT_EQ(shown.entries.size(), 2u);
  plans.default_plan.entries.clear();
  // An empty default plan still wins when no named plan has a completed issue.
  plans.named_plans = {named("x", {local("ISS-4")})};
  EXPECT_EQ(ex::resolve_visible_plan(plans, issues).name, "Default");
}

TEST(PlanPresentationTest, TheOverviewCountsTheLocalEntries) {
  const std::vector<Issue> issues = {issue("ISS-1", Status::Done), issue("ISS-2", Status::Active, {}, "x", "ok"),
                                     issue("ISS-3", Status::Backlog, {"ISS-2"}), issue("ISS-4")};
  // ISS-4 is open, ISS-2 ready and ISS-3 blocked by ISS-2, which make up the 3 outstanding. The
  // absent ISS-9 is counted apart, and the landed ISS-1 and the linked entry are not counted.
  ex::PlanOverview expected;
  expected.outstanding = 3;
  expected.open = 1;
  expected.ready = 1;
  expected.blocked = 1;
  expected.missing = 1;
  expected.focus_ref = "ISS-4";  // first in presentation order (dated before "x")
  expected.focus_title = "T ISS-4";
  expected.focus_status = Status::Active;
  EXPECT_EQ(ex::plan_overview({local("ISS-1"), local("ISS-9"), local("ISS-2"), local("ISS-3"), local("ISS-4"),
                               {"other", "ISS-1"}},
                              issues, {}, kRoot),
            expected);
  // With nothing else left, the missing entry becomes the focus, with an empty title and the
  // status Active, and outstanding stays at its default.
  ex::PlanOverview only_missing;
  only_missing.missing = 1;
  only_missing.focus_ref = "ISS-9";
  only_missing.focus_title = "";
  only_missing.focus_status = Status::Active;
  EXPECT_EQ(ex::plan_overview({local("ISS-9")}, issues, {}, kRoot), only_missing);
}

}  // namespace
