// The dashboard's pure parts: the hero state, the scope fields and the form seed, the
// newest current home activity, the plan rail projection and the person merge's checks.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/src/datetime.hpp"
#include "src/ui/app/dashboard.hpp"
#include "src/ui/app/futures.hpp"
#include "src/ui/app/handlers.hpp"
#include "src/ui/app/person_submit.hpp"
#include "src/ui/app/plan_rail_data.hpp"
#include "src/ui/app/projections.hpp"
#include "tests/base/src/env_guard.hpp"

namespace {

namespace app = olvet::ui::app;
namespace mt = olvet::model::model_types;
namespace plan = olvet::model::plan;
using olvet::ui::home::mod::V3HeroState;
using olvet::ui::home::plan_rail::V3PlanNodeState;

// A blocked focus wins over any activity listed here: true with 4 gives Attention, while false
// with 4 gives Waiting. Without a block a nonzero activity decides, and 0 falls back to Active if
// there is a focus and to Calm if there is none.
TEST(DashboardHero, StateFromFocusAndActivity) {
  struct Case {
    std::optional<bool> focus_blocked;
    int activity;
    V3HeroState expected;
  } cases[] = {
      {std::nullopt, 0, V3HeroState::Calm},      {false, 0, V3HeroState::Active},
      {true, 0, V3HeroState::Attention},         {true, 4, V3HeroState::Attention},
      {std::nullopt, 4, V3HeroState::Waiting},   {false, 4, V3HeroState::Waiting},
      {std::nullopt, 3, V3HeroState::Active},    {false, 2, V3HeroState::Checking},
      {std::nullopt, 5, V3HeroState::Ready},     {std::nullopt, 1, V3HeroState::Active},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::hero_state_for(c.focus_blocked, c.activity), c.expected)
        << (c.focus_blocked ? (*c.focus_blocked ? "blocked" : "free") : "none") << " " << c.activity;
  }
}

TEST(DashboardHandlers, ScopeFieldsAndTheFormSeed) {
  // A field's text runs from its marker to the next marker or the end of the description, with
  // outer blanks trimmed and inner line breaks kept. That is why "Concrete change" spans two lines
  // and "sorting" loses the spaces on both sides.
  const std::string contract =
      "**Concrete change:** Show rows\nacross two lines\n**Main surface:** src/ui\n**Proof of done:** a test\n"
      "**Out of scope:**   sorting  ";
  EXPECT_EQ(app::handlers::extract_scope_field(contract, "Concrete change"), "Show rows\nacross two lines");
  EXPECT_EQ(app::handlers::extract_scope_field(contract, "Out of scope"), "sorting");
  // A missing marker yields an empty string, not an error, so descriptions in free form still seed
  // the form.
  EXPECT_EQ(app::handlers::extract_scope_field("no markers", "Main surface"), "");
  mt::Issue issue;
  issue.id = "UI-7";
  issue.title = "Rows";
  issue.status = mt::Status::Backlog;
  issue.labels = {"mid", "ui"};
  issue.decision_refs = {"DEC-1"};
  issue.description = contract;
  issue.owner_id = "alice";
  const auto seed = app::handlers::form_seed_of(issue);
  EXPECT_EQ(seed.id, "UI-7");
  // The category is the part of the id before the dash in lower case, so "UI-7" gives "ui"; the
  // label "mid", though listed first, plays no part.
  EXPECT_EQ(seed.category, "ui");
  EXPECT_EQ(seed.status, "backlog");
  EXPECT_EQ(seed.labels, "mid, ui");
  EXPECT_EQ(seed.decisions, std::vector<std::string>{"DEC-1"});
  EXPECT_EQ(seed.main_surface, "src/ui");
  EXPECT_EQ(seed.owner, "alice");
  // Without a dash the whole id becomes the category: "PLAIN" gives "plain".
  issue.id = "PLAIN";
  issue.description = "";
  const auto bare = app::handlers::form_seed_of(issue);
  EXPECT_EQ(bare.category, "plain");
  EXPECT_TRUE(bare.concrete_change.empty() && bare.proof_of_done.empty());
}

