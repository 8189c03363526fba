/*
 * Pins down how decision records turn into list rows, which labels the list then offers, and which
 * rows a filter keeps. Records come from one helper whose fixed problem and decision texts recur
 * in each of them, so a search can match words that no title shows. Rows are built first and then
 * handed to the label and filter functions. The filter returns pointers to rows, so the row vector
 * has to stay alive and unmoved while a result is read.
 */
#include "src/ui/home/adr.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace adr = olvet::ui::home::adr;
namespace mt = olvet::model::model_types;

// The related issue and file hold words found in no other field, so a search that hit them could
// have got there by no other way. The default time has a clock part, which lets the row tests see
// it cut down to the date.
mt::Decision decision(std::string id, std::string title, mt::DecisionStatus status = mt::DecisionStatus::Accepted,
                      std::vector<std::string> tags = {}, std::string recorded_at = "2024-05-01T10:00:00Z") {
  mt::Decision d;
  d.id = std::move(id);
  d.title = std::move(title);
  d.status = status;
  d.tags = std::move(tags);
  d.recorded_at = std::move(recorded_at);
  d.decision = "Use one store";
  d.problem = "Two stores drift";
  d.related_issues = {"ISS-77"};
  d.related_files = {"src/only_here.cpp"};
  return d;
}

TEST(AdrRows, TitlesDatesAndStatus) {
  // A prefix is cut when the title starts with upper-case ADR plus a number and the first colon is
  // followed by a blank; the rest is then trimmed. Without such a prefix the title stays exactly
  // as stored, trailing blank included. Just one prefix goes: "ADR-1: first: second" keeps its
  // second colon.
  struct Case {
    std::string title;
    std::string shown;
  } cases[] = {
      {"ADR-12: Keep one store ", "Keep one store"},
      {"ADR 3:   Spaces ", "Spaces"},
      {"ADR: short head", "ADR: short head"},
      {"adr-1: lower case", "adr-1: lower case"},
      {"No separator here ", "No separator here "},
      {"ADR-1:no blank", "ADR-1:no blank"},
      {"ADR-1: first: second", "first: second"},
      {"Plain: ADR-1: later", "Plain: ADR-1: later"},
  };
  for (const Case& c : cases) EXPECT_EQ(adr::build_adr_rows({decision("DEC-1", c.title)})[0].title, c.shown) << c.title;

  // A date without a clock part passes through whole, and an empty time gives an empty date
  // instead of failing. The label is the upper-case form of the status, the key the lower-case
  // form that the filter compares with.
  const auto rows = adr::build_adr_rows({decision("DEC-1", "t", mt::DecisionStatus::Proposed, {}, "2024-05-01"),
                                         decision("DEC-2", "t", mt::DecisionStatus::Superseded, {}, "")});
  EXPECT_EQ(rows[0].recorded_date, "2024-05-01");
  EXPECT_EQ(rows[0].status_label, "PROPOSED");
  EXPECT_EQ(rows[0].status_key, "proposed");
  EXPECT_EQ(rows[1].recorded_date, "");
  EXPECT_EQ(rows[1].status_key, "superseded");

  // The inspector record is made from the row, so it carries the cleaned title and the short date,
  // not the stored texts.
  const auto record = adr::build_adr_rows({decision("DEC-9", "ADR-9: Named")})[0].target();
  EXPECT_EQ(record.id, "DEC-9");
  EXPECT_EQ(record.title, "Named");
  EXPECT_EQ(record.status_label, "ACCEPTED");
  EXPECT_EQ(record.recorded_date, "2024-05-01");
  EXPECT_FALSE(record.ownership);
  EXPECT_FALSE(record.owner_initials);
  const auto& body = std::get<olvet::ui::home::inspector::V3InspectorBody::Decision>(record.body.value);
  EXPECT_EQ(body.decision, "Use one store");
  EXPECT_EQ(body.related_files, (std::vector<std::string>{"src/only_here.cpp"}));
}

