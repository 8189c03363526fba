/*
 * Checks the roadmap page as a user works it, through a headless runtime. A table test covers the
 * small rules that turn a filter into a key, a facet count and an active flag. The component tests
 * mount RoadmapView over issue rows and plan data, type into the search box, click chips and
 * pickers, and read back texts and class attributes. They follow one filter through the plan
 * lists, the completed section, the dialog and each plan's accordion, where a step often depends
 * on the state left by the one before.
 */
#include "src/ui/home/roadmap_view.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/model/display.hpp"
#include "src/ui/kit/headless.hpp"

namespace {

namespace rv = olvet::ui::home::roadmap_view;
namespace rm = olvet::ui::home::roadmap;
namespace ip = olvet::ui::home::issue_projection;
namespace mt = olvet::model::model_types;
using olvet::ui::Cx;
using olvet::ui::Event;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;

mt::Issue issue(std::string id, mt::Status status, std::vector<std::string> labels, std::string title) {
  mt::Issue i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.status = status;
  i.labels = std::move(labels);
  return i;
}

// The key joins query, status, tier, prefix and label with four bars, keeping the query exactly as
// typed. The facet count leaves the query out, so "q" with all the rest set gives 4. A filter is
// active when any facet is set or the query has something besides spaces: two spaces change the
// key but don't activate it.
TEST(RoadmapViewRules, FilterKeyFacetCountAndActivity) {
  struct Case {
    const char* name;
    rm::PlanFilterState filter;
    const char* key;
    std::size_t facets;
    bool active;
  } cases[] = {
      {"nothing", {}, "||||", 0, false},
      {"spaces only", {"  ", "", "", std::nullopt, std::nullopt}, "  ||||", 0, false},
      {"a query as typed", {" Rail ", "", "", std::nullopt, std::nullopt}, " Rail ||||", 0, true},
      {"status and label", {"", "done", "", std::nullopt, "ui"}, "|done|||ui", 2, true},
      {"every facet", {"q", "active", "none", "ISS", "a|b"}, "q|active|none|ISS|a|b", 4, true},
      {"an empty prefix still counts", {"", "", "", "", std::nullopt}, "||||", 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rv::filter_key(c.filter), c.key) << c.name;
    EXPECT_EQ(rv::facet_count(c.filter), c.facets) << c.name;
    EXPECT_EQ(rv::filters_active(c.filter), c.active) << c.name;
  }
}

// Mounts one RoadmapView and offers the few actions a test needs. The render closure shares props
// with the page, so a test can change them after mounting and have the change picked up by the
// next render.
struct Page {
  std::shared_ptr<rv::RoadmapViewProps> props = std::make_shared<rv::RoadmapViewProps>();
  std::unique_ptr<HeadlessRuntime> rt;

