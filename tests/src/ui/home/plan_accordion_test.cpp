/*
 * Checks the roadmap's plan accordion and its filter popover, first the pure rules for numbers,
 * captions and visible rows, then both components drawn in a headless runtime. The component tests
 * fire events at nodes found by class and read the redrawn tree. Props live behind a shared
 * pointer: a test changes them in place, asks for a render and settles before it looks again.
 * Callbacks only record what they were given, so a new selection reaches a component when the test
 * puts it into the props.
 */
#include "src/ui/home/plan_accordion.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/model/display.hpp"
#include "src/ui/kit/headless.hpp"

namespace {

namespace pa = olvet::ui::home::plan_accordion;
namespace rm = olvet::ui::home::roadmap;
namespace ip = olvet::ui::home::issue_projection;
namespace mt = olvet::model::model_types;
using olvet::ui::Cx;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;

mt::Issue issue(std::string id, mt::Status status, std::optional<std::string> superseded_by = std::nullopt) {
  mt::Issue i;
  i.id = std::move(id);
  i.title = "Title of " + i.id;
  i.status = status;
  i.superseded_by = std::move(superseded_by);
  return i;
}

ip::IssueRows rows_of(const std::vector<mt::Issue>& issues) {
  return ip::IssueRows(ip::build_issue_rows(olvet::model::display::project_issues(issues, false), {}, {}, {}));
}

// Counts from 1 to n inclusive, so the entry at index k is numbered k + 1.
std::vector<std::string> numbered(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// The two percentages round differently: done goes to the nearest whole number, with halves up,
// while retired is cut down. So 2 of 3 is 67 as done but 66 as retired, and 1 of 8, which is 12.5,
// becomes 13.
TEST(PlanAccordionRules, PercentagesAndCountLabels) {
  struct Case {
    const char* name;
    std::uint64_t done, retired, total;
    std::uint32_t fill;
    std::uint64_t retired_width;
    // A live plan shows done out of total. A completed one leaves the total out, but only when
    // something was retired; without retired issues both labels are the same.
    const char* live_label;
    const char* completed_label;
  } cases[] = {
      {"10/20 with 2 retired", 10, 2, 20, 50, 10, "10/20 done \xc2\xb7 2 retired", "10 done \xc2\xb7 2 retired"},
      {"2 of 3 rounds up", 2, 0, 3, 67, 0, "2/3 done", "2/3 done"},
      {"1 of 3 rounds down", 1, 0, 3, 33, 0, "1/3 done", "1/3 done"},
      {"2 retired of 3 is cut down", 0, 2, 3, 0, 66, "0/3 done \xc2\xb7 2 retired", "0 done \xc2\xb7 2 retired"},
      {"no entries", 0, 0, 0, 0, 0, "0/0 done", "0/0 done"},
      {"a half rounds away from zero", 1, 0, 8, 13, 0, "1/8 done", "1/8 done"},
  };
  for (const Case& c : cases) {
    const rm::V3RoadmapPlanRow row{"p", "P", {}, c.done, c.retired, c.total};
    EXPECT_EQ(pa::done_percentage(c.done, c.total), c.fill) << c.name;
    EXPECT_EQ(pa::retired_percentage(c.retired, c.total), c.retired_width) << c.name;
    EXPECT_EQ(pa::count_label(row, false), c.live_label) << c.name;
    EXPECT_EQ(pa::count_label(row, true), c.completed_label) << c.name;
  }
  // The largest 64-bit count times 100 does not fit into 64 bits, so the result must be capped
  // rather than wrap round to a small number.
  EXPECT_EQ(pa::done_percentage(~std::uint64_t{0}, 1), 4294967295u);  // clamped to 32 bits
  // A total of zero is treated as one, which avoids the division by zero. The result is not capped
  // at 100.
  EXPECT_EQ(pa::retired_percentage(5, 0), 500u);                      // divided by 1
}

TEST(PlanAccordionRules, VisibleIssuesAreTheKnownOnesFirstEightUnlessAll) {
  std::vector<mt::Issue> issues;
  for (const std::string& id : numbered("ISS-", 12)) issues.push_back(issue(id, mt::Status::Backlog));
  const ip::IssueRows rows = rows_of(issues);
  std::vector<std::string> ids = numbered("ISS-", 12);
  // Placed among the first eight on purpose: if the list were cut before unknown ids are skipped,
  // only seven rows would be left.
  ids.insert(ids.begin() + 2, "GONE-1");  // unknown ids are skipped, not counted
  const auto listed = [&](bool show_all) {
    std::vector<std::string> out;
    // The rows are pointers into the index, which has to outlive the list.
    for (const ip::V3IssueRow* row : pa::visible_plan_issue_ids(ids, rows, show_all)) out.push_back(row->id);
    return out;
  };
  EXPECT_EQ(listed(false), numbered("ISS-", 8));
  EXPECT_EQ(listed(true), numbered("ISS-", 12));
  EXPECT_TRUE(pa::visible_plan_issue_ids({"GONE-1"}, rows, false).empty());
}

// The second argument matters for "declined", where it selects "Superseded". An unknown key is
// shown as it is, and only done and active have a glyph.
TEST(PlanAccordionRules, StatusCaptionsAndGlyphs) {
  EXPECT_EQ(pa::status_caption("done", false), "Done");
  EXPECT_EQ(pa::status_glyph("done"), "\xe2\x9c\x93");
  EXPECT_EQ(pa::status_caption("active", false), "Active");
  EXPECT_EQ(pa::status_glyph("active"), "\xe2\x97\x8b");
  EXPECT_EQ(pa::status_caption("backlog", false), "Backlog");
  EXPECT_EQ(pa::status_glyph("backlog"), "");
  EXPECT_EQ(pa::status_caption("declined", false), "Declined");
  EXPECT_EQ(pa::status_caption("declined", true), "Superseded");
  EXPECT_EQ(pa::status_glyph("declined"), "");
  EXPECT_EQ(pa::status_caption("odd", false), "odd");
}

// The search is trimmed and looked for anywhere in the value, ignoring letter case, and a blank
// search passes everything. Ignoring case does not expand letters: "ß" never matches "SS".
TEST(PlanAccordionRules, ThePickersSearch) {
  struct Case {
    const char* search;
    const char* value;
    bool passes;
  } cases[] = {
      {"", "ISS", true},        {"  ", "ISS", true},     {" is ", "ISS", true},  {"is", "DOC", false},
      {"ÄR", "bär", true},      {"ss", "ISS", true},     {"x", "", false},       {"Straße", "STRASSE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pa::option_matches(c.search, c.value), c.passes) << c.search << " in " << c.value;
}

// Mounts one accordion and logs its callbacks as "pick:" or "open:" plus the id, in the order they
// were called.
struct Mounted {
  // Shared with the render function, so a test can change the props after mounting.
  std::shared_ptr<pa::PlanAccordionProps> props = std::make_shared<pa::PlanAccordionProps>();
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<HeadlessRuntime> rt;

  explicit Mounted(pa::PlanAccordionProps p) {
    *props = std::move(p);
    // Replaces whatever callback the caller passed. The lambda holds its own share of the log
    // instead of a pointer to this object.
    props->on_pick = [calls = calls](std::string id) { calls->push_back("pick:" + id); };
    props->on_open = [calls = calls](std::string id) { calls->push_back("open:" + id); };
    // Made last because the first draw happens during construction and needs the callbacks in
    // place. The props are read through the pointer at each render, which is how later changes get
    // in.
    rt = std::make_unique<HeadlessRuntime>(
        [p = props](Cx& cx) { return cx.component("PlanAccordion", "", *p, &pa::PlanAccordion); });
  }
  // Lists the ids of the issue rows now drawn, from top to bottom; empty while the plan is closed.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const Node* n : rt->find_all_class("rmap-issue-id")) out.push_back(n->inner_text());
    return out;
  }
  // Finds the bar again on each call, as a render may have replaced the node from before.
  void click_bar() { rt->fire(*rt->find_class("rmap-up"), "click"); }
};

TEST(PlanAccordionComponent, ABarOpensAndClosesAndPicksOnlyALivePlan) {
  std::vector<mt::Issue> issues;
  for (const std::string& id : numbered("ISS-", 12)) issues.push_back(issue(id, mt::Status::Done));
  issues.push_back(issue("OLD-1", mt::Status::Declined, "ISS-1"));
  // OLD-1 is known to the rows but not part of the plan, so it must not be drawn or counted.
  std::vector<std::string> ids = numbered("ISS-", 12);
  // The same steps run for a live and a completed plan; they should differ only in look and in
  // whether the bar picks.
  for (bool completed : {false, true}) {
    Mounted m({rm::V3RoadmapPlanRow{"plan-1", "<b>Plan</b>", ids, 12, 0, 12}, rows_of(issues), completed, false, "", {}, {}});
    const Node* bar = m.rt->find_class("rmap-up");
    EXPECT_EQ(*bar->find_attr("class"), completed ? "rmap-up is-completed" : "rmap-up");
    EXPECT_EQ(*bar->find_attr("title"), "Expand plan issues");
    EXPECT_EQ(*bar->find_attr("aria-expanded"), "false");
    EXPECT_EQ(m.rt->find_class("rmap-up-caret")->inner_text(), completed ? "\xe2\x9c\x93" : "\xe2\x80\xba");
    EXPECT_EQ(*m.rt->find_class("rmap-bar-fill")->find_attr("style"), "width:100%;");
    // With nothing retired the segment is left out altogether, not drawn with zero width.
    EXPECT_EQ(m.rt->find_class("rmap-bar-retired"), nullptr);
    EXPECT_EQ(m.rt->find_class("rmap-issues"), nullptr);
    m.click_bar();
    // The whole attribute is compared: once open, even a completed plan no longer has
    // "is-completed".
    EXPECT_EQ(*m.rt->find_class("rmap-up")->find_attr("class"), "rmap-up is-expanded");
    EXPECT_EQ(m.rt->find_class("rmap-chevron")->inner_text(), "\xe2\x8c\x84");
    EXPECT_EQ(m.ids(), numbered("ISS-", 8));
    EXPECT_EQ(m.rt->find_class("rmap-view-all")->inner_text(), "View all 12 issues");
    m.rt->fire(*m.rt->find_class("rmap-view-all"), "click");
    EXPECT_EQ(m.ids().size(), 12u);
    EXPECT_EQ(m.rt->find_class("rmap-view-all")->inner_text(), "Show first 8 issues");
    m.click_bar();
    EXPECT_EQ(m.rt->find_class("rmap-issues"), nullptr);
    m.click_bar();
    EXPECT_EQ(m.ids().size(), 8u);  // closing forgot "View all"
    m.rt->fire(*m.rt->find_all_class("rmap-issue")[1], "click");
    // The three bar clicks (open, close, open) each pick the live plan, so closing picks as well.
    // A completed plan is never picked, but its issues can still be opened.
    const std::vector<std::string> live_calls = {"pick:plan-1", "pick:plan-1", "pick:plan-1", "open:ISS-2"};
    EXPECT_EQ(*m.calls, completed ? std::vector<std::string>{"open:ISS-2"} : live_calls);
  }
}

// A search that matches thousands must not draw them all on every key: the first eight
// matches, and "View all" for the rest.
TEST(PlanAccordionComponent, WhileFilteringItOpensByItselfListsEightOffersAllAndAClickClosesIt) {
  std::vector<mt::Issue> issues;
  for (const std::string& id : numbered("ISS-", 10)) issues.push_back(issue(id, mt::Status::Active));
  issues.push_back(issue("OLD-1", mt::Status::Declined, "ISS-1"));
  std::vector<std::string> ids = numbered("ISS-", 10);
  ids.push_back("OLD-1");
  // Filtering is on from the start with the key "iss"; the plan has ten active issues and one
  // superseded, eleven in total.
  Mounted m({rm::V3RoadmapPlanRow{"plan-1", "P", ids, 0, 1, 11}, rows_of(issues), false, true, "iss", {}, {}});
  // Eight rows are there before any click, so the filter alone opened the plan.
  EXPECT_EQ(m.ids(), numbered("ISS-", 8));
  EXPECT_EQ(m.rt->find_class("rmap-view-all")->inner_text(), "View all 11 issues");
  m.rt->fire(*m.rt->find_class("rmap-view-all"), "click");
  EXPECT_EQ(m.ids().size(), 11u);
  EXPECT_EQ(m.rt->find_class("rmap-view-all")->inner_text(), "Show first 8 issues");
  // 1 of 11 is 9.09 percent, cut down to 9.
  EXPECT_EQ(*m.rt->find_class("rmap-bar-retired")->find_attr("style"), "width:9%;");
  const auto statuses = m.rt->find_all_class("rmap-issue-status");
  // The caption and the glyph are one text here, while the superseded row below has a caption
  // only.
  EXPECT_EQ(statuses.front()->inner_text(), "Active\xe2\x97\x8b");
  EXPECT_EQ(statuses.back()->inner_text(), "Superseded");
  EXPECT_EQ(*m.rt->find_all_class("rmap-issue-title").back()->find_attr("class"), "rmap-issue-title retired");
  EXPECT_EQ(*m.rt->find_all_class("rmap-issue").back()->find_attr("title"), "Open OLD-1");
  // One click is enough to close, although the user never opened this plan.
  m.click_bar();
  EXPECT_EQ(m.rt->find_class("rmap-issues"), nullptr);
  EXPECT_EQ(*m.rt->find_class("rmap-up-wrap")->find_attr("class"), "rmap-up-wrap");

  // None of its ids known: the empty line and no button.
  Mounted none({rm::V3RoadmapPlanRow{"plan-2", "Q", {"GONE-1"}, 0, 0, 1}, rows_of(issues), false, true, "gone", {}, {}});
  EXPECT_EQ(none.rt->find_class("rmap-issues-empty")->inner_text(), "No local issues in this plan.");
  EXPECT_EQ(none.rt->find_class("rmap-view-all"), nullptr);
}

// The roadmap keeps one accordion per plan across its filter: a plan the user opened stays
// open through a search and after it is cleared; a close while filtering holds for that
// filter only, and so does "View all".
TEST(PlanAccordionComponent, WhatTheUserOpenedOutlivesEveryChangeOfTheFilter) {
  std::vector<mt::Issue> issues;
  for (const std::string& id : numbered("ISS-", 10)) issues.push_back(issue(id, mt::Status::Active));
  const std::vector<std::string> ids = numbered("ISS-", 10);
  Mounted m({rm::V3RoadmapPlanRow{"plan-1", "P", ids, 0, 0, 10}, rows_of(issues), false, false, "", {}, {}});
  // Props changed in place are not noticed by themselves, so each change asks for a render and
  // waits for it to finish.
  const auto filter = [&](bool filtering, std::string key) {
    m.props->filtering = filtering;
    m.props->filter_key = std::move(key);
    m.rt->runtime().request_render();
    m.rt->settle();
  };
  const auto open = [&] { return m.rt->find_class("rmap-issues") != nullptr; };
  m.click_bar();
  ASSERT_TRUE(open());
  // Given while there is no filter, so it belongs to the unfiltered state that is checked again
  // further down.
  m.rt->fire(*m.rt->find_class("rmap-view-all"), "click");
  EXPECT_EQ(m.ids().size(), 10u);
  filter(true, "f");
  EXPECT_TRUE(open());
  filter(true, "fi");
  EXPECT_TRUE(open());
  filter(false, "");
  EXPECT_TRUE(open()) << "clearing the search closed the plan the user opened";
  EXPECT_EQ(m.ids().size(), 10u) << "\"View all\" holds for the filter it was given under";

  // Closed while filtering: closed for this filter; the next one opens it again, and with
  // no filter it stays as the user left it, closed.
  filter(true, "x");
  m.click_bar();
  EXPECT_FALSE(open());
  // A new key forgets the close made under "x", and the filter opens the plan again.
  filter(true, "xy");
  EXPECT_TRUE(open());
  // The click under "x" also undid the opening from the start of the test, so nothing holds the
  // plan open once the filter is gone.
  filter(false, "");
  EXPECT_FALSE(open());
}

// "View all" on a long plan: the rows scroll in a box that holds only those near its
// offset, with the space of the others above and below, and a scroll draws the rows there.
TEST(PlanAccordionComponent, ALongListHoldsOnlyTheRowsNearItsScrollOffset) {
  // The fields are the first row, the row after the last, and the space above and below in pixels,
  // at 34 per row. At offset 0, rows 0 to 39 are held and the other 960 become space below.
  EXPECT_EQ(pa::windowed_rows(1000, 0), (pa::WindowedRows{0, 40, 0, 960 * 34}));
  // Offset 34 * 500 has row 500 at the top. The window runs from 24 rows before it to 40 after,
  // 476 up to but not including 540, which leaves 460 rows of space below.
  EXPECT_EQ(pa::windowed_rows(1000, 34 * 500), (pa::WindowedRows{476, 540, 476 * 34, 460 * 34}));
  // An offset past the end holds no rows, and both bounds stop at the count.
  EXPECT_EQ(pa::windowed_rows(1000, 34 * 5000), (pa::WindowedRows{1000, 1000, 1000 * 34, 0}));
  // A negative offset counts as 0, and a list shorter than the window is held whole without space.
  EXPECT_EQ(pa::windowed_rows(30, -5), (pa::WindowedRows{0, 30, 0, 0}));

  std::vector<mt::Issue> issues;
  for (const std::string& id : numbered("ISS-", 1000)) issues.push_back(issue(id, mt::Status::Active));
  Mounted m({rm::V3RoadmapPlanRow{"plan-1", "P", numbered("ISS-", 1000), 0, 0, 1000}, rows_of(issues), false, false, "",
             {}, {}});
  m.click_bar();
  m.rt->fire(*m.rt->find_class("rmap-view-all"), "click");
  EXPECT_EQ(m.ids().size(), 40u);
  EXPECT_EQ(m.ids().front(), "ISS-1");
  const auto spaces = m.rt->find_all_class("rmap-issues-space");
  ASSERT_EQ(spaces.size(), 2u);
  // 960 rows not held below, at 34 pixels each, make 32640.
  EXPECT_EQ(*spaces[1]->find_attr("style"), "height:32640px;");
  olvet::ui::Event scrolled;
  // The scroll event carries its offset as text.
  scrolled.value = std::to_string(34 * 500);
  EXPECT_EQ(m.rt->fire(*m.rt->find_class("rmap-issues-window"), "scroll", scrolled), 1u);
  EXPECT_EQ(m.ids().size(), 64u);
  // Row 476 counted from zero has the number 477, since the ids start at 1.
  EXPECT_EQ(m.ids().front(), "ISS-477");
  // The 476 rows above, at 34 pixels each, are 16184.
  EXPECT_EQ(*m.rt->find_all_class("rmap-issues-space")[0]->find_attr("style"), "height:16184px;");
  // The first eight again: a short list in the plan's own column.
  m.rt->fire(*m.rt->find_class("rmap-view-all"), "click");
  EXPECT_EQ(m.ids().size(), 8u);
  // The short list is drawn without the scroll box, so the offset plays no part in it.
  EXPECT_EQ(m.rt->find_class("rmap-issues-window"), nullptr);
}

TEST(FilterPopoverComponent, CaptionAllTheOptionsAndTheirSearch) {
  // Collects each choice; an empty optional stands for "All".
  auto chosen = std::make_shared<std::vector<std::optional<std::string>>>();
  auto props = std::make_shared<pa::FilterPopoverProps>(pa::FilterPopoverProps{
      "ID prefix", {{"ISS", 5}, {"DOC", 2}, {"misc", 1}}, std::nullopt,
      [chosen](std::optional<std::string> v) { chosen->push_back(std::move(v)); }});
  HeadlessRuntime rt([props](Cx& cx) { return cx.component("FilterPopover", "", *props, &pa::FilterPopover); });
  const auto options = [&] {
    std::vector<std::string> out;
    // Class and text are joined so that one comparison covers which options are listed, their
    // counts and which of them is on.
    for (const Node* n : rt.find_all_class("rmap-facet-option")) out.push_back(*n->find_attr("class") + " " + n->inner_text());
    return out;
  };
  EXPECT_EQ(rt.find_class("rmap-facet-button")->inner_text(), "ID prefix\xe2\x96\xbe");
  EXPECT_EQ(rt.find_class("rmap-facet-list"), nullptr);
  rt.fire(*rt.find_class("rmap-facet-button"), "click");
  EXPECT_EQ(*rt.find_class("rmap-facet")->find_attr("class"), "rmap-facet is-open");
  // The search field is the first child of the list, and its placeholder uses the caption in lower
  // case.
  EXPECT_EQ(*rt.find_class("rmap-facet-list")->children[0].find_attr("placeholder"), "Find id prefix\xe2\x80\xa6");
  EXPECT_EQ(options(), (std::vector<std::string>{"rmap-facet-option on All", "rmap-facet-option ISS5",
                                                 "rmap-facet-option DOC2", "rmap-facet-option misc1"}));
  olvet::ui::Event typed;
  // Trimmed to "is", which is found in "ISS" and inside "misc" but not in "DOC". "All" is listed
  // whatever the search says.
  typed.value = " is ";
  rt.fire(rt.find_class("rmap-facet-list")->children[0], "input", typed);
  EXPECT_EQ(options(), (std::vector<std::string>{"rmap-facet-option on All", "rmap-facet-option ISS5",
                                                 "rmap-facet-option misc1"}));
  rt.fire(*rt.find_text("misc"), "click");
  EXPECT_EQ(rt.find_class("rmap-facet-list"), nullptr);
  ASSERT_EQ(chosen->size(), 1u);
  EXPECT_EQ(chosen->back(), "misc");

  // A click only reports the choice. The caption and the highlighted option follow the selected
  // prop, which the owner has to set.
  props->selected = "misc";
  rt.runtime().request_render();
  rt.settle();
  EXPECT_EQ(*rt.find_class("rmap-facet-button")->find_attr("class"), "rmap-facet-button on");
  EXPECT_EQ(rt.find_class("rmap-facet-button")->inner_text(), "misc\xe2\x96\xbe");
  rt.fire(*rt.find_class("rmap-facet-button"), "click");
  // The search stayed; "All" is no longer on.
  EXPECT_EQ(options(), (std::vector<std::string>{"rmap-facet-option All", "rmap-facet-option ISS5",
                                                 "rmap-facet-option on misc1"}));
  rt.fire(*rt.find_text("All"), "click");
  EXPECT_EQ(chosen->back(), std::nullopt);
}

}  // namespace
