// The "Plans & Issues" page in a real window with the dashboard's stylesheet: the empty
// project, a search that opens the completed section by itself, the filter dialog's
// count and "Clear all", the tier "None", real typing that keeps the search box's focus
// and caret while the accordions start afresh, and which bars pick a plan.

#include "src/ui/home/roadmap_view.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/model/display.hpp"
#include "src/ui/app/stylesheet.hpp"
#include "tests/src/ui/home/window/page_facts.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace {

using namespace std::chrono_literals;
namespace rv = olvet::ui::home::roadmap_view;
namespace rm = olvet::ui::home::roadmap;
namespace ip = olvet::ui::home::issue_projection;
namespace mt = olvet::model::model_types;
using home_window_test::attrs;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::property;
using home_window_test::texts;
using home_window_test::wait_for;

// Fields not passed stay at their defaults. The labels carry the tier as well: urgent, mid and
// later count as tiers, so the label facet offers only ui and docs.
mt::Issue issue(std::string id, mt::Status status, std::vector<std::string> labels, std::string title) {
  mt::Issue i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.status = status;
  i.labels = std::move(labels);
  return i;
}

// Twelve issues in the live plan "Rail polish" (two done, one active), two done ones in
// the completed plan "Docs".
std::vector<mt::Issue> fixture_issues() {
  // The tests depend on these exact titles, labels and states: a changed label shifts the facet
  // counts, and a changed title may alter what a search finds.
  std::vector<mt::Issue> out = {
      issue("ISS-1", mt::Status::Done, {"urgent", "ui"}, "Wheel steps"),
      issue("ISS-2", mt::Status::Done, {"ui"}, "Status chip"),
      issue("ISS-3", mt::Status::Active, {"mid"}, "Plan menu"),
  };
  // Nine issues without labels bring the plan to twelve, past the eight a plan lists at first, and
  // give the tier "None" something to find.
  for (int i = 4; i <= 12; ++i) {
    out.push_back(issue("ISS-" + std::to_string(i), mt::Status::Backlog, {}, "Rail step " + std::to_string(i)));
  }
  out.push_back(issue("DOC-1", mt::Status::Done, {"docs"}, "Readme pass"));
  out.push_back(issue("DOC-2", mt::Status::Done, {"later"}, "Guide"));
  return out;
}

// Mounts the view with its pick and open callbacks recorded in calls. Members are destroyed in
// reverse order, so the window goes before the recorder and the props.
struct Page {
  std::shared_ptr<rv::RoadmapViewProps> props = std::make_shared<rv::RoadmapViewProps>();
  ui_host_test::Recorder calls;
  std::unique_ptr<ui_host_test::MountedWindow> window;

  Page(const std::vector<mt::Issue>& issues, rm::V3RoadmapData data) {
    props->data = std::move(data);
    // The plans hold only issue ids, while the titles, states and labels come from these rows, so
    // an id must be the same in both fixtures.
    props->rows = ip::IssueRows(ip::build_issue_rows(olvet::model::display::project_issues(issues, false), {}, {}, {}));
    props->on_pick = calls.with_text("pick");
    props->on_open = calls.with_text("open");
    // The render function holds its own share of the props and reads them at each render.
    window = ui_host_test::open_mounted_styled(
        [p = props](olvet::ui::Cx& cx) { return cx.component("RoadmapView", "", *p, &rv::RoadmapView); },
        std::string(olvet::ui::app::kStylesheet), 1100, 760);
  }
};

// The counts are written by hand and not derived from fixture_issues, so change both together: 2
// of 12 stands for ISS-1 and ISS-2 being done.
rm::V3RoadmapData fixture_data() {
  rm::V3RoadmapData data;
  std::vector<std::string> rail;
  for (int i = 1; i <= 12; ++i) rail.push_back("ISS-" + std::to_string(i));
  data.live = {{"plan-rail", "Rail polish", rail, 2, 0, 12}};
  data.completed = {{"plan-docs", "Docs", {"DOC-1", "DOC-2"}, 2, 0, 2}};
  return data;
}

TEST(RoadmapWindowTest, AProjectWithoutPlans) {
  Page page({}, {});
  // The assertion ends the test on a null window, which the next line would otherwise dereference.
  ASSERT_TRUE(page.window);
  auto& w = *page.window;
  EXPECT_EQ(texts(w, ".rmap-empty"), "No live plans match.");
  EXPECT_EQ(texts(w, ".rmap-completed-count"), "0");
  w.click(".rmap-completed-toggle");
  // The completed section's message is in the page only while that section is open, so the same
  // selector gives one text before the click and two after it.
  EXPECT_EQ(texts(w, ".rmap-empty"), "No live plans match. | No completed plans match.");
  w.snapshot("empty");
}