  Page(std::vector<mt::Issue> issues, rm::V3RoadmapData data) {
    props->data = std::move(data);
    props->rows = ip::IssueRows(ip::build_issue_rows(olvet::model::display::project_issues(issues, false), {}, {}, {}));
    rt = std::make_unique<HeadlessRuntime>(
        [p = props](Cx& cx) { return cx.component("RoadmapView", "", *p, &rv::RoadmapView); });
  }
  std::vector<std::string> texts(std::string_view cls) const {
    std::vector<std::string> out;
    for (const Node* n : rt->find_all_class(cls)) out.push_back(n->inner_text());
    return out;
  }
  // The event carries the whole new content of the box, so each call replaces the query; type("")
  // clears it.
  void type(const std::string& text) {
    Event e;
    e.value = text;
    rt->fire(*rt->find_class("rmap-search"), "input", e);
  }
  // ASSERT_NE returns from this function alone: if the text isn't found, the failure is recorded
  // and the calling test goes on without the click.
  void click(std::string_view text) {
    const Node* n = rt->find_text(text);
    ASSERT_NE(n, nullptr) << text;
    rt->fire(*n, "click");
  }
  // Gives the full class attribute of the first node that has this class word, so a test can see
  // state words such as is-open beside it. The node must exist, because the result is dereferenced
  // unchecked.
  std::string cls(std::string_view word) const { return *rt->find_class(word)->find_attr("class"); }
};

TEST(RoadmapViewComponent, AProjectWithoutPlans) {
  Page page({}, {});
  EXPECT_EQ(page.rt->find_class("rmap-head")->children[0].inner_text(), "Plans & Issues");
  EXPECT_EQ(*page.rt->find_class("rmap-search")->find_attr("placeholder"), "Search plan or issue id or title\xe2\x80\xa6");
  // One notice and not two: the completed section starts closed and its own notice isn't rendered
  // until the toggle is clicked.
  EXPECT_EQ(page.texts("rmap-empty"), std::vector<std::string>{"No live plans match."});
  EXPECT_EQ(page.texts("rmap-completed-count"), std::vector<std::string>{"0"});
  EXPECT_EQ(page.cls("rmap-completed-toggle"), "rmap-completed-toggle");
  page.click("Completed plans");
  EXPECT_EQ(page.texts("rmap-empty"), (std::vector<std::string>{"No live plans match.", "No completed plans match."}));
  EXPECT_EQ(page.cls("rmap-completed-toggle"), "rmap-completed-toggle is-open");
  EXPECT_EQ(page.rt->find_class("rmap-modal"), nullptr);
}

TEST(RoadmapViewComponent, SearchOpensTheCompletedSectionFacetsCountAndClearAllEmptiesEverything) {
  const std::vector<mt::Issue> issues = {
      issue("ISS-1", mt::Status::Done, {"urgent", "ui"}, "Wheel steps"),
      issue("ISS-2", mt::Status::Active, {"ui"}, "Status chip"),
      issue("DOC-3", mt::Status::Done, {"docs"}, "Readme pass"),
      issue("DOC-4", mt::Status::Done, {"mid"}, "Guide"),
  };
  rm::V3RoadmapData data;
  data.live = {{"plan-rail", "Rail polish", {"ISS-1", "ISS-2"}, 1, 0, 2}};
  data.completed = {{"plan-docs", "Docs", {"DOC-3", "DOC-4"}, 2, 0, 2}};
  Page page(issues, data);
  EXPECT_EQ(page.texts("rmap-up-name"), std::vector<std::string>{"Rail polish"});

  // Only DOC-3's title matches. The live plan drops out, and the completed section has to open by
  // itself, or the one match would stay hidden behind its toggle.
  page.type("readme");
  EXPECT_EQ(page.cls("rmap-completed-toggle"), "rmap-completed-toggle is-open");
  EXPECT_EQ(*page.rt->find_class("rmap-completed-toggle")->find_attr("aria-expanded"), "true");
  EXPECT_EQ(page.texts("rmap-up-name"), std::vector<std::string>{"Docs"});
  EXPECT_EQ(page.texts("rmap-issue-id"), std::vector<std::string>{"DOC-3"});  // open by itself, narrowed
  EXPECT_EQ(page.texts("rmap-empty"), std::vector<std::string>{"No live plans match."});
  page.type("");
  EXPECT_EQ(page.cls("rmap-completed-toggle"), "rmap-completed-toggle");
  EXPECT_EQ(page.texts("rmap-up-name"), std::vector<std::string>{"Rail polish"});
  // Spaces are not an active filter, so nothing opens and no plan drops, but the box must keep
  // showing what was typed.
  page.type("   ");
  EXPECT_EQ(page.cls("rmap-completed-toggle"), "rmap-completed-toggle");
  EXPECT_TRUE(page.texts("rmap-issue-id").empty());  // nothing opens by itself
  EXPECT_EQ(*page.rt->find_class("rmap-search")->find_attr("value"), "   ");
  EXPECT_EQ(page.cls("rmap-filter-button"), "rmap-filter-button");
  EXPECT_EQ(page.rt->find_class("rmap-filter-count"), nullptr);

  page.rt->fire(*page.rt->find_class("rmap-filter-button"), "click");
  // The button is marked on although no facet is set yet, because its dialog is open.
  EXPECT_EQ(page.cls("rmap-filter-button"), "rmap-filter-button on");
  EXPECT_NE(page.rt->find_text("Clear all")->find_attr("disabled"), nullptr);
  EXPECT_EQ(page.texts("rmap-filter-label"), (std::vector<std::string>{"Status", "Tier", "Id prefix and label"}));
  // The first five chips set the status and the other seven the tier; each group has its own All.
  // Chips picked by index later rely on this order.
  EXPECT_EQ(page.texts("rmap-filter-chip"),
            (std::vector<std::string>{"All", "Active", "Backlog", "Done", "Retired", "All", "Urgent", "Important", "Mid",
                                      "Later", "Shelved", "None"}));
  page.click("Done");
  // The label picker: the planned issues' labels, tiers left out.
  page.rt->fire(*page.rt->find_all_class("rmap-facet-button")[1], "click");
  EXPECT_EQ(page.texts("rmap-facet-option"), (std::vector<std::string>{"All", "ui2", "docs1"}));
  page.click("ui");
  EXPECT_EQ(page.rt->find_class("rmap-filter-count")->inner_text(), "2");
  // Status Done leaves ISS-1, DOC-3 and DOC-4, and the label ui leaves only ISS-1 of those. The
  // count of 2 above is the number of facets set, not of issues.
  EXPECT_EQ(page.texts("rmap-issue-id"), std::vector<std::string>{"ISS-1"});
  // The options keep their counts while filtering.
  page.rt->fire(*page.rt->find_all_class("rmap-facet-button")[1], "click");
  EXPECT_EQ(page.texts("rmap-facet-option"), (std::vector<std::string>{"All", "ui2", "docs1"}));
  page.rt->fire(*page.rt->find_all_class("rmap-facet-button")[1], "click");
  page.rt->fire(*page.rt->find_all_class("rmap-facet-button")[0], "click");
  // Both prefixes have two issues, so the name decides and DOC comes before ISS. The label filter
  // still in force doesn't lower the ISS count.
  EXPECT_EQ(page.texts("rmap-facet-option"), (std::vector<std::string>{"All", "DOC2", "ISS2"}));
  page.rt->fire(*page.rt->find_all_class("rmap-facet-button")[0], "click");

  // The query is set as well, so that Clear all has a text to empty and not just facets.
  page.type("wheel");
  page.click("Clear all");
  EXPECT_EQ(*page.rt->find_class("rmap-search")->find_attr("value"), "");
  EXPECT_EQ(page.rt->find_class("rmap-filter-count"), nullptr);
  std::vector<std::string> on;
  for (const Node* chip : page.rt->find_all_class("rmap-filter-chip")) {
    if (chip->has_class("on")) on.push_back(chip->inner_text());
  }
  // One All in each chip group: both the status and the tier are back to no choice.
  EXPECT_EQ(on, (std::vector<std::string>{"All", "All"}));
  EXPECT_EQ(page.texts("rmap-facet-button"), (std::vector<std::string>{"ID prefix\xe2\x96\xbe", "Label\xe2\x96\xbe"}));
  EXPECT_NE(page.rt->find_text("Clear all")->find_attr("disabled"), nullptr);

  page.click("None");
  page.click("Completed plans");
  // ISS-1 is urgent and DOC-4 is mid, so tier None leaves one issue in each plan. Nobody clicked
  // the plans; an active facet opens them just as a query does.
  EXPECT_EQ(page.texts("rmap-issue-id"), (std::vector<std::string>{"ISS-2", "DOC-3"}));
  // Done, the scrim and × only close the dialog; the filter stays.
  page.rt->fire(*page.rt->find_all_class("rmap-filter-chip")[3], "click");  // status Done
  page.rt->fire(*page.rt->find_class("rmap-modal-done"), "click");
  EXPECT_EQ(page.rt->find_class("rmap-modal"), nullptr);
  EXPECT_EQ(page.rt->find_class("rmap-filter-count")->inner_text(), "2");
  page.rt->fire(*page.rt->find_class("rmap-filter-button"), "click");
  page.rt->fire(*page.rt->find_class("rmap-modal-scrim"), "click");
  EXPECT_EQ(page.rt->find_class("rmap-modal"), nullptr);
  page.rt->fire(*page.rt->find_class("rmap-filter-button"), "click");
  page.rt->fire(*page.rt->find_class("rmap-modal-x"), "click");
  EXPECT_EQ(page.rt->find_class("rmap-modal"), nullptr);
  // The filter outlived all three ways of closing: ISS-2 is still held back by status Done.
  EXPECT_EQ(page.texts("rmap-issue-id"), std::vector<std::string>{"DOC-3"});
}

// A plan's open state under a filter is kept apart from the one the user sets without a filter.
// Filtering opens the plan and a click may close it for that query, but neither changes what shows
// once the search is cleared.
TEST(RoadmapViewComponent, EachPlanKeepsItsAccordionAcrossTheFilter) {
  const std::vector<mt::Issue> issues = {issue("ISS-1", mt::Status::Active, {}, "One"),
                                         issue("ISS-2", mt::Status::Active, {}, "Two")};
  rm::V3RoadmapData data;
  data.live = {{"plan-a", "A <b>", {"ISS-1", "ISS-2"}, 0, 0, 2}};
  auto picked = std::make_shared<std::vector<std::string>>();
  Page page(issues, data);
  page.props->on_pick = [picked](std::string id) { picked->push_back(id); };
  // The component was first rendered before on_pick was set. Asking for a render runs the page's
  // closure again, which hands over the props as they are now.
  page.rt->runtime().request_render();
  page.rt->settle();
  page.type("one");
  EXPECT_EQ(page.texts("rmap-issue-id"), std::vector<std::string>{"ISS-1"});
  page.rt->fire(*page.rt->find_class("rmap-up"), "click");  // closed while filtering
  EXPECT_TRUE(page.texts("rmap-issue-id").empty());
  // "on" still matches only the title One. The earlier click closed the plan for the query "one",
  // and changing the text is enough to open it again.
  page.type("on");
  EXPECT_EQ(page.texts("rmap-issue-id"), std::vector<std::string>{"ISS-1"});  // a new filter: open again
  EXPECT_EQ(page.rt->find_class("rmap-up-wrap")->key_text, "plan-a");
  page.type("");
  EXPECT_TRUE(page.texts("rmap-issue-id").empty());  // the user never opened it
  // Opened by the user, searched, the search cleared: still open.
  page.rt->fire(*page.rt->find_class("rmap-up"), "click");
  page.type("two");
  EXPECT_EQ(page.texts("rmap-issue-id"), std::vector<std::string>{"ISS-2"});
  page.type("");
  EXPECT_EQ(page.texts("rmap-issue-id"), (std::vector<std::string>{"ISS-1", "ISS-2"}));
  // Two header clicks, two reports: on_pick is called for the click that closes the plan as well
  // as for the one that opens it, while opening through a search reports nothing.
  EXPECT_EQ(*picked, (std::vector<std::string>{"plan-a", "plan-a"}));
}

}  // namespace
