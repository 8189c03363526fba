// The dashboard's look, in the built program on an X server of its own at 1440x900x24: a
// project with issues of all four statuses, two named plans, a decision and two people
// (some of their names hostile markup) behind a bare origin, shown as a user walks
// through it. Every page is photographed and checked by script: the tokens, the bundled
// fonts, the frame filling the window, the live-state override, a stylesheet that loads
// nothing, and a selector for every class on the page; and in the pictures, the card's
// corner and the centres of the status chip's dot, the active plan node's dot and a plan's
// progress bar.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/src/json.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/model_time.hpp"
#include "src/model/workspace.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/src/ui/host/dashboard_fixture.hpp"
#include "tests/src/ui/host/png_pixels.hpp"
#include "src/ui/app/app.hpp"
#include "src/ui/app/stylesheet.hpp"

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kHostileTitle = "<img src=x onerror=alert(1)> \"><script>alert(2)</script> javascript:alert(3)";
constexpr const char* kHostilePlan = "\"><script>alert(4)</script> Plan";
constexpr const char* kHostilePerson = "<img src=x onerror=alert(5)>";

// The page's facts in one script: what the stylesheet gives and what it lacks.
constexpr const char* kFactsScript = R"JS((() => {
  const sheets = Array.from(document.styleSheets);
  const selectors = new Set();
  let imports = 0, remote = 0;
  const walk = rules => { for (const r of Array.from(rules)) {
    if (r.type === CSSRule.IMPORT_RULE) imports++;
    for (const m of (r.cssText.match(/url\(([^)]*)\)/g) || [])) if (!/^url\(["']?data:/.test(m)) remote++;
    if (r.selectorText) for (const c of r.selectorText.match(/\.[A-Za-z0-9_-]+/g) || []) selectors.add(c.slice(1));
    if (r.cssRules) walk(r.cssRules);
  } };
  for (const s of sheets) walk(s.cssRules);
  const missing = new Set();
  for (const el of document.querySelectorAll('[class]')) for (const c of el.classList) if (!selectors.has(c)) missing.add(c);
  const probe = document.createElement('div');
  probe.setAttribute('data-state', 'attention');
  document.body.appendChild(probe);
  const live = getComputedStyle(probe).getPropertyValue('--live').trim();
  const alert = getComputedStyle(probe).getPropertyValue('--alert').trim();
  probe.remove();
  const device = document.querySelector('.stage.win .device');
  const r = device ? device.getBoundingClientRect() : null;
  const fills = !r ? null : r.left === 0 && r.top === 0 && r.width === innerWidth && r.height === innerHeight;
  return JSON.stringify({accent: getComputedStyle(document.documentElement).getPropertyValue('--accent').trim(),
    live, alert, imports, remote, fills, missing: Array.from(missing).sort()});
})())JS";

constexpr const char* kFontsStart = R"JS((() => {
  window.__olvetFonts = '';
  const faces = ['16px "Space Grotesk"', '700 16px "Space Grotesk"', '16px "JetBrains Mono"', 'italic 16px "Playfair Display"'];
  Promise.all(faces.map(f => document.fonts.load(f))).then(() => document.fonts.ready).then(() => {
    window.__olvetFonts = faces.map(f => document.fonts.check(f)).join(',');
  });
  return 'started';
})())JS";

// The driver reads one command a line.
std::string one_line(std::string script) {
  for (char& c : script) {
    if (c == '\n') c = ' ';
  }
  return script;
}

class ScreenshotTest : public dash_test::DashboardWindowFixture {
 protected:
  void SetUp() override {
    DashboardWindowFixture::SetUp();
    init_with_two_planned_issues();
    ASSERT_EQ(olvet({"people", "add", "alice", "Alice Archer", "--title", "Maintainer"}).status, 0);
    ASSERT_EQ(olvet({"people", "add", "bob", kHostilePerson}).status, 0);
    ASSERT_EQ(olvet({"decision", "new", "Store records as TOML", "--decision", "Records are TOML.", "--problem",
                     "A format.", "--scope", "The store.", "--rule", "TOML only.", "--consequences", "Readable.",
                     "--alternatives-rejected", "JSON.", "--operational-impact", "None."})
                  .status,
              0);
    ASSERT_EQ(olvet({"decision", "accept", "DEC-01"}).status, 0);
    ASSERT_EQ(olvet({"plan", "new-plan", kHostilePlan}).status, 0);
    file_issue(kHostileTitle, kHostilePlan);
    const std::string declined = file_issue("Declined idea", kHostilePlan);
    ASSERT_EQ(olvet({"decline", declined, "--reason", "Not needed"}).status, 0);
    const std::string done = file_issue("Finished work", "P");
    ASSERT_EQ(olvet({"set", "ISS-01", "active"}).status, 0);
    ASSERT_EQ(olvet({"plan", "use", "P"}).status, 0);
    mark_done(done);
    write(repo / ".olvet" / "window.local.toml",
          "x = 0\ny = 0\nwidth = 1440\nheight = 900\nmaximized = false\ntheme = \"Light\"\n");
  }