TEST(RoadmapWindowTest, ASearchOpensTheCompletedSectionAndBlanksAreNoSearch) {
  Page page(fixture_issues(), fixture_data());
  ASSERT_TRUE(page.window);
  auto& w = *page.window;
  EXPECT_EQ(classes(w, ".rmap-completed-toggle"), "rmap-completed-toggle");
  EXPECT_EQ(count(w, ".rmap-completed .rmap-up-wrap"), 0);

  // Case is ignored: "readme" finds "Readme pass", so Docs opens narrowed to DOC-1 while the live
  // plan drops out.
  w.input(".rmap-search", "readme");
  EXPECT_EQ(texts(w, ".rmap-completed-toggle .rmap-chevron"), "\xe2\x8c\x84");
  EXPECT_EQ(classes(w, ".rmap-completed-toggle"), "rmap-completed-toggle is-open");
  EXPECT_EQ(attrs(w, ".rmap-completed-toggle", "aria-expanded"), "true");
  EXPECT_EQ(texts(w, ".rmap-completed .rmap-up-name"), "Docs");
  EXPECT_EQ(texts(w, ".rmap-issue-id"), "DOC-1");
  EXPECT_EQ(texts(w, ".rmap-empty"), "No live plans match.");
  w.snapshot("completed-by-search");

  // The section was opened by the search and not by a click, so it closes again once the search is
  // gone.
  w.input(".rmap-search", "");
  EXPECT_EQ(classes(w, ".rmap-completed-toggle"), "rmap-completed-toggle");
  EXPECT_EQ(attrs(w, ".rmap-completed-toggle", "aria-expanded"), "false");
  EXPECT_EQ(count(w, ".rmap-completed .rmap-up-wrap"), 0);

  w.input(".rmap-search", "   ");
  EXPECT_EQ(classes(w, ".rmap-completed-toggle"), "rmap-completed-toggle");
  EXPECT_EQ(texts(w, ".rmap-up-name"), "Rail polish");
  EXPECT_EQ(count(w, ".rmap-issue"), 0);  // no plan narrowed, none open by itself
  w.click(".rmap-filter-button");
  EXPECT_EQ(property(w, ".rmap-clear", "disabled"), "true");
  EXPECT_EQ(count(w, ".rmap-filter-count"), 0);
}

TEST(RoadmapWindowTest, TheFilterCountClearAllAndTheTierNone) {
  Page page(fixture_issues(), fixture_data());
  ASSERT_TRUE(page.window);
  auto& w = *page.window;
  w.click(".rmap-filter-button");
  // Groups and chips are chosen by position, so reordering them in the dialog changes what these
  // clicks select.
  w.click(".rmap-filter-group:nth-child(2) .rmap-filter-chip:nth-child(4)");  // status Done
  w.click(".rmap-facet:last-child .rmap-facet-button");
  EXPECT_EQ(texts(w, ".rmap-facet-option"), "All | ui2 | docs1");  // tiers never
  // The first option is "All", so the second is ui. Its text "ui2" is the label followed by its
  // count, from ISS-1 and ISS-2.
  w.click(".rmap-facet-option:nth-of-type(2)");
  // One for the status and one for the label.
  EXPECT_EQ(texts(w, ".rmap-filter-count"), "2");
  EXPECT_EQ(classes(w, ".rmap-filter-button"), "rmap-filter-button on");
  EXPECT_EQ(texts(w, ".rmap-issue-id"), "ISS-1 | ISS-2");
  w.snapshot("filter-dialog");

  // The search narrows further what the filters left: of ISS-1 and ISS-2 only "Wheel steps"
  // matches.
  w.input(".rmap-search", "wheel");
  EXPECT_EQ(texts(w, ".rmap-issue-id"), "ISS-1");
  // Clearing resets the search text along with the status and the label.
  w.click(".rmap-clear");
  EXPECT_EQ(property(w, ".rmap-search", "value"), "");
  EXPECT_EQ(count(w, ".rmap-filter-count"), 0);
  EXPECT_EQ(texts(w, ".rmap-facet-button"), "ID prefix\xe2\x96\xbe | Label\xe2\x96\xbe");
  EXPECT_EQ(texts(w, ".rmap-filter-chip.on"), "All | All");
  EXPECT_EQ(property(w, ".rmap-clear", "disabled"), "true");

  w.click(".rmap-filter-group:nth-child(3) .rmap-filter-chip:last-child");  // tier None
  EXPECT_EQ(texts(w, ".rmap-filter-chip.on"), "All | None");
  // Neither the urgent, the mid nor the later issue is left; the first eight of the plan,
  // then all of them.
  EXPECT_EQ(texts(w, ".rmap-issue-id"), "ISS-2 | ISS-4 | ISS-5 | ISS-6 | ISS-7 | ISS-8 | ISS-9 | ISS-10 | DOC-1");
  // Ten of the twelve issues pass, as ISS-1 is urgent and ISS-3 is mid. The limit of eight applies
  // after filtering, so the list ended at ISS-10 and the click adds ISS-11 and ISS-12.
  w.click(".rmap-view-all");
  EXPECT_EQ(texts(w, ".rmap-issue-id"),
            "ISS-2 | ISS-4 | ISS-5 | ISS-6 | ISS-7 | ISS-8 | ISS-9 | ISS-10 | ISS-11 | ISS-12 | DOC-1");
  w.click(".rmap-facet:last-child .rmap-facet-button");
  // ui still counts 2 although the tier hides ISS-1, so these counts do not follow the tier
  // filter.
  EXPECT_EQ(texts(w, ".rmap-facet-option"), "All | ui2 | docs1");
}

