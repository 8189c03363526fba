/*
 * Follows the issue form from a seed, through the values being edited, to a submission or the
 * message that refuses it. form_values fills the fields without cleaning them, toggle_decision
 * returns a changed selection, and submission checks the fields and normalizes some of them. The
 * submission tests start from complete(), which passes the checks, so a refusal comes from what
 * the case changed.
 */
#include "src/ui/home/issue_form.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace form = olvet::ui::home::issue_form;
using form::FormValues;
using form::V3FormSeed;

// Owner and labels stay empty because a submission needs neither. A new required field has to be
// filled here, or the accepted cases fail.
FormValues complete() {
  FormValues v;
  v.title = "A title";
  v.category = "ui";
  v.status = "active";
  v.decisions = {"DEC-1"};
  v.concrete_change = "change";
  v.main_surface = "surface";
  v.proof_of_done = "proof";
  v.out_of_scope = "scope";
  return v;
}

// Only the first failing check is reported: the title comes before everything else, and the scope
// fields before the decisions. A blank category is refused only when creating.
TEST(IssueFormChecks, FirstFailingCheckInOrder) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(FormValues&);
    bool create;
    const char* message;  // empty: accepted
  } cases[] = {
      {"everything wrong: the title first",
       [](FormValues& v) { v = FormValues{}; v.title = " \u2003\t"; }, true, "Title is required."},
      {"blank category in create mode", [](FormValues& v) { v.category = "  "; }, true,
       "Category (id prefix) is required."},
      {"blank category in edit mode passes", [](FormValues& v) { v.category = "  "; }, false, ""},
      {"one empty scope field", [](FormValues& v) { v.proof_of_done = "\n\u00a0"; }, false,
       "All four scope-contract fields are required."},
      {"the scope check before the decisions",
       [](FormValues& v) { v.out_of_scope.clear(); v.decisions.clear(); }, false,
       "All four scope-contract fields are required."},
      {"no decision", [](FormValues& v) { v.decisions.clear(); }, true, "Link at least one governing decision."},
      {"complete", [](FormValues&) {}, true, ""},
  };
  for (const Case& c : cases) {
    FormValues v = complete();
    c.change(v);
    // The presence of an id is what makes a submission an edit; without one it is a create.
    const auto id = c.create ? std::nullopt : std::optional<std::string>("UI-1");
    const auto result = form::submission(v, id);
    if (*c.message == '\0') {
      EXPECT_TRUE(result.ok()) << c.name << ": " << result.message();
    } else {
      // Stops the test here, so the message is read only from a refused submission.
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.message(), c.message) << c.name;
    }
  }
}

// Title, category, labels and scope values are trimmed at their ends, while status and owner pass
// through with their blanks.
TEST(IssueFormChecks, WhatASubmissionCarries) {
  FormValues v = complete();
  v.title = "  Trimmed title\u3000";
  v.category = " ui ";
  v.status = " declined ";  // neither trimmed nor checked
  v.owner = " ann ";        // sent as held
  v.labels = " ux , ,fix,,ux, Important ";
  v.decisions = {"DEC-2", "DEC-1"};
  v.concrete_change = "  add a field\n";
  v.main_surface = "the form";
  v.proof_of_done = "a\ntest";
  v.out_of_scope = "\tthe rest ";
  const auto edit = form::submission(v, std::string("UI-7"));
  ASSERT_TRUE(edit.ok()) << edit.message();
  // The four scope fields become one text with a bold marker per line. Trimming leaves the inside
  // of a value alone, so the line break in "a\ntest" survives. Repeated labels are kept.
  const form::V3FormSubmit expected{
      "UI-7",
      "Trimmed title",
      "ui",
      " declined ",
      " ann ",
      {"ux", "fix", "ux", "Important"},
      {"DEC-2", "DEC-1"},
      "**Concrete change:** add a field\n**Main surface:** the form\n**Proof of done:** a\ntest\n**Out of scope:** the "
      "rest"};
  EXPECT_EQ(*edit, expected);

  v.owner = " \t";
  const auto create = form::submission(v, std::nullopt);
  ASSERT_TRUE(create.ok());
  EXPECT_EQ(create->id, std::nullopt);
  EXPECT_EQ(create->owner, std::nullopt);  // a blank owner is unassigned
}

// Each piece between commas is trimmed and empty pieces are dropped, with no merging of duplicates
// or letter case: " a ,b,, a ,B" gives a, b, a, B.
TEST(IssueFormLabels, SplitAtCommas) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {}},
      {" , ,, ", {}},
      {"a", {"a"}},
      {" a ,b,, a ,B", {"a", "b", "a", "B"}},
      {"\u00a0x\u2003,", {"x"}},
      {"one two, three", {"one two", "three"}},
  };
  for (const auto& [text, labels] : cases) {
    // A fresh complete form for each case keeps the labels the only thing that varies.
    FormValues v = complete();
    v.labels = text;
    const auto submit = form::submission(v, std::nullopt);
    ASSERT_TRUE(submit.ok());
    EXPECT_EQ(submit->labels, labels) << text;
  }
}

// An id not yet selected is appended and a selected one is removed. The result is a new list, so
// the caller has to assign it back.
TEST(IssueFormDecisions, ToggleKeepsSelectionOrder) {
  std::vector<std::string> d;
  for (const char* id : {"A", "B", "C"}) d = form::toggle_decision(d, id);
  EXPECT_EQ(d, (std::vector<std::string>{"A", "B", "C"}));
  d = form::toggle_decision({"A", "B"}, "A");
  EXPECT_EQ(d, std::vector<std::string>{"B"});
  d = form::toggle_decision({"A", "B", "A"}, "A");  // only the first goes
  EXPECT_EQ(d, (std::vector<std::string>{"B", "A"}));
  d = form::toggle_decision({"A"}, "a");  // exact comparison
  EXPECT_EQ(d, (std::vector<std::string>{"A", "a"}));
  EXPECT_TRUE(form::toggle_decision({"A"}, "A").empty());
}

TEST(IssueFormSeed, ValuesFromTheSeed) {
  V3FormSeed seed;
  seed.id = "UI-1";
  seed.title = " t ";
  seed.category = "ui";
  seed.owner = "ghost";
  seed.labels = "a, b";
  seed.decisions = {"DEC-9"};
  seed.concrete_change = "c";
  seed.main_surface = "m";
  seed.proof_of_done = "p";
  seed.out_of_scope = "o";
  const FormValues v = form::form_values(seed);
  // The seed has no status yet, so "active" is filled in. The title keeps its blanks, because
  // trimming waits for the submission.
  EXPECT_EQ(v, (FormValues{" t ", "ui", "active", "ghost", "a, b", {"DEC-9"}, "c", "m", "p", "o"}));
  seed.status = "declined";
  // An absent owner becomes empty text in the form; on the way back, submission turns a blank
  // owner into an absent one.
  seed.owner.reset();
  EXPECT_EQ(form::form_values(seed).status, "declined");
  EXPECT_EQ(form::form_values(seed).owner, "");
}

}  // namespace