TEST(AdrRows, LabelOptionsFromAllRows) {
  // Tags are trimmed before they are merged: " api " and "api" become one label, and the blank tag
  // vanishes. Merging and sorting go by exact case, so "Storage" and "storage" both stay and
  // upper-case labels come first.
  const auto rows = adr::build_adr_rows({decision("DEC-1", "a", mt::DecisionStatus::Superseded, {" api ", "Storage", "  "}),
                                         decision("DEC-2", "b", mt::DecisionStatus::Accepted, {"storage", "api", "Zeta"})});
  EXPECT_EQ(adr::adr_label_options(rows), (std::vector<std::string>{"Storage", "Zeta", "api", "storage"}));
  EXPECT_TRUE(adr::adr_label_options({}).empty());
}

std::vector<std::string> ids(const std::vector<const adr::V3AdrRow*>& rows) {
  std::vector<std::string> out;
  for (const auto* r : rows) out.push_back(r->id);
  return out;
}

TEST(AdrRows, FilterByStatusLabelAndSearch) {
  // This record comes last in the input although its id is DEC-3. Results that list it after DEC-4
  // therefore show that the filter keeps input order and does not sort by id.
  auto tagged = decision("DEC-3", "Caching layer", mt::DecisionStatus::Accepted, {"Perf", "storage-engine"});
  tagged.scope = "Édition";
  const auto rows = adr::build_adr_rows({decision("DEC-1", "ADR-1: Keep one store", mt::DecisionStatus::Accepted, {"api"}),
                                         decision("DEC-2", "Old way", mt::DecisionStatus::Superseded, {"API "}),
                                         decision("DEC-4", "Idea", mt::DecisionStatus::Proposed, {}), tagged});
  using Ids = std::vector<std::string>;
  // The three conditions must hold together. Status is compared by exact key, with "all" switching
  // it off; a blank label or query counts as not given. Labels match whole tags and ignore ASCII
  // case, while the query may match any part of the joined row text.
  struct Case {
    std::string status;
    std::optional<std::string> label;
    std::string query;
    Ids ids;
  } cases[] = {
      {"accepted", std::nullopt, "", {"DEC-1", "DEC-3"}},
      {"superseded", std::nullopt, "", {"DEC-2"}},
      {"all", std::nullopt, "", {"DEC-1", "DEC-2", "DEC-4", "DEC-3"}},
      {"proposed", std::nullopt, "", {"DEC-4"}},
      {"Accepted", std::nullopt, "", {}},
      {"all", "API", "", {"DEC-1"}},  // a stored tag with a blank does not equal the trimmed label
      {"all", " api ", "", {"DEC-1"}},
      {"all", "  ", "", {"DEC-1", "DEC-2", "DEC-4", "DEC-3"}},
      {"all", std::nullopt, "   ", {"DEC-1", "DEC-2", "DEC-4", "DEC-3"}},
      {"all", std::nullopt, "KEEP ONE", {"DEC-1"}},
      {"all", std::nullopt, "use ONE store", {"DEC-1", "DEC-2", "DEC-4", "DEC-3"}},
      {"all", std::nullopt, "store accepted", {"DEC-1"}},  // the end of the title and the status, joined
      {"all", std::nullopt, "dec-2 old", {"DEC-2"}},
      {"all", std::nullopt, "engine", {"DEC-3"}},       // a part of a tag
      {"all", std::nullopt, "iss-77", {}},              // related issues are not searched
      {"all", std::nullopt, "only_here", {}},           // nor related files
      {"all", std::nullopt, "Édition", {"DEC-3"}},
      {"all", std::nullopt, "édition", {}},             // outside ASCII, exact case only
      {"all", std::nullopt, "2024-05-01", {"DEC-1", "DEC-2", "DEC-4", "DEC-3"}},
      {"all", std::nullopt, "adr-1", {}},               // the cleaned prefix is gone
      {"accepted", "perf", "caching", {"DEC-3"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(adr::filter_adr_rows(rows, c.status, c.label, c.query)), c.ids)
        << c.status << " / " << c.label.value_or("-") << " / " << c.query;
  }
}

}  // namespace
