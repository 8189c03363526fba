// The plan home of new issues: the texts people see, and enrolment in memory.
#include "src/model/new_plan.hpp"

#include <gtest/gtest.h>

namespace {

namespace np = olvet::model::new_plan;
namespace plan = olvet::model::plan;
using np::NewPlanTarget;

// One open and one archived plan, because both show up in the list of existing plans and both can
// be chosen as a target. The last flag of each entry is the archived one.
plan::AllPlans with_plans() {
  plan::AllPlans plans;
  plans.named_plans = {{"plan-sprint-1", "Sprint", {}, std::nullopt, false},
                       {"plan-old-2", "Old", {}, std::nullopt, true}};
  return plans;
}

// The ending shared by the errors for a missing and for an unknown target. The argument is
// appended as it is, so callers pass either a list of names or the text used when there are no
// plans.
std::string forms_and(const std::string& existing) {
  return "Accepted forms (DEC-55 — a named plan is required):\n--plan <existing-plan-name>\n--plan new:\"<name>\"\n\n"
         "Existing plans: " + existing;
}

TEST(NewPlanTarget, ResolvesEveryForm) {
  const plan::AllPlans plans = with_plans();
  const std::string list = "Sprint, Old (archived)";
  const std::string backlog =
      "Error: 'backlog' is a status, not a plan target (DEC-55).\n\nEvery new issue must declare a named plan home — "
      "choose an existing plan or create one:\n--plan <existing-plan-name>\n--plan new:\"<name>\"\n\nTo set the "
      "issue's status, use --status backlog (separate from --plan).\nExisting plans: " + list;
  // When a target is set, the call must succeed and the error is not looked at; without one, the
  // whole message must equal the error.
  struct Case {
    std::optional<std::string> text;
    std::optional<NewPlanTarget> target;
    std::string error;
  };
  // Blank text counts as no target at all. 'NEW: " Q3 Work " ' shows the steps for a new plan: the
  // prefix matches in any case, the quotes go, and the name inside is trimmed to 'Q3 Work'.
  // 'new:old' collides with the archived plan 'Old', since names are compared without case and
  // archiving does not free them.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Error: issue creation requires an explicit plan target.\n\n" + forms_and(list)},
      {"   ", std::nullopt, "Error: issue creation requires an explicit plan target.\n\n" + forms_and(list)},
      {" BackLog ", std::nullopt, backlog},
      {"backlog2", std::nullopt, "Error: unknown plan target 'backlog2'.\n\n" + forms_and(list)},
      {" sprint ", NewPlanTarget{NewPlanTarget::Existing{"sprint"}}, ""},
      {"plan-old-2", NewPlanTarget{NewPlanTarget::Existing{"plan-old-2"}}, ""},
      {"NEW: \" Q3 Work \" ", NewPlanTarget{NewPlanTarget::New{"Q3 Work"}}, ""},
      {"new:Next", NewPlanTarget{NewPlanTarget::New{"Next"}}, ""},
      {"new:", std::nullopt, "Error: unknown plan target 'new:'.\n\n" + forms_and(list)},
      {"new:\"\"", std::nullopt, "Error: unknown plan target 'new:\"\"'.\n\n" + forms_and(list)},
      {"new:old", std::nullopt, "Error: A plan named 'old' already exists."},
  };
  for (const auto& c : cases) {
    const auto got = np::resolve_new_plan_target(plans, c.text);
    if (c.target) {
      ASSERT_TRUE(got.ok()) << c.text.value_or("(none)") << ": " << got.message();
      EXPECT_EQ(*got, *c.target);
    } else {
      ASSERT_FALSE(got.ok()) << c.text.value_or("(none)");
      EXPECT_EQ(got.message(), c.error);
    }
  }
  // Even a plan really named BACKLOG cannot be reached by that word: the status error wins over a
  // match by name.
  plan::AllPlans named_backlog;
  named_backlog.named_plans = {{"plan-b-1", "BACKLOG", {}, std::nullopt, false}};
  EXPECT_TRUE(np::resolve_new_plan_target(named_backlog, std::string("backlog")).message().starts_with(
      "Error: 'backlog' is a status"));
  EXPECT_EQ(np::existing_plan_list({}), "(none yet — create one with new:\"<name>\")");
  EXPECT_EQ(np::plan_target_error({}, std::string("x")),
            "Error: unknown plan target 'x'.\n\n" + forms_and("(none yet — create one with new:\"<name>\")"));
}

TEST(NewPlanTarget, EnrolsInTheDeclaredPlan) {
  plan::AllPlans plans = with_plans();
  // 'OLD' finds the archived plan at index 1 without regard to case, and enrolment there is
  // allowed.
  ASSERT_TRUE(np::enroll_issue_in_declared_plan(plans, {NewPlanTarget::Existing{"OLD"}}, "ISS-1").ok());
  EXPECT_EQ(plans.named_plans[1].plan.entries, (std::vector<plan::PlanEntry>{{"local", "ISS-1"}}));
  EXPECT_EQ(plans.active_plan_id, std::nullopt) << "the active plan stays";
  // A new target does three things in one call: it creates the plan, makes it active and adds the
  // issue to it.
  ASSERT_TRUE(np::enroll_issue_in_declared_plan(plans, {NewPlanTarget::New{"Fresh"}}, "ISS-2").ok());
  ASSERT_EQ(plans.named_plans.size(), 3u);
  EXPECT_EQ(plans.active_plan_id, plans.named_plans[2].id);
  EXPECT_EQ(plans.named_plans[2].plan.entries, (std::vector<plan::PlanEntry>{{"local", "ISS-2"}}));
  // Enrolment checks the name against the current plans itself, so 'fresh' is refused now that
  // 'Fresh' exists.
  EXPECT_EQ(np::enroll_issue_in_declared_plan(plans, {NewPlanTarget::New{"fresh"}}, "ISS-3").message(),
            "A plan named 'fresh' already exists.");
  EXPECT_EQ(np::enroll_issue_in_declared_plan(plans, {NewPlanTarget::Existing{"Gone"}}, "ISS-3").message(),
            "No plan named 'Gone'.");
}

}  // namespace
