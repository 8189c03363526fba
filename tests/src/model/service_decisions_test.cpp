/*
 * Follows decisions from creation to search: building one from input, the length budgets of its
 * sections, patching, superseding and filtering. Building takes a workspace, whose stored
 * decisions bear on the next id, while the other operations work on plain vectors, single
 * decisions or the input itself. Refusals are matched by a part of their message, and for patches
 * the list must also come out unchanged.
 */
#include "src/model/service_decisions.hpp"

#include <gtest/gtest.h>

#include "base/src/temp_dir.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::service_decisions {
namespace {

using model_types::Decision;
using model_types::DecisionStatus;

// Decision text and date are the same for each id, so in the filter test only id, title, tags and
// note tell the entries apart.
Decision stored(std::string id, std::string title) {
  Decision d;
  d.id = std::move(id);
  d.title = std::move(title);
  d.decision = "Use one store ref";
  d.recorded_at = "2026-01-01T00:00:00Z";
  return d;
}

class Decisions : public ::testing::Test {
 protected:
  base_test::TempDir dir_;
  // The lambda reads dir_, so dir_ has to be declared before ws_: members are initialised in the
  // order of declaration. The workspace already holds DEC-01, which is why the first decision
  // built is DEC-02.
  workspace::Workspace ws_ = [this] {
    workspace::Workspace w;
    w.root = dir_.path;
    w.decisions = {stored("DEC-01", "First")};
    return w;
  }();
};

TEST_F(Decisions, BuildNormalisesAndNumbers) {
  NewDecisionInput in;
  in.title = "  Keep one ref  ";
  in.decision = "  We keep one ref.  ";
  in.problem = "   ";
  in.supporting_note = "  note  ";
  in.related_issues = {" ISS-01"};
  in.labels = {"store", "unknown-label", "git"};
  in.status = DecisionStatus::Accepted;
  auto d = build_decision(ws_, in);
  ASSERT_TRUE(d.ok()) << d.message();
  EXPECT_EQ(d->id, "DEC-02");
  EXPECT_EQ(d->title, "Keep one ref");
  EXPECT_EQ(d->decision, "We keep one ref.");
  // The problem was given as blanks and the other five were not given at all; both end as the same
  // placeholder.
  for (const std::string* s : {&d->problem, &d->scope, &d->rule, &d->consequences, &d->alternatives_rejected,
                               &d->operational_impact}) {
    EXPECT_EQ(*s, "None.");
  }
  EXPECT_EQ(d->supporting_note, "note");
  // Issue references are kept exactly as given, leading space included, while the title and the
  // sections are trimmed.
  EXPECT_EQ(d->related_issues, std::vector<std::string>{" ISS-01"});
  // An unknown label is dropped without an error, and the others keep their order.
  EXPECT_EQ(d->tags, (std::vector<std::string>{"store", "git"}));
  EXPECT_EQ(d->status, DecisionStatus::Accepted);
  EXPECT_FALSE(d->recorded_at.empty());
  EXPECT_FALSE(d->supersedes || d->superseded_by || d->closed_at);
  // An id is never handed out twice by this process, even unsaved.
  auto next = build_decision(ws_, in);
  ASSERT_TRUE(next.ok());
  // The input is the same as before, so equal content neither reuses DEC-02 nor is refused as a
  // duplicate.
  EXPECT_EQ(next->id, "DEC-03");
}

TEST_F(Decisions, BuildRefusals) {
  struct Case {
    NewDecisionInput input;
    std::string message_part;
  };
  NewDecisionInput six;
  six.title = "t";
  six.labels = {"store", "git", "ui", "plan", "scope", "people"};
  NewDecisionInput blank;
  blank.title = " \t ";
  NewDecisionInput long_rule;
  long_rule.title = "t";
  // One character over the limit is the smallest excess, so the message has to report exactly 1.
  long_rule.rule = std::string(601, 'r');
  for (const Case& c : std::vector<Case>{{six, "too many decision labels"},
                                         {blank, "Decision title must not be empty"},
                                         {long_rule, "ADR Rule field is 601 chars; limit is 600 (over by 1)."}}) {
    auto d = build_decision(ws_, c.input);
    ASSERT_FALSE(d.ok());
    EXPECT_NE(d.message().find(c.message_part), std::string::npos) << d.message();
  }
}

TEST(DecisionBudgets, CountsTrimmedCodePoints) {
  struct Case {
    std::string text;
    std::optional<std::size_t> over;
  };
  const std::string e_acute = "\xC3\xA9";
  std::string two_hundred_wide;
  // Each character takes two bytes, so this text is 400 bytes long and fits the limit of 200 only
  // if code points are counted.
  for (int i = 0; i < 200; ++i) two_hundred_wide += e_acute;
  // The second row is 204 characters as given and fits only because trimming comes before
  // counting. The last row has 200 wide characters plus two plain ones, 202 code points, so it is
  // over by 2.
  for (const Case& c : std::vector<Case>{{std::string(200, 'x'), std::nullopt},
                                         {"  " + std::string(200, 'x') + "\n ", std::nullopt},
                                         {two_hundred_wide, std::nullopt},
                                         {std::string(201, 'x'), 1},
                                         {two_hundred_wide + "yz", 2}}) {
    NewDecisionInput in;
    in.decision = c.text;
    const auto v = decision_budget_violations(in);
    if (!c.over) {
      EXPECT_TRUE(v.empty()) << c.text.size();
      continue;
    }
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].field, "decision");
    EXPECT_EQ(v[0].overage, c.over);
    EXPECT_EQ(v[0].limit, 200u);
    EXPECT_EQ(v[0].message, "ADR Decision field is " + std::to_string(200 + *c.over) +
                                " chars; limit is 200 (over by " + std::to_string(*c.over) +
                                "). Keep ADRs compact (DEC-12 / ADR-009); move longer prose to Supporting Note.");
  }
  NewDecisionInput all;
  all.decision = std::string(201, 'd');
  all.problem = std::string(601, 'p');
  all.operational_impact = std::string(700, 'o');
  all.supporting_note = std::string(5000, 'n');  // no budget
  const auto v = decision_budget_violations(all);
  // Each field over its limit gets its own violation, so the check does not stop at the first one.
  // The operational impact has 700 characters against a limit of 600, hence the overage of 100
  // below.
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].field, "decision");
  EXPECT_EQ(v[1].field, "problem");
  EXPECT_EQ(v[2].field, "operational_impact");
  EXPECT_EQ(v[2].overage, 100u);
  // A patch is measured only on the fields it carries, so an empty patch cannot break a budget.
  DecisionPatch only_scope;
  only_scope.scope = std::string(601, 's');
  EXPECT_EQ(decision_patch_budget_violations(only_scope).size(), 1u);
  EXPECT_TRUE(decision_patch_budget_violations(DecisionPatch{}).empty());
  EXPECT_EQ(normalize_required_section(" \n "), "None.");
  EXPECT_EQ(normalize_required_section(" a "), "a");
}

