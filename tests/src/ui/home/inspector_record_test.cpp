/*
 * Runs the inspector's free functions and record types on small in-memory inputs, mostly as tables
 * of cases. The text functions split marked text into fields and cut a time down to its date. The
 * list functions drop an owner from the people, give lineage ids a status word, and find an opened
 * comment again after its list has changed. No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/home/inspector.hpp"

namespace {

namespace insp = olvet::ui::home::inspector;
using insp::SplitField;
using insp::V3PersonOption;

// Puts the colon inside the asterisks and adds no blank, so why(" a ") + why(" b") is "**Why:** a
// **Why:** b".
std::string why(const std::string& rest) { return "**Why:**" + rest; }

// A value runs from the end of its marker to the start of the next recognized one, or to the end
// of the text. A repeated marker does not end a value: it stays in it as plain text.
TEST(InspectorRecordSplit, Table) {
  struct Case {
    const char* name;
    std::string text;
    bool scope;  // the scope labels, else the resolution labels
    // Trimmed text before the first marker, which is the whole text when there is none.
    std::string leading;
    // Expected in the order of the text, not of the label set, so a reordered label list must not
    // change these rows.
    std::vector<SplitField> fields;
  } cases[] = {
      {"fields in the order of the text",
       "Intro\n**Main surface:** the form\n**Concrete change:** add a field",
       true,
       "Intro",
       {{"Main surface", "the form"}, {"Concrete change", "add a field"}}},
      {"no marker: the whole text trimmed", "  \u2003just prose\n\n ", true, "just prose", {}},
      {"empty text", "", true, "", {}},
      {"a repeated marker is taken at its first occurrence", why(" a ") + why(" b"), false, "",
       {{"Why", "a **Why:** b"}}},
      {"other letter case is not a marker", "**why:** a", false, "**why:** a", {}},
      {"a blank after the opening asterisks is not a marker", "** Why:** a", false, "** Why:** a", {}},
      {"the colon outside the asterisks is not a marker", "**Why**: a", false, "**Why**: a", {}},
      {"adjacent markers give an empty value", "**Why:****Review:** ok", false, "", {{"Why", ""}, {"Review", "ok"}}},
      // The second marker starts two bytes before the first one ends.
      {"a marker inside the closing asterisks of the one before", "**Concrete change:**Main surface:** x", true, "",
       {{"Concrete change", ""}, {"Main surface", "x"}}},
      {"values are trimmed of Unicode white space", "lead\u00a0**Why:**\u2003because\u3000\n", false, "lead",
       {{"Why", "because"}}},
      {"every resolution label", "**Handoff:** e **Review:** d **Verification:** c **Why:** b **What changed:** a",
       false, "",
       {{"Handoff", "e"}, {"Review", "d"}, {"Verification", "c"}, {"Why", "b"}, {"What changed", "a"}}},
  };
  for (const Case& c : cases) {
    const auto split = c.scope ? insp::split_fields(c.text, insp::kScopeLabels)
                               : insp::split_fields(c.text, insp::kResolutionLabels);
    EXPECT_EQ(split.leading, c.leading) << c.name;
    // In the overlapping case the first marker ends at byte 20 and the second starts at byte 18.
    // The value between them must come out empty instead of being cut with a negative length.
    EXPECT_EQ(split.fields, c.fields) << c.name;
  }
}

// The cut is purely textual: nothing is parsed, a text without a "T" comes back whole, and the
// blank in "a " is kept.
TEST(InspectorRecordDates, TextBeforeTheFirstT) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-05-01T09:30:00Z", "2024-05-01"}, {"2024-05-01", "2024-05-01"}, {"", ""},
      {"T09:30", ""},                         {"garbage", "garbage"},       {"a T b T c", "a "},
  };
  for (const auto& [time, date] : cases) EXPECT_EQ(insp::date_part(time), date) << time;
}

// Every entry with the owner's id goes, so both "b" entries vanish although their names differ.
// With no owner, or an unknown one, the list keeps its order and its duplicates.
TEST(InspectorRecordHandoff, EveryoneButTheOwner) {
  const std::vector<V3PersonOption> people = {{"a", "Ann"}, {"b", "Bo"}, {"c", "Cy"}, {"b", "Bo again"}};
  const std::vector<V3PersonOption> without_b = {{"a", "Ann"}, {"c", "Cy"}};
  EXPECT_EQ(insp::handoff_people(people, std::string("b")), without_b);
  EXPECT_EQ(insp::handoff_people(people, std::nullopt), people);
  EXPECT_EQ(insp::handoff_people(people, std::string("zed")), people);
  EXPECT_EQ(insp::handoff_people(people, std::string("B")), people);  // exact comparison
  EXPECT_TRUE(insp::handoff_people({}, std::string("a")).empty());
}

TEST(InspectorRecordLineage, LookupOrBacklogInOrder) {
  const std::map<std::string, std::string> statuses = {{"ISS-4", "done"}, {"ISS-5", "active"}};
  auto lookup = [&](const std::string& id) -> std::optional<std::string> {
    const auto found = statuses.find(id);
    // The explicit optional gives both branches a common type; nullopt beside a plain string would
    // not compile.
    return found == statuses.end() ? std::nullopt : std::optional(found->second);
  };
  const std::vector<insp::V3LineageChild> expected = {
      {"ISS-4", "done"}, {"ISS-9", "backlog"}, {"ISS-4", "done"}, {"ISS-5", "active"}};
  // One child comes back per id asked for, so "ISS-4" appears twice. "ISS-9" is unknown to the
  // lookup and falls back to "backlog".
  EXPECT_EQ(insp::lineage_children({"ISS-4", "ISS-9", "ISS-4", "ISS-5"}, lookup), expected);
  EXPECT_TRUE(insp::lineage_children({}, lookup).empty());
}

TEST(InspectorRecordEquality, BodiesOfDifferentCasesDiffer) {
  insp::V3Inspector a;
  a.body.value = insp::V3InspectorBody::Issue{};
  insp::V3Inspector b = a;
  EXPECT_EQ(a, b);
  b.body.value = insp::V3InspectorBody::Decision{};
  EXPECT_NE(a, b);
  // Puts the Issue case back into b, since std::get on the next line throws when the variant holds
  // another case.
  b = a;
  std::get<insp::V3InspectorBody::Issue>(b.body.value).comments.push_back({"ann", "2024-05-01", "hi"});
  EXPECT_NE(a, b);
}

}  // namespace

namespace {

TEST(InspectorRecordFollowComment, SamePositionMovedOrClosed) {
  using insp::V3Comment;
  const V3Comment a{"ann", "2024-05-01", "a"};
  const V3Comment b{"bo", "2024-05-02", "b"};
  const V3Comment c{"cy", "2024-05-03", "c"};
  // Differs from b in its text alone, which is enough to make it another comment.
  const V3Comment b2{"bo", "2024-05-02", "b edited"};
  struct Case {
    const char* name;
    std::vector<V3Comment> comments;
    // Empty when the opened comment cannot be told for certain: no equal one is left, or several
    // are and none of them is at the old position.
    std::optional<std::size_t> position;
  } cases[] = {
      {"unchanged", {a, b, c}, 1},
      {"a comment above was deleted", {b, c}, 0},
      {"a comment was added above", {c, a, b}, 2},
      {"the opened comment was edited elsewhere", {a, b2, c}, std::nullopt},
      {"the opened comment was deleted", {a, c}, std::nullopt},
      {"two equal comments elsewhere", {b, a, b}, std::nullopt},
      {"still equal at its position among equals", {a, b, b}, 1},
      {"an empty list", {}, std::nullopt},
  };
  // Each case asks for b, last seen at position 1. That position is tried first, so {a, b, b}
  // gives 1. In {b, a, b} it holds a, and the two equal comments at 0 and 2 leave no single
  // answer.
  for (const Case& c : cases) EXPECT_EQ(insp::follow_comment(c.comments, 1, b), c.position) << c.name;
}

}  // namespace