  // Done through the library: the command line reaches Done only by landing.
  void mark_done(const std::string& id) {
    base_test::EnvGuard global("GIT_CONFIG_GLOBAL", (home / ".gitconfig").c_str());
    base_test::EnvGuard data("OLVET_DATA_DIR", (tmp / "data").c_str());
    // libgit2 makes this process's store commit with the repository's identity.
    git(repo, {"config", "user.name", "Screenshot Tester"});
    git(repo, {"config", "user.email", "shots@example.invalid"});
    auto ws = olvet::model::workspace::Workspace::load(repo);
    ASSERT_TRUE(ws.ok()) << ws.message();
    for (auto& issue : ws->issues) {
      if (issue.id != id) continue;
      issue.status = olvet::model::model_types::Status::Done;
      issue.closed_at = olvet::model::model_time::current_recorded_at();
    }
    ASSERT_TRUE(ws->save().ok());
    const base::Status committed =
        olvet::model::git_remote::store::commit_store_mutation(repo, "chore(olvet): commit store mutation");
    ASSERT_TRUE(committed.ok()) << committed.message();
  }

  nlohmann::json facts(dash_test::Dash& d) {
    const auto parsed = base::json::parse(run(d, "eval " + one_line(kFactsScript)));
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? *parsed : nlohmann::json::object();
  }

  // The page's checks, its pictures and the named pixels.
  ui_host_test::Snapshot page(dash_test::Dash& d, const std::string& label) {
    const nlohmann::json f = facts(d);
    EXPECT_EQ(f["accent"], "#fe2d0b") << label;
    EXPECT_EQ(f["live"], f["alert"]) << label;
    EXPECT_EQ(f["imports"], 0) << label;
    EXPECT_EQ(f["remote"], 0) << label;
    EXPECT_NE(f["fills"], false) << label;
    EXPECT_EQ(f["missing"], nlohmann::json::array()) << label << ": " << f["missing"].dump();
    // The dialogs' opening animations end first.
    EXPECT_EQ(wait_eval(d, ui_host_test::kAnimationsEnded, "true"), "true") << label;
    const auto shot = ui_host_test::parse_snapshot(run(d, "snapshot " + ui_host_test::snapshot_base(label)));
    EXPECT_FALSE(shot.page.one_colour) << label;
    return shot;
  }

  // The centre pixel of the first element the selector matches, against its background.
  void expect_centre_colour(dash_test::Dash& d, const ui_host_test::Snapshot& shot, const std::string& selector) {
    const auto rect = base::json::parse(run(d, "rect " + selector));
    ASSERT_TRUE(rect.ok());
    const int x = static_cast<int>((*rect)["x"].get<double>() + (*rect)["width"].get<double>() / 2);
    const int y = static_cast<int>((*rect)["y"].get<double>() + (*rect)["height"].get<double>() / 2);
    const std::string css = run(d, "eval (() => { const c = getComputedStyle(document.querySelector('" + selector +
                                       "')).backgroundColor.match(/\\d+/g).map(Number); return '#' + c.slice(0, 3).map(n => n.toString(16).padStart(2, '0')).join(''); })()");
    EXPECT_EQ(ui_host_test::png_pixel(shot.page.path, x, y), css) << selector;
  }
};

// The walk through every page takes half a minute alone and more beside a busy suite:
// a long test, with the long tests' time limit.
class ScreenshotWalkLongTest : public ScreenshotTest {};

