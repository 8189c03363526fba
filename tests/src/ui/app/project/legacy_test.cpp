// The legacy layout of the dashboard itself (OLVET_LEGACY=1) on a real repository: the
// shell's parts in order, the search box's placeholder, the zoom in the shell's style,
// the dark class, Escape, the view switch onto the decision registry, what a category
// filter narrows, and a linked project on screen.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/ui/app/dashboard.hpp"
#include "src/ui/app/plan_strip_host.hpp"
#include "src/ui/app/topbar_labels.hpp"
#include "src/ui/views/plan.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"

namespace {

namespace app = olvet::ui::app;
using olvet::ui::Event;
using olvet::ui::Node;

// Each test works on a repository with three issues and renders the dashboard without a window, in
// a `HeadlessRuntime`. It fires events at nodes of the rendered tree, then checks the tree, the
// shared app state or the props that reached a component. `open_dashboard()` has to run before the
// helpers, since they go through `dash`, and whatever the store or the window settings need for a
// test is written before that call.
class LegacyTest : public ui_project_test::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_with_two_planned_issues();
    // Pins the id as well as the success: the FIX category numbers its issues on its own, so this
    // third issue is FIX-01 and not ISS-03, and the tests rely on it being the only FIX issue.
    ASSERT_EQ(file_issue("Fix the chip", "P", {"--category", "FIX"}), "FIX-01");
    guards.push_back(std::make_unique<base_test::EnvGuard>("OLVET_LEGACY", "1"));
  }
  void TearDown() override {
    // The runtime goes first, so that no mounted dashboard is left while the base fixture tears
    // down.
    dash.reset();
    ProjectTest::TearDown();
  }

  void open_dashboard() {
    // The render function holds the props by shared pointer, because it runs again on later
    // renders, after this function has returned.
    auto props = std::make_shared<app::DashboardProps>(app::DashboardProps{repo, load(false)});
    dash = std::make_unique<olvet::ui::HeadlessRuntime>(
        [props](olvet::ui::Cx& cx) { return cx.component("Dashboard", "", *props, &app::Dashboard); });
    dash->run_jobs();
  }
  // Looked up afresh on each call, so a test reads the props of the latest render. `state()`
  // dereferences the result, so the strip's host must be in the tree.
  const app::plan_strip_host::PlanStripHostProps* host() {
    return dash->props_of<app::plan_strip_host::PlanStripHostProps>("PlanStripHost");
  }
  const app::state::AppState& state() { return host()->app_state; }
  // A missing node and a missing attribute give different texts, so a failed comparison tells
  // which it was.
  std::string attr(std::string_view cls, std::string_view name) {
    const Node* n = dash->find_class(cls);
    if (n == nullptr) return "(no ." + std::string(cls) + ")";
    const std::string* value = n->find_attr(name);
    return value ? *value : "-";
  }
  std::string placeholder() {
    const Node* search = dash->find_class("search");
    return search && !search->children.empty() ? *search->children[0].find_attr("placeholder") : "(no search box)";
  }
  void key(std::string k) {
    Event e;
    e.key = std::move(k);
    dash->fire(*dash->find_class("app-shell"), "keydown", e);
  }
  // The issues as the strip's host receives them, after the search has narrowed them.
  std::vector<std::string> strip_issue_ids() {
    std::vector<std::string> out;
    for (const auto& i : host()->issues) out.push_back(i.id);
    return out;
  }

  std::unique_ptr<olvet::ui::HeadlessRuntime> dash;
};

