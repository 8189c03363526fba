/*
 * Renders the top bar in a headless runtime and checks three things: its markup, the signals its
 * controls write and the hint text it sets. Header builds one runtime per scenario and hands the
 * state and filter signals out through its members. A test then either sets a signal, settles and
 * looks the nodes up again, or fires an event on a node and peeks at the signal behind it.
 */
#include "src/ui/app/topbar.hpp"

#include <gtest/gtest.h>

#include "src/ui/kit/headless.hpp"
#include "tests/src/ui/app/app_state_fixture.hpp"

namespace {

namespace topbar = olvet::ui::app::topbar;
namespace state = olvet::ui::app::state;
using olvet::model::model_types::Status;
using olvet::ui::Cx;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;

// The render callback captures this, so a Header must stay where it was built. rt is declared last
// and therefore destroyed first, while the signals and lists its callback uses still exist.
struct Header {
  std::vector<std::string> categories;
  std::vector<olvet::ui::app::topbar_labels::Topic> topics;
  state::AppState app;
  topbar::FilterSignals filters;
  std::unique_ptr<HeadlessRuntime> rt;

  Header(std::vector<std::string> c, std::vector<olvet::ui::app::topbar_labels::Topic> t)
      : categories(std::move(c)), topics(std::move(t)) {
    // The tests use app and filters as soon as the constructor returns, so the first render has to
    // happen in here.
    rt = std::make_unique<HeadlessRuntime>([this](Cx& cx) {
      app = ui_test::make_app_state(cx);
      filters = topbar::start_filters(cx);
      return topbar::render_topbar(cx, filters, categories, topics, 4, app);
    });
  }
};

TEST(TopbarTest, TheBannerTellsALinkedProjectAndWhetherItIsACachedClone) {
  Header empty({}, {});
  EXPECT_EQ(empty.rt->html(), "<div class=\"sticky-header\"></div>");

  struct Row {
    std::optional<std::filesystem::path> root;
    std::string hint;
    std::string hover;
  };
  // The root alone picks the wording: the entry under .olvet/cache counts as synced from git,
  // while the one under .olvet/caches and a missing root both count as local.
  for (const Row& r : std::vector<Row>{
           {std::filesystem::path("/gone/p/.olvet/cache/remote-x"), " — viewing linked project (synced via git)",
            "You are viewing a linked project synced from git. Use Home in the sidebar to return."},
           {std::filesystem::path("/gone/p/.olvet/caches/x"), " — viewing linked project",
            "You are viewing a linked local project. Use Home in the sidebar to return."},
           {std::nullopt, " — viewing linked project",
            "You are viewing a linked local project. Use Home in the sidebar to return."}}) {
    Header h({}, {});
    state::LinkedProjectEntry linked;
    linked.label = "</div><b>x";
    linked.root = r.root;
    h.app.active_linked_project.set(linked);
    h.rt->settle();
    const Node* banner = h.rt->find_class("active-project-banner");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(h.rt->find_class("active-project-badge")->inner_text(), "</div><b>x");
    EXPECT_EQ(h.rt->find_class("active-project-hint")->inner_text(), r.hint);
    EXPECT_EQ(h.rt->html().find("<b>"), std::string::npos);
    h.rt->fire(*banner, "mouseenter");
    EXPECT_EQ(h.app.hint_text.peek(), r.hover);
    // The banner is looked up afresh, so the test does not lean on a node pointer taken before the
    // hint changed.
    h.rt->fire(*h.rt->find_class("active-project-banner"), "mouseleave");
    EXPECT_EQ(h.app.hint_text.peek(), state::kDefaultHint);
    // A linked project does not bring up the filter; that takes topics or categories.
    EXPECT_EQ(h.rt->find_class("label-filter-shell"), nullptr);
    h.app.active_linked_project.set(std::nullopt);
    h.rt->settle();
    EXPECT_EQ(h.rt->find_class("active-project-banner"), nullptr);
  }
}

TEST(TopbarTest, TheFilterIsMountedForTopicsOrCategoriesOverTheDashboardsSignals) {
  Header topics_only({}, {{"docs", 2}});
  ASSERT_NE(topics_only.rt->find_class("label-filter-shell"), nullptr);
  EXPECT_EQ(topics_only.rt->find_all_class("filter-group").size(), 1u);
  // The same signals: a chip writes the dashboard's selection.
  topics_only.rt->fire(*topics_only.rt->find_text("docs"), "click");
  EXPECT_EQ(topics_only.filters.selected_labels.peek(), std::vector<std::string>{"docs"});
  topics_only.rt->fire(*topics_only.rt->find_text("Select multiple"), "click");
  EXPECT_TRUE(topics_only.filters.multi_select.peek());
  // The 4 is the match count Header passes to render_topbar.
  EXPECT_EQ(topics_only.rt->find_class("multi-select-count")->inner_text(), "4 matches");

  Header categories_only({"ISS"}, {});
  // One category yields two groups, where topics alone gave one.
  EXPECT_EQ(categories_only.rt->find_all_class("filter-group").size(), 2u);
  categories_only.rt->fire(*categories_only.rt->find_text("BACKLOG"), "click");
  EXPECT_EQ(categories_only.filters.status_filter.peek(), Status::Backlog);
  EXPECT_TRUE(categories_only.filters.search_text.peek().empty());
}

}  // namespace