TEST_F(ScreenshotWalkLongTest, EveryPageOfAProjectAsAUserWalksThroughIt) {
  start_x(ui_host_test::ScreenSize{1440, 900, 24});
  auto d = open({});
  if (wait_text(*d, "Full history").find("Full history") == std::string::npos) {
    run(*d, "close");
    FAIL() << d->child.finish().err;
  }
  run(*d, "eval " + one_line(kFontsStart));
  EXPECT_EQ(wait_eval(*d, "String(window.__olvetFonts)", "true,true,true,true"), "true,true,true,true");

  // Hostile names are text: no element, no script, no navigation.
  const std::string text = run(*d, "text");
  EXPECT_NE(text.find("<img src=x onerror=alert(1)>"), std::string::npos);
  EXPECT_EQ(run(*d, "eval String(document.querySelectorAll('#root img, #root script').length)"), "0");
  EXPECT_EQ(run(*d, "eval location.href"), "olvet://app/");

  auto home = page(*d, "home");
  EXPECT_EQ(home.page.first_colour, "#fafafa");
  expect_centre_colour(*d, home, ".durachip-dot");
  expect_centre_colour(*d, home, ".pnode.active .pdot");

  click_for_text(*d, ".feed-tl-open", "Full timeline");
  page(*d, "timeline");
  click_to_close(*d, ".ftl-back");
  run(*d, "eval [...document.querySelectorAll('.ftab')].find(b => b.textContent === 'Project decisions').click(), 'ok'");
  wait_text(*d, "your project's constitution");
  page(*d, "decisions");
  click_for_text(*d, ".arow", "three ways back");
  page(*d, "decision-inspector");
  // "Your plan": the Plans & Issues page with a plan open, then its filter dialog.
  click_to_close(*d, ".iclose");
  run(*d, "eval [...document.querySelectorAll('.ftab')].find(b => b.textContent === 'Your plan').click(), 'ok'");
  wait_text(*d, "Plans & Issues");
  click_for_text(*d, ".rmap-up", "First thing to build");
  auto plans = page(*d, "plans-and-issues");
  expect_centre_colour(*d, plans, ".rmap-bar-fill");
  click_for_text(*d, ".rmap-filter-button", "Clear all");
  page(*d, "plans-and-issues-filters");
  click_to_close(*d, ".rmap-modal-done");
  run(*d, "eval [...document.querySelectorAll('.ftab')].find(b => b.textContent === 'Home').click(), 'ok'");
  wait_text(*d, "Full history");
  click_for_text(*d, ".ev", "three ways back");
  page(*d, "inspector");
  click_for_text(*d, ".iedit", "Save changes");
  page(*d, "issue-form");
  run(*d, "eval [...document.querySelectorAll('.fbtn')].find(b => b.textContent === 'Cancel').click(), 'ok'");
  run(*d, "eval [...document.querySelectorAll('.hero-tile')][2].click(), 'ok'");
  wait_text(*d, "Alice Archer");
  click_for_text(*d, ".railpanel-manage", "Maintainer");
  page(*d, "people");
  click_to_close(*d, ".pplview-x");
  click_for_text(*d, ".settings-trigger", "Settings");
  page(*d, "settings");
  run(*d, "eval document.querySelector('.settingsm-foot button, .settingsm .syncm-x, .settingsm button').click(), 'ok'");
  click_for_text(*d, ".durachip", "Project status");
  page(*d, "status");
  click_to_close(*d, ".syncm-x");
  click_for_text(*d, ".projsw", "All projects");
  click_for_text(*d, ".projsw-all", "Your projects");
  page(*d, "library");
  EXPECT_EQ(close(*d).status, 0);

  // A repository without a store: the first-run screen.
  const fs::path fresh = tmp / "fresh";
  fs::create_directories(fresh);
  git(fresh, {"init", "-q", "-b", "main"});
  auto first = open({"dash"}, {}, fresh);
  wait_text(*first, "Welcome to Olvet");
  page(*first, "first-run");
  EXPECT_EQ(close(*first).status, 0);
}

