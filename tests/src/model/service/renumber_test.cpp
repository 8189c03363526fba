/*
 * Checks how a change of ids is carried through a whole project model, first inside free text and
 * then across the structured fields. The text test feeds single strings and an old-to-new map to
 * with_ids_replaced. The second test builds linked issues, decisions, milestones, epics, history,
 * plans and a focus, passes them to apply by one call, and reads the same objects back changed in
 * place. Structured references follow the change wherever they stand, while texts are rewritten
 * only for the items named in the last argument.
 */
#include "src/model/service/renumber.hpp"

#include <gtest/gtest.h>

namespace {

namespace rn = olvet::model::service::renumber;
using olvet::model::model_types::Decision;
using olvet::model::model_types::Epic;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Milestone;
using olvet::model::model_types::VersionHistoryEntry;
namespace plan = olvet::model::plan;

// An id matches only if no letter, digit, underscore or hyphen touches it. So "ISS-021" and
// "ISS-02-3" stay, while brackets, commas, full stops and the slash in "local/ISS-02" end a token.
// Spelling must match exactly too: "ISS-2" is not ISS-02.
TEST(Renumber, IdsInATextAreReplacedAsWholeTokensOnly) {
  const std::map<std::string, std::string, std::less<>> ids = {{"ISS-02", "ISS-07"}, {"DEC-01", "DEC-03"}};
  struct Row {
    const char* text;
    const char* expected;
  };
  for (const Row& row : std::initializer_list<Row>{
           {"blocked on ISS-02", "blocked on ISS-07"},
           {"ISS-02, then ISS-02.", "ISS-07, then ISS-07."},
           {"(ISS-02) local/ISS-02 [ISS-02]", "(ISS-07) local/ISS-07 [ISS-07]"},
           {"ISS-021 ISS-02a ISS-02_x ISS-02-3", "ISS-021 ISS-02a ISS-02_x ISS-02-3"},
           {"XISS-02 aISS-02 9ISS-02 -ISS-02", "XISS-02 aISS-02 9ISS-02 -ISS-02"},
           {"ISS-2 and ISS-002 are other spellings", "ISS-2 and ISS-002 are other spellings"},
           {"per DEC-01 and ISS-02\n", "per DEC-03 and ISS-07\n"},
           {"", ""},
           {"ISS-", "ISS-"},
           {"ABCDE-02", "ABCDE-02"},
       }) {
    EXPECT_EQ(rn::with_ids_replaced(row.text, ids), row.expected) << row.text;
  }
}

// Old and new ids do not overlap here, so a value left behind is easily told from one that was
// moved.
TEST(Renumber, EveryFieldThatHoldsAnIdFollowsAndTextsOnlyWhereAsked) {
  std::vector<Issue> issues(3);
  issues[0].id = "ISS-02";
  issues[0].decomposed_into = {"ISS-03"};
  issues[0].decision_refs = {"DEC-01"};
  issues[0].milestone = "MS-01";
  issues[0].description = "see ISS-03";
  issues[1].id = "ISS-03";
  issues[1].decomposed_from = "ISS-02";
  issues[1].links = {"ISS-02", "web:ISS-02"};
  issues[1].depends_on = {"ISS-02", "ISS-01"};
  issues[1].superseded_by = "ISS-02";
  issues[1].description = "after ISS-02";
  // ISS-01 is neither renumbered nor listed for text changes; its description names ISS-02 to show
  // that such a text is left alone.
  issues[2].id = "ISS-01";
  issues[2].description = "not in the change: ISS-02 stays";
  std::vector<Decision> decisions(2);
  decisions[0].id = "DEC-01";
  decisions[0].related_issues = {"ISS-02", "ISS-01"};
  decisions[0].rule = "ISS-03 first";
  decisions[1].id = "DEC-02";
  decisions[1].supersedes = "DEC-01";
  std::vector<Milestone> milestones(1);
  milestones[0].milestone_id = "MS-01";
  std::vector<Epic> epics(1);
  epics[0].milestone_id = "MS-01";
  std::vector<VersionHistoryEntry> history = {{"1.0.0", "issue", "ISS-02", "", ""}, {"1.1.0", "milestone", "MS-01", "", ""}};
  plan::AllPlans plans;
  plans.default_plan.entries = {{"local", "ISS-02"}, {"web", "ISS-02"}};
  plans.named_plans.push_back(plan::NamedPlan{"plan-p-1", "P", plan::Plan{{{"local", "ISS-03"}}}, "MS-01", false});
  std::optional<std::string> focus = "ISS-03";

  // The second argument lists the changes as kind, old id, new id. The third names the items whose
  // texts may be rewritten, and it does so by their new ids: ISS-08, not ISS-02.
  rn::apply({issues, decisions, milestones, epics, history, plans, focus},
            {{rn::IdKind::Issue, "ISS-02", "ISS-08"},
             {rn::IdKind::Issue, "ISS-03", "ISS-09"},
             {rn::IdKind::Decision, "DEC-01", "DEC-04"},
             {rn::IdKind::Milestone, "MS-01", "MS-02"}},
            {{rn::IdKind::Issue, "ISS-08"}, {rn::IdKind::Issue, "ISS-09"}, {rn::IdKind::Decision, "DEC-04"}});

  EXPECT_EQ(issues[0].id, "ISS-08");
  EXPECT_EQ(issues[0].decomposed_into, std::vector<std::string>{"ISS-09"});
  EXPECT_EQ(issues[0].decision_refs, std::vector<std::string>{"DEC-04"});
  EXPECT_EQ(issues[0].milestone, "MS-02");
  EXPECT_EQ(issues[0].description, "see ISS-09");
  EXPECT_EQ(issues[1].id, "ISS-09");
  EXPECT_EQ(issues[1].decomposed_from, "ISS-08");
  EXPECT_EQ(issues[1].links, (std::vector<std::string>{"ISS-08", "web:ISS-02"})) << "another project's id stays";
  EXPECT_EQ(issues[1].depends_on, (std::vector<std::string>{"ISS-08", "ISS-01"}));
  EXPECT_EQ(issues[1].superseded_by, "ISS-08");
  EXPECT_EQ(issues[1].description, "after ISS-08");
  EXPECT_EQ(issues[2].description, "not in the change: ISS-02 stays");
  EXPECT_EQ(decisions[0].id, "DEC-04");
  EXPECT_EQ(decisions[0].related_issues, (std::vector<std::string>{"ISS-08", "ISS-01"}));
  EXPECT_EQ(decisions[0].rule, "ISS-09 first");
  // DEC-02 is not in the text list, yet its supersedes field follows, because structured
  // references do not depend on that list.
  EXPECT_EQ(decisions[1].supersedes, "DEC-04");
  EXPECT_EQ(milestones[0].milestone_id, "MS-02");
  EXPECT_EQ(epics[0].milestone_id, "MS-02");
  EXPECT_EQ(history[0].subject_id, "ISS-08");
  EXPECT_EQ(history[1].subject_id, "MS-02");
  // Both entries name ISS-02, but only the "local" one is this project's issue; the "web" one
  // keeps its id.
  EXPECT_EQ(plans.default_plan.entries, (std::vector<plan::PlanEntry>{{"local", "ISS-08"}, {"web", "ISS-02"}}));
  EXPECT_EQ(plans.named_plans[0].plan.entries, (std::vector<plan::PlanEntry>{{"local", "ISS-09"}}));
  EXPECT_EQ(plans.named_plans[0].milestone, "MS-02");
  EXPECT_EQ(focus, "ISS-09");
}

}  // namespace
