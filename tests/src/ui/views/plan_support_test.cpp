// The plan picker's items and their filter, and the picker item's markup.

#include "src/ui/views/plan_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ui/kit/serialize.hpp"

namespace {

namespace ps = olvet::ui::views::plan::plan_support;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

Issue issue(std::string id, std::string title, Status status = Status::Backlog) {
  Issue i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.status = status;
  return i;
}

// Reduces the filter's result to ids in the order given, so that the cases can be written as short
// lists.
std::vector<std::string> ids(const std::vector<const ps::PickerItem*>& items) {
  std::vector<std::string> out;
  for (const ps::PickerItem* i : items) out.push_back(i->issue_id);
  return out;
}

TEST(PlanPicker, OffersEveryIssueButDoneOnesAsLocalItems) {
  // Only Done drops an issue here; Declined stays on offer. The rest keep their input order, so
  // ISS-3 moves up to index 1.
  const std::vector<Issue> issues = {issue("ISS-1", "a", Status::Active), issue("ISS-2", "b", Status::Done),
                                     issue("ISS-3", "c", Status::Declined), issue("ISS-4", "d")};
  const auto items = ps::build_all_issues(issues);
  ASSERT_EQ(items.size(), 3U);
  EXPECT_EQ(items[0], (ps::PickerItem{"local", "Local", "ISS-1", "a"}));
  EXPECT_EQ(items[1].issue_id, "ISS-3");
  EXPECT_EQ(items[2].issue_id, "ISS-4");
}

TEST(PlanPicker, FiltersByAsciiLowerCaseSubstringUpToForty) {
  const std::vector<Issue> issues = {issue("ISS-1", "Fix the Parser"), issue("ISS-2", "PARSER speed"),
                                     issue("ISS-3", "Caf\xc3\xa9 menu"), issue("ISS-4", "CAF\xc3\x89 MENU"),
                                     issue("ENG-5", "Other parser")};
  // This list must outlive every filter result, which holds pointers into it.
  const auto items = ps::build_all_issues(issues);
  struct Case {
    const char* name;
    std::string search;
    std::vector<std::string> ids;
  };
  // The search is looked for in id, title, project key and label, so "loc" finds every item
  // through its project alone. "parser " keeps its blank and so misses the titles that end with
  // the word. Folding covers ASCII letters only: the accented letters are two bytes each that stay
  // as they are, and the two forms never match each other.
  const Case cases[] = {
      {"empty lists all", "", {"ISS-1", "ISS-2", "ISS-3", "ISS-4", "ENG-5"}},
      {"capitals match small letters", "PARSER", {"ISS-1", "ISS-2", "ENG-5"}},
      {"small letters match capitals", "parser speed", {"ISS-2"}},
      {"a trailing blank is kept", "parser ", {"ISS-2"}},
      {"part of local matches every item", "loc", {"ISS-1", "ISS-2", "ISS-3", "ISS-4", "ENG-5"}},
      {"the label matches too", "LOCAL", {"ISS-1", "ISS-2", "ISS-3", "ISS-4", "ENG-5"}},
      {"the id", "eng-", {"ENG-5"}},
      {"a small e with an accent matches only itself", "caf\xc3\xa9", {"ISS-3"}},
      {"a capital E with an accent matches only itself", "CAF\xc3\x89", {"ISS-4"}},
      {"nothing", "zzz", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(ps::filtered_picker_items(items, c.search)), c.ids) << c.name;

  // 45 matches against a limit of 40: the first forty are kept in order, so the last one is
  // ISS-40.
  std::vector<Issue> many;
  for (int i = 1; i <= 45; ++i) many.push_back(issue("ISS-" + std::to_string(i), "t"));
  const auto all = ps::build_all_issues(many);
  const auto first = ps::filtered_picker_items(all, "");
  ASSERT_EQ(first.size(), 40U);
  EXPECT_EQ(first.front(), &all.front());  // references, not copies
  EXPECT_EQ(first.back()->issue_id, "ISS-40");
}

TEST(PlanPicker, AnItemShowsItsKeyOnlyForAnotherProjectAndEscapesItsTexts) {
  olvet::ui::HandlerTable table;
  // The inner text joins label, id and title without separators and shows the title raw; only the
  // serialized form has to be escaped.
  olvet::ui::Node local = ps::picker_item_node({"local", "Local", "ISS-1", "<img src=x onerror=alert(1)>"}, {});
  EXPECT_EQ(olvet::ui::serialize(local, table).find("<img"), std::string::npos);
  EXPECT_EQ(local.inner_text(), "LocalISS-1<img src=x onerror=alert(1)>");
  // Here the key "docs" appears between label and id, whereas the local item above shows its label
  // only.
  const olvet::ui::Node other = ps::picker_item_node({"docs", "Docs", "ISS-2", "t"}, {});
  EXPECT_EQ(other.inner_text(), "DocsdocsISS-2t");
  EXPECT_TRUE(other.has_class("Plan-picker-item"));
}

}  // namespace