// The legacy layout (OLVET_LEGACY=1) of the same project: the board in the light theme,
// the decision registry's read surface (its history grid of equal tracks, a struck-out
// word) and edit surface, then the board in the saved dark theme, whose card colour
// differs from the light one and is what the picture shows inside the body's corner.
TEST_F(ScreenshotTest, TheLegacyBoardInBothThemesAndTheRegistry) {
  ASSERT_EQ(olvet({"decision", "new", "Drop the old store", "--decision", "The ~~single file~~ store goes.",
                   "--problem", "Two formats.", "--scope", "The store.", "--rule", "Records only.", "--consequences",
                   "One reader.", "--alternatives-rejected", "Keeping both.", "--operational-impact", "None."})
                .status,
            0);
  start_x(ui_host_test::ScreenSize{1440, 900, 24});
  const auto body_corner = [&](dash_test::Dash& d, const ui_host_test::Snapshot& shot) {
    const auto rect = base::json::parse(run(d, "rect .app-shell > .body"));
    EXPECT_TRUE(rect.ok());
    if (!rect.ok()) return std::string();
    return ui_host_test::png_pixel(shot.page.path, static_cast<int>((*rect)["x"].get<double>()) + 2,
                                   static_cast<int>((*rect)["y"].get<double>()) + 2);
  };
  const auto card = [&](dash_test::Dash& d) {
    return run(d, "eval (() => { const p = document.createElement('div'); p.style.background = 'var(--card)'; "
                  "document.querySelector('.app-shell .body').appendChild(p); const c = getComputedStyle(p)"
                  ".backgroundColor.match(/\\d+/g).map(Number); p.remove(); return '#' + c.slice(0, 3).map(n => "
                  "n.toString(16).padStart(2, '0')).join(''); })()");
  };

  auto d = open({}, {{"OLVET_LEGACY", "1"}});
  wait_text(*d, "ISS-02");
  EXPECT_EQ(run(*d, "eval document.querySelector('.app-shell').parentElement.getAttribute('class')"), "");
  auto board = page(*d, "legacy-board");
  const std::string light_card = card(*d);
  EXPECT_EQ(body_corner(*d, board), light_card);

  click_for_text(*d, ".view-switch-btn:last-child", "ADR Registry");
  EXPECT_EQ(run(*d, "eval document.querySelector('.focus-briefing-id').textContent"), "DEC-02");
  EXPECT_EQ(run(*d, "eval getComputedStyle(document.querySelector('.decision-rendered-markdown del')).textDecorationLine"),
            "line-through");
  const std::string cols = run(*d, "eval document.querySelector('.plan-strip').style.getPropertyValue('--plan-cols')");
  const std::string tracks = run(*d, "eval getComputedStyle(document.querySelector('.plan-strip')).gridTemplateColumns");
  std::vector<double> widths;
  for (std::size_t at = 0; at < tracks.size();) {
    const std::size_t space = tracks.find(' ', at);
    widths.push_back(std::stod(tracks.substr(at, space - at)));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  ASSERT_FALSE(cols.empty());
  EXPECT_EQ(widths.size(), static_cast<std::size_t>(std::stoi(cols))) << tracks;
  for (double w : widths) EXPECT_NEAR(w, widths.front(), 0.1) << tracks;
  page(*d, "registry-read");
  click_for_text(*d, ".decision-mode-toggle .decision-action:nth-child(2)", "Save Decision");
  page(*d, "registry-edit");
  EXPECT_EQ(close(*d).status, 0);

  write(repo / ".olvet" / "window.local.toml",
        "x = 0\ny = 0\nwidth = 1440\nheight = 900\nmaximized = false\ntheme = \"Dark\"\n");
  auto dark = open({}, {{"OLVET_LEGACY", "1"}});
  wait_text(*dark, "ISS-02");
  EXPECT_EQ(run(*dark, "eval document.querySelector('.app-shell').parentElement.getAttribute('class')"), "dark");
  auto shot = page(*dark, "legacy-board-dark");
  const std::string dark_card = card(*dark);
  EXPECT_NE(dark_card, light_card);
  EXPECT_EQ(body_corner(*dark, shot), dark_card);
  EXPECT_EQ(close(*dark).status, 0);
}

// The loading view holds for the moment a workspace loads: mounted alone, with the
// program's stylesheet, in a window of the screenshots' size.
TEST(ScreenshotLoadingTest, TheLoadingViewWithTheRealStylesheet) {
  auto w = ui_host_test::open_mounted_styled(
      [](olvet::ui::Cx& cx) { return olvet::ui::app::render_startup_loading(cx, "/work/projects/demo <b>"); },
      olvet::ui::app::stylesheet_text(), 1440, 900);
  ASSERT_TRUE(w);
  const auto parsed = base::json::parse(w->eval(one_line(kFactsScript)));
  ASSERT_TRUE(parsed.ok());
  const nlohmann::json& f = *parsed;
  EXPECT_EQ(f["accent"], "#fe2d0b");
  EXPECT_EQ(f["live"], f["alert"]);
  EXPECT_EQ(f["imports"], 0);
  EXPECT_EQ(f["remote"], 0);
  EXPECT_EQ(f["fills"], true);
  EXPECT_EQ(f["missing"], nlohmann::json::array()) << f["missing"].dump();
  EXPECT_EQ(w->eval("document.querySelector('.launchcopy p').textContent"), "/work/projects/demo <b>");
  EXPECT_EQ(w->eval("getComputedStyle(document.querySelector('.launchmark')).animationName"), "olvet-launch-spin");
  const auto shot = w->snapshot("loading");
  EXPECT_EQ(shot.page.first_colour, "#fafafa");
}

}  // namespace
