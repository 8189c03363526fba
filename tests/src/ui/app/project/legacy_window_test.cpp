// The dashboard's legacy layout (OLVET_LEGACY=1) in a real window with the dashboard's
// stylesheet, over a real repository: the search box's placeholder before and after a
// status chip, the zoom in the shell's style, the saved dark theme, the plan strip's
// open-issue callback for an own issue, a usable linked project and an unusable one,
// and Escape typed with xdotool with the issue modal open and without it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "src/ui/app/dashboard.hpp"
#include "src/ui/app/plan_strip_host.hpp"
#include "src/ui/app/stylesheet.hpp"
#include "src/ui/kit/headless.hpp"
#include "src/ui/views/plan.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"
#include "tests/src/ui/home/window/page_facts.hpp"

namespace {

namespace app = olvet::ui::app;
using namespace std::chrono_literals;
using home_window_test::count;
using home_window_test::wait_for;

class LegacyWindowTest : public ui_project_test::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_with_two_planned_issues();
    guards.push_back(std::make_unique<base_test::EnvGuard>("OLVET_LEGACY", "1"));
  }

  ui_host_test::MountedWindow* open_legacy() {
    auto props = std::make_shared<app::DashboardProps>(app::DashboardProps{repo, load(false)});
    window = ui_host_test::open_mounted_styled(
        [props](olvet::ui::Cx& cx) { return cx.component("Dashboard", "", *props, &app::Dashboard); },
        app::stylesheet_text(), 1200, 800);
    return window.get();
  }
  const app::state::AppState& state() {
    const auto* host = olvet::ui::find_props<app::plan_strip_host::PlanStripHostProps>(
        window->runtime().root_scope(), "PlanStripHost");
    EXPECT_NE(host, nullptr);
    return host->app_state;
  }
  // The plan strip's own callback, as its cards call it.
  void open_from_strip(const std::string& key, const std::string& id) {
    const auto* strip =
        olvet::ui::find_props<olvet::ui::views::plan::PlanStripProps>(window->runtime().root_scope(), "PlanStrip");
    ASSERT_NE(strip, nullptr);
    strip->on_open_issue(key, id);
    window->runtime().request_render();
    (void)window->text();
  }
  std::string placeholder() { return window->eval("document.querySelector('.search input').placeholder"); }
};

TEST_F(LegacyWindowTest, PlaceholderZoomStripJumpsAndEscape) {
  auto* w = open_legacy();
  ASSERT_TRUE(w);
  EXPECT_EQ(placeholder(), "Search\xe2\x80\xa6");
  EXPECT_EQ(w->eval("document.querySelector('#root > div').getAttribute('class')"), "");
  w->click(".cat-row .cat-pill");  // the status Active
  EXPECT_EQ(placeholder(), "Search within filter\xe2\x80\xa6");
  w->click(".cat-row .cat-pill");
  EXPECT_EQ(placeholder(), "Search\xe2\x80\xa6");

  state().zoom.set(1.25f);
  EXPECT_EQ(wait_for(*w, "document.querySelector('.app-shell').getAttribute('style')", "--ui-scale:1.25;"),
            "--ui-scale:1.25;");
  EXPECT_EQ(w->eval("getComputedStyle(document.querySelector('.app-shell')).getPropertyValue('--ui-scale').trim()"),
            "1.25");
  state().zoom.set(1.0f);

  // Escape with nothing in the modal changes nothing.
  const auto [sx, sy] = w->screen_point(".help-bar");
  w->xdotool({"mousemove", std::to_string(sx), std::to_string(sy), "click", "1", "key", "Escape"});
  w->drain();  // the click and the key have reached their handlers
  EXPECT_EQ(state().modal_issue_id.peek(), std::nullopt);

  // The strip's callback: an own issue under "LOCAL" opens in the modal.
  open_from_strip("LOCAL", "ISS-02");
  EXPECT_EQ(state().modal_issue_id.peek(), "ISS-02");
  EXPECT_EQ(wait_for(*w, "String(document.body.innerText.includes('Second thing to build'))", "true"), "true");
  w->snapshot("modal");
  w->xdotool({"mousemove", std::to_string(sx), std::to_string(sy), "click", "1", "key", "Escape"});
  ASSERT_TRUE(pump_until([&] { return !state().modal_issue_id.peek().has_value(); }, 5s));

  // A usable linked project becomes the one on screen; an unusable one does nothing.
  const app::state::LinkedProjectEntry web = ui_project_test::linked_web_project("web", "Web <b>");
  app::state::LinkedProjectEntry docs = web;
  docs.key = "docs";
  docs.available = false;
  state().linked_projects.set({docs, web});
  open_from_strip("docs", "WEB-1");
  EXPECT_EQ(count(*w, ".active-project-badge"), 0);
  EXPECT_FALSE(state().linked_issue_id.peek());
  open_from_strip("web", "WEB-1");
  EXPECT_EQ(wait_for(*w, "Array.from(document.querySelectorAll('.active-project-badge')).map(e => e.textContent).join(' | ')", "Web <b>"), "Web <b>");
  EXPECT_EQ(state().linked_issue_id.peek(), "WEB-1");
  w->snapshot("linked");
}

TEST_F(LegacyWindowTest, TheSavedDarkThemeSwitchesTheTokens) {
  write(repo / ".olvet" / "window.local.toml",
        "x = 0\ny = 0\nwidth = 1200\nheight = 800\nmaximized = false\ntheme = \"Dark\"\n");
  auto* w = open_legacy();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->eval("document.querySelector('#root > div').getAttribute('class')"), "dark");
  const std::string dark = w->eval("getComputedStyle(document.querySelector('.app-shell')).getPropertyValue('--card').trim()");
  const std::string light = w->eval("getComputedStyle(document.documentElement).getPropertyValue('--card').trim()");
  EXPECT_NE(dark, light);
  // The older rules' aliases follow the dark palette too: the plan strip's ground, the
  // registry's accents.
  const auto token = [&](const char* name) {
    return w->eval(std::string("getComputedStyle(document.querySelector('.app-shell')).getPropertyValue('") + name +
                   "').trim()");
  };
  for (const auto& [alias, source] : {std::pair{"--plan-bg", "--panel"}, std::pair{"--orange", "--accent"},
                                      std::pair{"--green", "--good"}, std::pair{"--ink4", "--ink-4"},
                                      std::pair{"--card-inner", "--raise"}}) {
    EXPECT_EQ(token(alias), token(source)) << alias;
  }
  EXPECT_EQ(token("--panel"), "#19202c");
  w->snapshot("dark");
}

}  // namespace