TEST_F(LegacyTest, TheShellInOrderItsSearchBoxAndItsZoom) {
  open_dashboard();
  EXPECT_EQ(*dash->tree().find_attr("class"), "");
  EXPECT_EQ(attr("app-shell", "style"), "--ui-scale:1;");
  EXPECT_EQ(attr("app-shell", "tabindex"), "-1");
  const std::string html = dash->html();
  // Each search starts where the last part was found, so a part that is there but too early fails.
  // A missing part leaves `at` alone, and the rest are still checked.
  std::size_t at = 0;
  for (const char* part : {"class=\"titlebar\"", "class=\"body\"", "class=\"view-switch\"",
                           "class=\"mn main board-main\"", "class=\"search\"", "class=\"sticky-header\"",
                           "class=\"statusbar help-bar\"", "class=\"resize-handles\""}) {
    const std::size_t found = html.find(part, at);
    EXPECT_NE(found, std::string::npos) << part << " after " << at;
    if (found != std::string::npos) at = found;
  }
  EXPECT_NE(dash->props_of<olvet::ui::views::plan::PlanStripProps>("PlanStrip"), nullptr);
  EXPECT_EQ(dash->find_class("help-bar")->inner_text(), "\xe2\x86\x90/\xe2\x86\x92/\xe2\x86\x91/\xe2\x86\x93 navigate issues  Esc close");
  EXPECT_EQ(placeholder(), "Search\xe2\x80\xa6");
  // FIX-01 comes first although it was filed last.
  EXPECT_EQ(strip_issue_ids(), (std::vector<std::string>{"FIX-01", "ISS-01", "ISS-02"}));
  EXPECT_FALSE(host()->filtered);

  // A status alone, a category alone, a blank search: each is a filter.
  dash->fire(*dash->find_text("ACTIVE"), "click");
  EXPECT_EQ(placeholder(), "Search within filter\xe2\x80\xa6");
  // A second click on the same status takes the filter off again.
  dash->fire(*dash->find_text("ACTIVE"), "click");
  EXPECT_EQ(placeholder(), "Search\xe2\x80\xa6");
  dash->fire(*dash->find_text("FIX"), "click");
  EXPECT_EQ(placeholder(), "Search within filter\xe2\x80\xa6");
  // The category narrows the board's count, not what the plan strip gets.
  EXPECT_EQ(dash->props_of<app::topbar_labels::LabelFiltersProps>("LabelFilters")->match_count, 1u);
  EXPECT_EQ(strip_issue_ids().size(), 3u);
  EXPECT_TRUE(host()->filtered);
  dash->fire(*dash->find_text("FIX"), "click");
  Event typed;
  typed.value = "second";
  dash->fire(dash->find_class("search")->children[0], "input", typed);
  // The search narrows the strip's list from three issues to one, while the state keeps all three.
  EXPECT_EQ(state().issues.peek().size(), 3u);
  EXPECT_EQ(strip_issue_ids(), std::vector<std::string>{"ISS-02"});
  EXPECT_EQ(attr("search", "class"), "search");
  // FIX was switched off above, so this single space is the only filter left.
  typed.value = " ";
  dash->fire(dash->find_class("search")->children[0], "input", typed);
  EXPECT_EQ(placeholder(), "Search within filter\xe2\x80\xa6");

  state().zoom.set(1.25f);
  // The state was set outside an event, so the render has to be run here before the style is read.
  dash->settle();
  EXPECT_EQ(attr("app-shell", "style"), "--ui-scale:1.25;");
}

TEST_F(LegacyTest, EscapeClosesTheModalAndTheSwitchShowsTheRegistry) {
  ASSERT_EQ(olvet({"decision", "new", "Keep one store ref", "--decision", "One ref."}).status, 0);
  open_dashboard();
  const auto& s = state();
  key("Escape");
  EXPECT_EQ(s.modal_issue_id.peek(), std::nullopt);
  s.modal_issue_id.set("ISS-01");
  dash->settle();
  // Another key leaves the modal open, so the close below is due to Escape itself.
  key("Enter");
  EXPECT_EQ(s.modal_issue_id.peek(), "ISS-01");
  key("Escape");
  EXPECT_EQ(s.modal_issue_id.peek(), std::nullopt);

  // `find_class` takes one class name, so the pair finds nothing even though a button carries
  // both; the loop below reads the whole attribute instead.
  EXPECT_EQ(attr("view-switch-btn on", "class"), "(no .view-switch-btn on)");
  std::vector<std::string> buttons;
  for (const Node* b : dash->find_all_class("view-switch-btn")) buttons.push_back(*b->find_attr("class") + " " + b->inner_text());
  EXPECT_EQ(buttons, (std::vector<std::string>{"view-switch-btn on Board", "view-switch-btn Decisions"}));
  dash->fire(*dash->find_text("Decisions"), "click");
  // The switch takes the board out of the tree, search box included, rather than hiding it.
  EXPECT_EQ(dash->find_class("board-main"), nullptr);
  EXPECT_EQ(dash->find_class("search"), nullptr);
  EXPECT_NE(dash->find_class("content"), nullptr);
  EXPECT_EQ(dash->find_class("focus-briefing-id")->inner_text(), "DEC-01");
  buttons.clear();
  for (const Node* b : dash->find_all_class("view-switch-btn")) buttons.push_back(*b->find_attr("class") + " " + b->inner_text());
  EXPECT_EQ(buttons, (std::vector<std::string>{"view-switch-btn Board", "view-switch-btn on Decisions"}));
  dash->fire(*dash->find_text("Board"), "click");
  EXPECT_NE(dash->find_class("board-main"), nullptr);
  EXPECT_EQ(dash->find_class("content"), nullptr);
}

TEST_F(LegacyTest, TheSavedDarkThemeAndALinkedProjectOnScreen) {
  // Written before the dashboard opens; the saved "Dark" becomes the lower-case class on the root.
  write(repo / ".olvet" / "window.local.toml",
        "x = 0\ny = 0\nwidth = 1200\nheight = 860\nmaximized = false\ntheme = \"Dark\"\n");
  open_dashboard();
  EXPECT_EQ(*dash->tree().find_attr("class"), "dark");
  // While a linked project is on screen the options describe its issues; the plan strip
  // still gets the project's own.
  state().active_linked_project.set(ui_project_test::linked_web_project("web", "Web"));
  dash->settle();
  EXPECT_EQ(dash->props_of<app::topbar_labels::LabelFiltersProps>("LabelFilters")->categories,
            std::vector<std::string>{"WEB"});
  EXPECT_EQ(strip_issue_ids().size(), 3u);
  // The badge shows "Web", the second argument above, not "web".
  EXPECT_EQ(dash->find_class("active-project-badge")->inner_text(), "Web");
}

}  // namespace