TEST(DecisionPatches, ChangeOnlyWhatIsPresent) {
  std::vector<Decision> list = {stored("DEC-01", "First"), stored("DEC-02", "Second")};
  const std::vector<Decision> before = list;

  DecisionPatch note;
  // 3000 characters pass because the note has no budget, and the two trailing spaces are trimmed
  // before storing.
  note.supporting_note = std::string(3000, 'n') + "  ";
  ASSERT_TRUE(patch_decision(list, "DEC-02", note).ok());
  // Whole decisions are compared, not just the note, to show that no other field of DEC-02 moved.
  Decision expected = before[1];
  expected.supporting_note = std::string(3000, 'n');
  EXPECT_EQ(list[1], expected);
  EXPECT_EQ(list[0], before[0]);

  struct Case {
    DecisionPatch patch;
    std::string id;
    std::string message_part;
  };
  DecisionPatch empty_title;
  empty_title.title = "  ";
  // A valid rule and label travel with the blank title, so a patch applied field by field would
  // leave traces when the title is refused.
  empty_title.rule = "new rule";
  empty_title.labels = {"store"};
  DecisionPatch over;
  over.title = "Fine";
  over.decision = std::string(201, 'x');
  DecisionPatch labels;
  labels.labels = {"a", "b", "c", "d", "e", "f"};
  for (const Case& c : std::vector<Case>{{empty_title, "DEC-01", "Decision title must not be empty"},
                                         {over, "DEC-01", "ADR Decision field is 201 chars"},
                                         {labels, "DEC-01", "too many decision labels"},
                                         {DecisionPatch{}, "DEC-09", "Decision DEC-09 not found"}}) {
    std::vector<Decision> copy = list;
    auto st = patch_decision(copy, c.id, c.patch);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.message().find(c.message_part), std::string::npos) << st.message();
    EXPECT_EQ(copy, list);  // nothing changed
  }

  DecisionPatch full;
  full.title = " Renamed ";
  // A blank scope is a value, not an absence: it overwrites the section with "None.", while the
  // decision field, absent from this patch, keeps its text.
  full.scope = "   ";
  full.related_files = std::vector<std::string>{"src/a.cpp"};
  full.labels = std::vector<std::string>{"ui", "not-a-label"};
  ASSERT_TRUE(patch_decision(list, "DEC-01", full).ok());
  EXPECT_EQ(list[0].title, "Renamed");
  EXPECT_EQ(list[0].scope, "None.");
  EXPECT_EQ(list[0].decision, "Use one store ref");
  EXPECT_EQ(list[0].related_files, std::vector<std::string>{"src/a.cpp"});
  EXPECT_EQ(list[0].tags, std::vector<std::string>{"ui"});
  EXPECT_EQ(list[0].status, before[0].status);
}