TEST(DashboardFutures, TheNewestUnexpiredActivity) {
  using Kind = app::futures::HomeHeroActivitySignalKind;
  using Rec = app::futures::HomeHeroActivitySignalRecord;
  // A fixed noon keeps the expiry checks independent of the clock. The parse result is
  // dereferenced unchecked, so the literal must stay valid.
  const auto now = *base::datetime::parse_rfc3339("2025-01-01T12:00:00Z");
  const auto rec = [](std::string op, Kind kind, std::string recorded, std::string expires) {
    return Rec{std::move(op), kind, "agent", std::move(recorded), std::move(expires)};
  };
  EXPECT_EQ(app::futures::latest_unexpired_home_hero_activity_kind({}, now), std::nullopt);
  // Expired one second before noon, so the only record is dropped and nothing is left to report.
  EXPECT_EQ(app::futures::latest_unexpired_home_hero_activity_kind(
                {rec("a", Kind::Working, "2025-01-01T11:00:00Z", "2025-01-01T11:59:59Z")}, now),
            std::nullopt);
  // One second past noon still counts, and the blanks around the timestamp do not stop it from
  // being read.
  EXPECT_EQ(app::futures::latest_unexpired_home_hero_activity_kind(
                {rec("a", Kind::Working, "2025-01-01T11:00:00Z", "  2025-01-01T12:00:01Z  ")}, now),
            Kind::Working);
  // A record whose expiry cannot be parsed is skipped like an expired one; it neither fails the
  // call nor counts as open-ended.
  EXPECT_EQ(app::futures::latest_unexpired_home_hero_activity_kind(
                {rec("a", Kind::Working, "2025-01-01T11:00:00Z", "tomorrow"),
                 rec("\xff", Kind::HandoffReady, "\xfe", "\x00\x01")},
                now),
            std::nullopt);
  // Equal times: the greater operation id; equal both: the later entry.
  EXPECT_EQ(app::futures::latest_unexpired_home_hero_activity_kind(
                {rec("b", Kind::RunningChecks, "2025-01-01T11:00:00Z", "2025-01-01T13:00:00Z"),
                 rec("a", Kind::Working, "2025-01-01T11:00:00Z", "2025-01-01T13:00:00Z")},
                now),
            Kind::RunningChecks);
  EXPECT_EQ(app::futures::latest_unexpired_home_hero_activity_kind(
                {rec("a", Kind::RunningChecks, "2025-01-01T11:00:00Z", "2025-01-01T13:00:00Z"),
                 rec("a", Kind::WaitingOnTool, "2025-01-01T11:00:00Z", "2025-01-01T13:00:00Z")},
                now),
            Kind::WaitingOnTool);
}

// Builds an issue whose title and description both carry its id, so a test can tell which issue a
// projected text came from. The description uses the "Concrete change" marker because the rail's
// next summary is taken from it.
mt::Issue issue(std::string id, mt::Status status, std::optional<std::string> owner = std::nullopt) {
  mt::Issue i;
  i.id = std::move(id);
  // Reads i.id, not id, whose content was moved away above.
  i.title = "T " + i.id;
  i.status = status;
  i.owner_id = std::move(owner);
  i.description = "**Concrete change:** do " + i.id;
  return i;
}

// Builds a plan whose entries all have the source "local"; ids that match no issue are allowed and
// serve as deleted ones.
plan::NamedPlan named(std::string id, std::vector<std::string> ids, bool archived = false) {
  plan::NamedPlan p;
  // Copied, not moved, because the name on the next line still needs id.
  p.id = id;
  p.name = "Plan " + id;
  for (auto& i : ids) p.plan.entries.push_back({"local", std::move(i)});
  p.archived = archived;
  return p;
}

