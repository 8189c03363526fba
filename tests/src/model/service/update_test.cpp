// Issue patches: the checks before any change, the single-Active rule, the routine label
// and shape facts, and the timestamps a patch brings in step.
#include "src/model/service/update.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/model/service/contract_validation.hpp"
#include "tests/src/model/service/issue_fixture.hpp"

namespace {

using service_test::issue;
using olvet::model::model_types::ExtraFieldPair;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::model::service::apply_issue_patch;
using olvet::model::service::clear_issue_shape_facts;
using olvet::model::service::IssuePatch;
using olvet::model::service::issue_shape_is_routine;
using olvet::model::service::patch_invalidates_shape;
using olvet::model::service::update_issue_by_id;
namespace cv = olvet::model::service::contract_validation;

// The four facts that together make issue_shape_is_routine return true; dropping one or changing a
// value makes it false. Risk stands last, and RoutineLabelAndShapeFacts relies on that.
const std::vector<ExtraFieldPair> kRoutineShape = {{"olvet:shape:execution", "mechanical"},
                                                   {"olvet:shape:scope", "closed"},
                                                   {"olvet:shape:acceptance", "decisive"},
                                                   {"olvet:shape:risk", "ordinary"}};


// An issue with both the routine label and the matching facts. The "note" pair goes in front,
// which leaves the risk fact at the back of extra_fields and gives the tests an unrelated pair
// that must survive when the facts are cleared.
Issue routine_issue() {
  Issue i = issue("ISS-01");
  i.description = "Rename the flag.";
  i.files = {"src/a.cpp"};
  i.decision_refs = {"DEC-01"};
  i.labels = {"cleanup", "routine"};
  i.extra_fields = kRoutineShape;
  i.extra_fields.insert(i.extra_fields.begin(), {"note", "kept"});
  return i;
}

// ISS-02 is the one Active issue, so a demotion that happens too early shows up as a change to it.
std::vector<Issue> three_issues() { return {issue("ISS-01"), issue("ISS-02", Status::Active), issue("ISS-03")}; }

// Every check must come before the first write: a patch that is refused leaves the whole vector
// equal to its copy, other issues included.
TEST(IssueUpdate, RefusedPatchesChangeNothing) {
  struct Case {
    std::string id;
    IssuePatch patch;
    std::string message;
  };
  const std::string long_title(301, 'x');
  const std::string long_field = "**Concrete change:** " + std::string(4001, 'y');
  // The budget rows take their expected text from the contract_validation checks themselves, so a
  // reworded message needs no change here. References fail in different ways: "not an id" and
  // ":ISS-02" are malformed as a whole, while "w b:ISS-02" and "web:nope" name the half that is
  // wrong. Decision refs need the upper-case DEC prefix and a number, and one bad entry refuses
  // the list. "ISS-1" is well formed but does not find ISS-01, as ids are compared by spelling.
  const std::vector<Case> cases = {
      {"ISS_1", {}, "Malformed issue id 'ISS_1'"},
      {"", {}, "Malformed issue id ''"},
      {"ISS-01", {.title = "  \t"}, "Issue title cannot be empty"},
      {"ISS-01", {.title = long_title}, cv::check_title_budget(long_title).message()},
      {"ISS-01",
       {.description = long_field},
       cv::check_contract_field_budgets(long_field, cv::SCOPE_CONTRACT_FIELDS).message()},
      {"ISS-01",
       {.resolution = "**What changed:** " + std::string(4001, 'z')},
       cv::check_contract_field_budgets("**What changed:** " + std::string(4001, 'z'), cv::RESOLUTION_CONTRACT_FIELDS)
           .message()},
      {"ISS-01",
       {.target_file = "notes/../../x"},
       "Illegal document target 'notes/../../x': parent-directory segments are not allowed"},
      {"ISS-01", {.target_file = " "}, "Document target cannot be empty"},
      {"ISS-01", {.links = std::vector<std::string>{"ISS-02", "not an id"}}, "Malformed issue reference 'not an id'"},
      {"ISS-01", {.links = std::vector<std::string>{":ISS-02"}}, "Malformed issue reference ':ISS-02'"},
      {"ISS-01",
       {.links = std::vector<std::string>{"w b:ISS-02"}},
       "Invalid cross-project ref 'w b:ISS-02': project key 'w b' is malformed"},
      {"ISS-01",
       {.depends_on = std::vector<std::string>{"web:nope"}},
       "Invalid cross-project ref 'web:nope': issue id 'nope' is malformed"},
      {"ISS-01", {.decision_refs = std::vector<std::string>{"dec-01"}}, "Invalid decision ref 'dec-01'"},
      {"ISS-01", {.decision_refs = std::vector<std::string>{"DEC-01", "ADR-02"}}, "Invalid decision ref 'ADR-02'"},
      {"ISS-01", {.decision_refs = std::vector<std::string>{"DEC"}}, "Invalid decision ref 'DEC'"},
      // The lookup comes before the demotion: ISS-02 stays Active.
      {"ISS-99", {.status = Status::Active}, "Issue ISS-99 not found"},
      {"ISS-1", {.title = "t"}, "Issue ISS-1 not found"},
  };
  for (const auto& c : cases) {
    auto issues = three_issues();
    const auto before = issues;
    const auto status = update_issue_by_id(issues, c.id, c.patch);
    ASSERT_FALSE(status.ok()) << c.message;
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(issues, before) << c.message;
  }
}

// Shows which values are normalised on the way in and which are stored as given.
TEST(IssueUpdate, AcceptedReferencesAndTrimmedValues) {
  auto issues = three_issues();
  // Designated initialisers have to follow the order in which IssuePatch declares its fields.
  // Fields not named here are not part of the patch.
  const IssuePatch patch{
      .title = "  New title ",
      .links = std::vector<std::string>{"ISS-02", "web:ISS-07", "12"},
      .depends_on = std::vector<std::string>{"ISS-03"},
      .decision_refs = std::vector<std::string>{" DEC-07 "},
      .description = "\n**Concrete change:** a\n",
      .resolution = " done ",
      .target_file = " notes\\later ",
      .base_commit = "abc123",
  };
  ASSERT_TRUE(update_issue_by_id(issues, "ISS-01", patch).ok());
  const Issue& i = issues[0];
  EXPECT_EQ(i.title, "New title");
  // Three accepted forms of a link: a local id, an id with a project key, and a bare number.
  EXPECT_EQ(i.links, (std::vector<std::string>{"ISS-02", "web:ISS-07", "12"}));
  EXPECT_EQ(i.depends_on, std::vector<std::string>{"ISS-03"});
  // The spaces pass the check but are not removed, unlike those around the title, description and
  // resolution.
  EXPECT_EQ(i.decision_refs, std::vector<std::string>{" DEC-07 "});
  EXPECT_EQ(i.description, "**Concrete change:** a");
  EXPECT_EQ(i.resolution, "done");
  EXPECT_EQ(i.source_file, "notes/later.md");
  EXPECT_EQ(i.base_commit, "abc123");
  // ISS-02 also stays Active, because the patch sets no status.
  EXPECT_EQ(issues[1], three_issues()[1]) << "other issues untouched";
}

// At most one issue may be Active after such a patch, even if several were before it.
TEST(IssueUpdate, SettingActiveDemotesTheOtherActiveIssue) {
  auto issues = three_issues();
  issues[0].started_at.reset();
  // A second Active issue proves that all of them are demoted, not just the first one found.
  issues.push_back(issue("ISS-04", Status::Active));
  ASSERT_TRUE(update_issue_by_id(issues, "ISS-01", {.status = Status::Active}).ok());
  EXPECT_EQ(issues[0].status, Status::Active);
  EXPECT_TRUE(issues[0].started_at.has_value()) << "a start time is filled";
  EXPECT_EQ(issues[1].status, Status::Backlog);
  EXPECT_EQ(issues[3].status, Status::Backlog);
  EXPECT_EQ(issues[1].started_at, "2026-01-01T00:00:00Z") << "nothing else of a demoted issue changes";
  EXPECT_FALSE(issues[1].closed_at.has_value());

  // Another status leaves the Active issue alone.
  ASSERT_TRUE(update_issue_by_id(issues, "ISS-03", {.status = Status::Done}).ok());
  EXPECT_EQ(issues[0].status, Status::Active);
}

// These cases call apply_issue_patch on a single issue, so the demotion of others plays no part.
TEST(IssueUpdate, TimestampsFollowThePatchedStatus) {
  struct Case {
    const char* name;
    Issue start;
    IssuePatch patch;
    std::optional<std::string> started;  // "*" for any value
    // No value means the field must be empty afterwards, not that it goes unchecked.
    std::optional<std::string> closed;
  };
  Issue backlog_closed = issue("ISS-01");
  backlog_closed.closed_at = "2026-02-01T00:00:00Z";
  Issue unstarted = issue("ISS-01");
  // Closing an issue does not invent a start time: both closing rows expect none. The start time
  // is written once; on the Active issue the patched March value loses to the January one already
  // there. The first row shows that the status is brought in step even when the patch itself is
  // empty.
  const std::vector<Case> cases = {
      {"an empty patch drops a Backlog close time", backlog_closed, {}, std::nullopt, std::nullopt},
      {"Done fills the close time", issue("ISS-01"), {.status = Status::Done}, std::nullopt, "*"},
      {"Declined fills the close time", issue("ISS-01"), {.status = Status::Declined}, std::nullopt, "*"},
      {"a first start time is taken", unstarted, {.started_at = "2026-03-01T00:00:00Z"}, "2026-03-01T00:00:00Z",
       std::nullopt},
      {"a second start time is ignored", issue("ISS-01", Status::Active), {.started_at = "2026-03-01T00:00:00Z"},
       "2026-01-01T00:00:00Z", std::nullopt},
  };
  for (const auto& c : cases) {
    Issue i = c.start;
    apply_issue_patch(i, c.patch);
    // Comparing an empty optional with "*" gives false, so a case that expects no value goes to
    // the exact comparison below.
    if (c.started == "*") {
      EXPECT_TRUE(i.started_at.has_value()) << c.name;
    } else {
      EXPECT_EQ(i.started_at, c.started) << c.name;
    }
    if (c.closed == "*") {
      EXPECT_TRUE(i.closed_at.has_value()) << c.name;
    } else {
      EXPECT_EQ(i.closed_at, c.closed) << c.name;
    }
    EXPECT_EQ(i.recorded_at, "2026-01-01T00:00:00Z") << c.name;
  }
  // A recorded time of white space only counts as missing, and even an empty patch fills it.
  Issue blank = issue("ISS-01");
  blank.recorded_at = " ";
  apply_issue_patch(blank, {});
  EXPECT_NE(blank.recorded_at, " ") << "a blank recorded time is filled";
}

// The label and the facts are earned together. A patch can keep the label or lose it, but cannot
// add it, and a real change of description, files or decision refs takes away both label and
// facts.
TEST(IssueUpdate, RoutineLabelAndShapeFacts) {
  struct Case {
    const char* name;
    Issue start;
    IssuePatch patch;
    // Expected answer of patch_invalidates_shape, which can be false even when the label is
    // dropped, as in the protected risk row.
    bool invalidates;
    std::vector<std::string> labels;
    bool facts_kept;
  };
  Issue protected_risk = routine_issue();
  // Works only while the risk fact is the last pair that routine_issue builds.
  protected_risk.extra_fields.back().second = "protected";
  Issue plain = routine_issue();
  plain.labels = {"cleanup"};
  Issue label_only = routine_issue();
  label_only.extra_fields = {{"note", "kept"}};
  // With labels {"cleanup", "routine"}, a patch to {"a", "b"} gives {"a", "b", "routine"}: the
  // label is carried over and put last. Starting from {"cleanup"}, a patch to {"routine", "x"}
  // gives just {"x"}. The description is compared after trimming, so added white space is no
  // change, and listing the same files again is none either. An issue with the label but no facts
  // has nothing to invalidate and keeps its label even under a new description.
  const std::vector<Case> cases = {
      {"a label edit keeps routine last", routine_issue(), {.labels = std::vector<std::string>{"a", "b"}}, false,
       {"a", "b", "routine"}, true},
      {"a routine entry in the patch is moved last", routine_issue(),
       {.labels = std::vector<std::string>{"routine", "a"}}, false, {"a", "routine"}, true},
      {"a new description drops label and facts", routine_issue(),
       {.labels = std::vector<std::string>{"routine", "b"}, .description = "Rename two flags."}, true, {"b"}, false},
      {"a new description without a label edit", routine_issue(), {.description = "Other."}, true, {"cleanup"},
       false},
      {"the same description with white space", routine_issue(), {.description = "  Rename the flag.\n"}, false,
       {"cleanup", "routine"}, true},
      {"other files", routine_issue(), {.files = std::vector<std::string>{"src/b.cpp"}}, true, {"cleanup"}, false},
      {"the same files", routine_issue(), {.files = std::vector<std::string>{"src/a.cpp"}}, false,
       {"cleanup", "routine"}, true},
      {"files in another order", routine_issue(), {.files = std::vector<std::string>{"src/a.cpp", "src/b.cpp"}}, true,
       {"cleanup"}, false},
      {"other decision refs", routine_issue(), {.decision_refs = std::vector<std::string>{"DEC-02"}}, true,
       {"cleanup"}, false},
      {"a title edit", routine_issue(), {.title = "New"}, false, {"cleanup", "routine"}, true},
      {"never gained", plain, {.labels = std::vector<std::string>{"routine", "x"}}, false, {"x"}, true},
      {"not the routine shape: a label edit drops it", protected_risk, {.labels = std::vector<std::string>{"a"}},
       false, {"a"}, true},
      {"label without facts is never invalidated", label_only, {.description = "Other."}, false,
       {"cleanup", "routine"}, true},
  };
  for (const auto& c : cases) {
    // Asked of the unpatched issue, because the answer depends on how the patch differs from the
    // old values.
    EXPECT_EQ(patch_invalidates_shape(c.start, c.patch), c.invalidates) << c.name;
    Issue i = c.start;
    apply_issue_patch(i, c.patch);
    EXPECT_EQ(i.labels, c.labels) << c.name;
    if (c.facts_kept) {
      EXPECT_EQ(i.extra_fields, c.start.extra_fields) << c.name;
    } else {
      // Only the shape facts go; the unrelated pair stays.
      EXPECT_EQ(i.extra_fields, (std::vector<ExtraFieldPair>{{"note", "kept"}})) << c.name;
    }
  }
}

TEST(IssueUpdate, ShapeFactHelpers) {
  EXPECT_TRUE(issue_shape_is_routine(kRoutineShape));
  auto first_wins = kRoutineShape;
  first_wins.push_back({"olvet:shape:risk", "protected"});
  EXPECT_TRUE(issue_shape_is_routine(first_wins)) << "the first fact of a key decides";
  // Placed in front, "open" is now the first scope fact and hides the "closed" one behind it, so
  // the shape is no longer routine.
  first_wins.insert(first_wins.begin(), {"olvet:shape:scope", "open"});
  EXPECT_FALSE(issue_shape_is_routine(first_wins));
  EXPECT_FALSE(issue_shape_is_routine({kRoutineShape.begin(), kRoutineShape.end() - 1})) << "a fact missing";
  EXPECT_FALSE(issue_shape_is_routine({}));

  // Starts with six shape facts, scope and risk twice each, to show that clearing removes repeated
  // keys as well.
  std::vector<ExtraFieldPair> fields = first_wins;
  fields.push_back({"olvet:land:commit", "abc"});
  fields.push_back({"olvet:shape:other", "x"});
  clear_issue_shape_facts(fields);
  // The keys are matched by full name and not by the "olvet:shape:" prefix, so "olvet:shape:other"
  // is kept.
  EXPECT_EQ(fields, (std::vector<ExtraFieldPair>{{"olvet:land:commit", "abc"}, {"olvet:shape:other", "x"}}));
}

}  // namespace