TEST(DecisionSupersession, MarksBothAndAddsTheNoteOnce) {
  std::vector<Decision> list = {stored("DEC-02", "Old"), stored("DEC-05", "New")};
  list[1].supporting_note = "Earlier note.";
  // The second round repeats the first in full and must change nothing more: each note gets its
  // paragraph once.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(supersede_decision(list, "DEC-02", "DEC-05").ok());
    // The reason is offered to both decisions and the id picks the wording: the old one says
    // "Superseded by", the new one "Supersedes". A decision with neither id is left alone, as
    // DEC-09 shows below.
    for (Decision& d : list) apply_supersede_reason(d, "DEC-02", "DEC-05", "  merged  ");
  }
  EXPECT_EQ(list[0].status, DecisionStatus::Superseded);
  EXPECT_EQ(list[0].superseded_by, "DEC-05");
  EXPECT_EQ(list[0].supporting_note, "**Supersession:** Superseded by DEC-05: merged");
  EXPECT_EQ(list[1].supersedes, "DEC-02");
  // Only the old decision changes status; superseding another does not make the new one accepted.
  EXPECT_EQ(list[1].status, DecisionStatus::Proposed);
  // An existing note is kept, and the paragraph follows it after a blank line with the reason
  // trimmed.
  EXPECT_EQ(list[1].supporting_note, "Earlier note.\n\n**Supersession:** Supersedes DEC-02: merged");

  Decision none_note = stored("DEC-07", "x");
  // After trimming, the placeholder counts as no note, so it is replaced instead of standing
  // before the new paragraph.
  none_note.supporting_note = " None. ";
  apply_supersede_reason(none_note, "DEC-07", "DEC-08", "r");
  EXPECT_EQ(none_note.supporting_note, "**Supersession:** Superseded by DEC-08: r");
  Decision other = stored("DEC-09", "x");
  apply_supersede_reason(other, "DEC-07", "DEC-08", "r");
  EXPECT_EQ(other.supporting_note, "");

  // Old and new are one entry here: it is marked superseded by itself, and supersedes stays unset.
  std::vector<Decision> self = {stored("DEC-03", "Self")};
  ASSERT_TRUE(supersede_decision(self, "DEC-03", "DEC-03").ok());
  EXPECT_EQ(self[0].status, DecisionStatus::Superseded);
  EXPECT_EQ(self[0].superseded_by, "DEC-03");
  EXPECT_FALSE(self[0].supersedes);

  // Neither id exists, and the message names DEC-40, so the old id is looked up first.
  auto missing_old = supersede_decision(list, "DEC-40", "DEC-41");
  EXPECT_EQ(missing_old.message(), "Decision DEC-40 not found");
  auto missing_new = supersede_decision(list, "DEC-02", "DEC-41");
  EXPECT_EQ(missing_new.message(), "Decision DEC-41 not found");
}

TEST(DecisionFilter, LabelThenLowerCasedText) {
  std::vector<Decision> list = {stored("DEC-01", "Ref Layout"), stored("DEC-02", "Other"),
                                stored("DEC-03", "Third")};
  list[0].tags = {"store"};
  list[1].tags = {"durability", "git"};
  list[2].supporting_note = "Mentions GIT in the note";
  auto ids = [](const std::vector<Decision>& ds) {
    std::vector<std::string> out;
    for (const auto& d : ds) out.push_back(d.id);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(filter_decisions(list, std::nullopt, std::nullopt)), (V{"DEC-01", "DEC-02", "DEC-03"}));
  EXPECT_EQ(ids(filter_decisions(list, std::string("store"), std::nullopt)), V{"DEC-01"});
  // Labels compare with case, unlike text: "Store" finds nothing although DEC-01 carries "store".
  EXPECT_EQ(ids(filter_decisions(list, std::string("Store"), std::nullopt)), V{});
  EXPECT_EQ(ids(filter_decisions(list, std::nullopt, std::string("git"))), (V{"DEC-02", "DEC-03"}));  // DEC-02 by its tags alone
  // Both conditions must hold: DEC-03 has the text in its note but lacks the tag.
  EXPECT_EQ(ids(filter_decisions(list, std::string("git"), std::string("git"))), V{"DEC-02"});
  // The title is stored as "Ref Layout" and still matches the lower-case query. The id is searched
  // too, as the next line shows.
  EXPECT_EQ(ids(filter_decisions(list, std::nullopt, std::string("ref layout"))), V{"DEC-01"});
  EXPECT_EQ(ids(filter_decisions(list, std::nullopt, std::string("dec-03"))), V{"DEC-03"});
}

}  // namespace
}  // namespace olvet::model::service_decisions