TEST(DashboardPlanRail, ShownPlanNodesCountersAndMenu) {
  // A-4 sits in no plan; it is there for the completeness check at the end of the test.
  const std::vector<mt::Issue> issues = {issue("A-1", mt::Status::Done), issue("A-2", mt::Status::Active, "alice"),
                                         issue("A-3", mt::Status::Backlog), issue("A-4", mt::Status::Declined)};
  const std::vector<mt::Person> people = {{"alice", "Alice Archer", {}, {}, {}}};
  plan::AllPlans plans;
  // The four plans cover the menu's cases: mixed progress with a deleted issue, no entries, all
  // finished, and archived.
  plans.named_plans = {named("p-a", {"A-1", "A-2", "A-3", "GONE"}), named("p-empty", {}), named("p-done", {"A-1"}),
                       named("p-old", {"A-3"}, true)};
  plans.active_plan_id = "p-a";
  // A pick of nullopt means that the user chose nothing, so the active plan is shown; an engaged
  // but empty pick is a choice of its own, the default plan.
  const auto project = [&](std::optional<std::string> picked) {
    return app::plan_rail_data::build_plan_rail_projection(plans, picked, issues, people, {}, "/nonexistent").data;
  };
  const auto visible = project(std::nullopt);
  EXPECT_EQ(visible.plan_id, "p-a");
  EXPECT_EQ(visible.active_plan_id, "p-a");
  std::vector<std::string> node_ids;
  for (const auto& n : visible.nodes) node_ids.push_back(n.id);
  // The deleted issue has no node; finished nodes first.
  EXPECT_EQ(node_ids.size(), 3u);
  EXPECT_EQ(visible.nodes.front().state, V3PlanNodeState::Done);
  EXPECT_EQ(visible.done_nodes, 1u);
  EXPECT_EQ(visible.total_nodes, 3u);
  // Checked as a sum, which with the one done node makes up the three nodes, so the test does not
  // fix how A-2 and A-3 split between active and open.
  EXPECT_EQ(visible.active_nodes + visible.open_nodes, 2u);
  const auto alice = std::find_if(visible.nodes.begin(), visible.nodes.end(), [](const auto& n) { return n.id == "A-2"; });
  ASSERT_NE(alice, visible.nodes.end());
  // The initials come from the person found through the issue's owner id: "alice" is Alice Archer,
  // hence "AA".
  EXPECT_EQ(alice->owner_initials, "AA");
  // Has to stop the test on failure, because the next check dereferences the value.
  ASSERT_TRUE(visible.next_ref);
  EXPECT_EQ(visible.next_summary, "do " + *visible.next_ref);
  // The menu: unfinished plans first ("Default" and the empty plan among them), finished after.
  std::vector<std::pair<std::string, bool>> options;
  for (const auto& o : visible.options) options.emplace_back(o.id, o.complete);
  // The archived p-old is left out of the menu. Only p-done is complete, since its single issue
  // A-1 is done.
  EXPECT_EQ(options, (std::vector<std::pair<std::string, bool>>{{"", false}, {"p-a", false}, {"p-empty", false},
                                                                {"p-done", true}}));
  const auto defaults = project(std::string());
  EXPECT_EQ(defaults.plan_name, "Default");
  EXPECT_EQ(defaults.plan_id, "");
  // Picking a plan changes what is shown, not which plan is active.
  EXPECT_EQ(defaults.active_plan_id, "p-a");
  // A pick that matches no plan falls back to the active one, so a remembered id may outlive its
  // plan.
  EXPECT_EQ(project(std::string("dropped")).plan_id, "p-a");
  // An archived plan is missing from the menu but can still be shown when picked by id.
  EXPECT_EQ(project(std::string("p-old")).plan_id, "p-old");
  // No entries does not mean finished, which is what keeps p-empty among the unfinished plans.
  EXPECT_FALSE(app::plan_rail_data::plan_entries_complete({}, issues));
  // A declined issue counts as finished, just as a done one does.
  EXPECT_TRUE(app::plan_rail_data::plan_entries_complete({{"local", "A-4"}}, issues));
}

// A deleted issue gets no node, yet when it is all the plan holds it is still offered as the next
// step under a placeholder title. There is no description to draw on, so the summary stays unset.
TEST(DashboardPlanRail, AMissingLocalEntryIsTheNextStep) {
  plan::AllPlans plans;
  plans.named_plans = {named("p", {"GONE-1"})};
  plans.active_plan_id = "p";
  const auto data =
      app::plan_rail_data::build_plan_rail_projection(plans, std::nullopt, {}, {}, {}, "/nonexistent").data;
  EXPECT_TRUE(data.nodes.empty());
  EXPECT_EQ(data.next_ref, "GONE-1");
  EXPECT_EQ(data.next_title, "Missing issue");
  EXPECT_FALSE(data.next_summary);
}

