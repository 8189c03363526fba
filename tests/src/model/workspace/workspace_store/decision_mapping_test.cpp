/*
 * Converts stored records to model values and back, for decisions and for epics, people,
 * milestones and version history. Decisions do not come back unchanged: reading trims some texts
 * and fills gaps from other fields or with "None.", and writing back stores the filled values. The
 * other kinds are plain copies, so their round trip must give an equal value.
 */
#include "src/model/workspace/workspace_store/decision_mapping.hpp"

#include <gtest/gtest.h>

#include "src/model/workspace/workspace_store/meta_mapping.hpp"

namespace {

namespace dm = olvet::model::workspace::workspace_store::decision_mapping;
namespace mm = olvet::model::workspace::workspace_store::meta_mapping;
using olvet::model::project_store::decision_types::DecisionRecord;

TEST(DecisionMapping, FallbacksAndPlaceholders) {
  DecisionRecord r;
  r.decision_id = "DEC-01";
  r.title = "  Title  ";
  r.summary = "Use X";
  r.problem = "   ";
  r.scope = " narrow ";
  const auto d = dm::decision_record_to_model(r);
  EXPECT_EQ(d.title, "  Title  ");
  // No decision text was set, so the summary stands in for it; the way back then writes "Use X" to
  // both fields.
  EXPECT_EQ(d.decision, "Use X");
  EXPECT_EQ(d.problem, "None.");
  EXPECT_EQ(d.scope, "narrow");
  // A rule that was never set ends like the blank problem above, while a missing supporting note
  // stays empty and gets no placeholder.
  EXPECT_EQ(d.rule, "None.");
  EXPECT_EQ(d.supporting_note, "");
  const auto back = dm::decision_to_record(d);
  EXPECT_EQ(back.decision, "Use X");
  EXPECT_EQ(back.summary, "Use X");
  EXPECT_EQ(back.problem, "None.");
  EXPECT_EQ(back.supporting_note, "");
  EXPECT_EQ(back.rationale, "");

  // With the summary empty too, nothing is left to stand in for the decision, so the placeholder
  // appears. The rationale " why " is trimmed into the supporting note and returns from there as
  // the rationale.
  r.decision = "";
  r.summary = "";
  r.rationale = " why ";
  const auto d2 = dm::decision_record_to_model(r);
  EXPECT_EQ(d2.decision, "None.");
  EXPECT_EQ(d2.supporting_note, "why");
  EXPECT_EQ(dm::decision_to_record(d2).rationale, "why");
}

TEST(MetaMapping, CopiesRoundTrip) {
  const olvet::model::model_types::Epic epic{"API", "Api work", std::nullopt, std::nullopt};
  EXPECT_EQ(mm::epic_record_to_model(mm::epic_to_record(epic)), epic);
  // A missing description has to stay missing and not turn into an empty string.
  EXPECT_EQ(mm::epic_to_record(epic).description, std::nullopt);
  const olvet::model::model_types::Person person{"ann", "Ann", std::string("stored:png"), std::nullopt, "bio"};
  // The mapping passes the marker through as text; no avatar file is involved at this step.
  EXPECT_EQ(mm::person_to_record(person).avatar, "stored:png");
  EXPECT_EQ(mm::person_record_to_model(mm::person_to_record(person)), person);
  const olvet::model::model_types::Milestone ms{"MS-01", "One", olvet::model::model_types::MilestoneStatus::Closed,
                                                "1.0.0", "2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z"};
  EXPECT_EQ(mm::milestone_to_record(ms).status, olvet::model::project_store::milestone_types::MilestoneStatus::Closed);
  EXPECT_EQ(mm::milestone_record_to_model(mm::milestone_to_record(ms)), ms);
  const olvet::model::model_types::VersionHistoryEntry v{"1.0.0", "milestone", "MS-01", "One", "2026-01-01T00:00:00Z"};
  EXPECT_EQ(mm::version_history_record_to_model(mm::version_history_to_record(v)), v);
}

}  // namespace