TEST(RoadmapWindowTest, TypedLettersKeepTheFocusAndCaretAndEachPlanKeepsItsAccordion) {
  Page page(fixture_issues(), fixture_data());
  ASSERT_TRUE(page.window);
  auto& w = *page.window;
  // The mark is a script property and not markup, so an element built anew would lack it. Reading
  // it back later proves that the same element survived the renders.
  w.eval("document.querySelector('.rmap-search').__olvetMark = 'kept'");
  w.eval("document.querySelector('.rmap-up-wrap').__olvetMark = 'old'");
  const auto [x, y] = w.screen_point(".rmap-search");
  w.xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
  // X input arrives asynchronously, so the test waits for the focus before typing; earlier keys
  // could miss the box.
  EXPECT_EQ(wait_for(w, "String(document.activeElement.className)", "rmap-search"), "rmap-search");
  w.xdotool({"type", "--delay", "40", "polis"});
  EXPECT_EQ(wait_for(w, "document.querySelector('.rmap-search').value", "polis"), "polis");
  // The plan's name matched: the plan opened by itself, in the element it had.
  EXPECT_EQ(wait_for(w, "String(!!document.querySelector('.rmap-up-wrap.is-expanded'))", "true"), "true");
  EXPECT_EQ(w.eval("String(document.querySelector('.rmap-up-wrap').dataset.key)"), "plan-rail");
  EXPECT_EQ(w.eval("String(document.activeElement.className)"), "rmap-search");
  EXPECT_EQ(w.eval("String(document.activeElement.__olvetMark)"), "kept");
  // Five letters typed leave the caret after the fifth with nothing selected.
  EXPECT_EQ(w.eval("String(document.activeElement.selectionStart) + ',' + document.activeElement.selectionEnd"), "5,5");
  EXPECT_EQ(w.eval("String(document.querySelector('.rmap-up-wrap').__olvetMark)"), "old");
  // Its first eight issues, and the other four offered.
  EXPECT_EQ(count(w, ".rmap-issue"), 8);
  // No issue title contains "polis", yet all twelve are offered: a match on the plan's name does
  // not narrow its issues.
  EXPECT_EQ(texts(w, ".rmap-view-all"), "View all 12 issues");
  w.snapshot("typed");
}

TEST(RoadmapWindowTest, OnlyALivePlansBarPicksAndViewAllListsEveryIssue) {
  Page page(fixture_issues(), fixture_data());
  ASSERT_TRUE(page.window);
  auto& w = *page.window;
  w.click(".rmap-completed-toggle");
  // This opens the completed plan but must not pick it, which the exact list of calls at the end
  // checks.
  w.click(".rmap-completed .rmap-up");
  EXPECT_EQ(texts(w, ".rmap-completed .rmap-issue-id"), "DOC-1 | DOC-2");
  EXPECT_EQ(texts(w, ".rmap-completed .rmap-up-caret"), "\xe2\x9c\x93");
  w.click(".rmap-section:not(.rmap-completed) .rmap-up");
  EXPECT_EQ(count(w, ".rmap-section:not(.rmap-completed) .rmap-issue"), 8);
  EXPECT_EQ(texts(w, ".rmap-view-all"), "View all 12 issues");
  // 2 done of 12 is 16.7 percent, rounded to 17.
  EXPECT_EQ(attrs(w, ".rmap-section:not(.rmap-completed) .rmap-bar-fill", "style"), "width:17%;");
  w.click(".rmap-view-all");
  EXPECT_EQ(count(w, ".rmap-section:not(.rmap-completed) .rmap-issue"), 12);
  EXPECT_EQ(texts(w, ".rmap-view-all"), "Show first 8 issues");
  // The completed plan has only two issues, so the third child can only be ISS-3 of the live plan.
  w.click(".rmap-issue:nth-child(3)");
  w.snapshot("view-all");
  // Clicks reach their handlers asynchronously, so the calls are read only after draining.
  w.drain();
  EXPECT_EQ(page.calls.seen(), (std::vector<std::string>{"pick:plan-rail", "open:ISS-3"}));
}

}  // namespace