TEST(DashboardPeople, SubmissionsNeedAnIdAndAName) {
  const std::vector<mt::Person> people = {{"alice", "Alice", std::string("old title"), {}, {}}};
  // Blanks alone count as empty, and either field is enough to refuse the submission.
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{{"   ", "Bob"}, {"bob", "  "}}) {
    auto r = app::apply_person_submit("/nonexistent", people, {id, name, "", "", ""});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "Person user_id and name must not be empty");
  }
  // The id is trimmed and lowered before the lookup, so "  ALICE " edits alice in place and the
  // list keeps its one entry. The blank title clears the stored "old title" instead of keeping it.
  auto edited = app::apply_person_submit("/nonexistent", people, {"  ALICE ", " Alice A. ", "  ", "bio", ""});
  ASSERT_TRUE(edited.ok()) << edited.message();
  EXPECT_EQ(edited->second, "alice");
  ASSERT_EQ(edited->first.size(), 1u);
  EXPECT_EQ(edited->first[0].name, "Alice A.");
  EXPECT_FALSE(edited->first[0].title);
  EXPECT_EQ(edited->first[0].bio, "bio");
  // An id that matches nobody is appended, also in lower case. The starting list is const and the
  // call returns a new one, so this case does not see the edit above.
  auto added = app::apply_person_submit("/nonexistent", people, {"Bob", "Bob Builder", "", "", ""});
  ASSERT_TRUE(added.ok()) << added.message();
  EXPECT_EQ(added->second, "bob");
  ASSERT_EQ(added->first.size(), 2u);
  EXPECT_EQ(added->first[1].user_id, "bob");
}

TEST(DashboardProjections, CategoriesOverlaysAndLabelKeys) {
  // The id's prefix is compared without regard to case, and an id without a dash is compared
  // whole.
  EXPECT_TRUE(app::projections::in_categories("ISS-1", {"iss"}));
  EXPECT_TRUE(app::projections::in_categories("plain", {"PLAIN"}));
  EXPECT_FALSE(app::projections::in_categories("DOC-1", {"iss"}));
  // A-1 occurs twice on purpose: the rows keep both, while the overlay map below has one entry per
  // id.
  const auto rows = olvet::model::display::project_issues(
      {issue("A-1", mt::Status::Active), issue("A-1", mt::Status::Done), issue("B-1", mt::Status::Active)}, false);
  // An empty category list means no filter, not no rows.
  EXPECT_EQ(app::projections::category_filtered(rows, {}).size(), 3u);
  EXPECT_EQ(app::projections::category_filtered(rows, {"a"}).size(), 2u);
  const std::vector<mt::Issue> own = app::projections::issues_of(rows);
  const std::vector<plan::PlanEntry> entries;
  const std::vector<olvet::ui::execution::ExecutionProject> projects;
  const std::filesystem::path root = "/nonexistent";
  const olvet::ui::execution::ExecutionContext context(own, projects, root, entries);
  const auto map = app::projections::overlay_map(rows, "local", own, context);
  EXPECT_EQ(map.size(), 2u);
  // Of the two A-1 issues, Active and Done, the done one determines the entry.
  EXPECT_EQ(map.at("A-1").state, olvet::model::plan::PlanExecutionState::Landed);
  // Pins the number of keys, so adding or removing one needs a change here too.
  EXPECT_EQ(app::projections::label_keys().size(), 28u);
}

}  // namespace

namespace {

// The variable is compared as a whole string, with no trimming and no other word for true: "1 "
// and "true" both leave the legacy layout off, just as an unset variable does.
TEST(DashboardLayout, OnlyExactlyOneSelectsTheLegacyLayout) {
  {
    // The null value stands for an unset variable, as opposed to one set to an empty text; the
    // braces end this guard before the loop creates its own.
    const base_test::EnvGuard unset("OLVET_LEGACY", nullptr);
    EXPECT_FALSE(app::legacy_layout_requested());
  }
  for (const auto& [value, legacy] : std::vector<std::pair<const char*, bool>>{
           {"1", true}, {"1 ", false}, {"true", false}, {"0", false}, {"\xff", false}, {"", false}}) {
    const base_test::EnvGuard set("OLVET_LEGACY", value);
    EXPECT_EQ(app::legacy_layout_requested(), legacy) << value;
  }
}

}  // namespace
