// The decision registry in a real window over a real store, with the dashboard's own
// stylesheet: columns that follow the window's width, the pager, the selection it opens
// on, composing and creating a decision by typing into the page, editing a stored one,
// and rendered Markdown whose script link is inert. Screenshots are kept beside the test
// program.

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "src/model/git_remote/store.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/decision_view/mod.hpp"
#include "src/ui/app/stylesheet.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"
#include "tests/src/ui/home/window/page_facts.hpp"

namespace {

namespace dv = olvet::ui::app::decision_view;
using namespace std::chrono_literals;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::property;
using home_window_test::texts;
using home_window_test::wait_for;
using olvet::model::model_types::Decision;
using olvet::model::model_types::DecisionStatus;
using olvet::ui::Cx;
using olvet::ui::Node;
using ui_project_test::Opened;
using ui_project_test::ProjectProps;
using ui_project_test::ProjectRoot;
using ui_project_test::ProjectTest;

Decision decision(std::string id, std::string title, std::string text = "Keep one store ref.") {
  Decision d;
  d.id = std::move(id);
  d.title = std::move(title);
  d.decision = std::move(text);
  for (std::string* s : {&d.problem, &d.scope, &d.rule, &d.consequences, &d.alternatives_rejected,
                         &d.operational_impact}) {
    *s = "None.";
  }
  d.recorded_at = "2025-03-04T10:20:30Z";
  return d;
}

class DecisionWindowTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_store();
  }

  // The decisions written into the store through the library, as another writer would.
  void store_decisions(std::vector<Decision> decisions) {
    auto ws = olvet::model::workspace::Workspace::load(repo);
    ASSERT_TRUE(ws.ok()) << ws.message();
    ws->decisions = std::move(decisions);
    ASSERT_TRUE(ws->save().ok());
    ASSERT_TRUE(olvet::model::git_remote::store::commit_store_mutation(repo, "seed decisions").ok());
  }

  ui_host_test::MountedWindow* open_registry() {
    window_props = std::make_shared<ProjectProps>(props(
        [](Cx& cx, const Opened& o) {
          return cx.component("DecisionView", "", dv::DecisionViewProps{o.app}, &dv::DecisionView);
        },
        {false, false, false}));
    auto p = window_props;
    window = ui_host_test::open_mounted_styled(
        [p](Cx& cx) { return cx.component("Project", "", *p, &ProjectRoot); }, std::string(olvet::ui::app::kStylesheet),
        900, 640);
    return window.get();
  }

  // The window made `width` logical pixels wide by the X server, then rendered again (the
  // registry reads the width at each render and does not listen for resizes).
  void resize(ui_host_test::MountedWindow& w, int width) {
    // This process shows one window: the first visible window of its pid.
    const cli_test::RunResult found =
        start_program("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(::getpid())}).finish();
    ASSERT_EQ(found.status, 0) << found.err;
    const std::string id = found.out.substr(0, found.out.find('\n'));
    w.xdotool({"windowsize", id, std::to_string(width), "900"});
    ASSERT_TRUE(olvet::ui::host::pump_until([&] { return w.geometry().width == width; }, 5s)) << w.geometry().width;
    // The web view takes its new size after the window does; a snapshot before that is cut.
    const std::string size = std::to_string(width) + "x900";
    ASSERT_EQ(wait_for(w, "window.innerWidth + 'x' + window.innerHeight", size), size);
    w.runtime().request_render();
    (void)w.text();
  }

  void click_at(ui_host_test::MountedWindow& w, const std::string& selector) {
    const auto [x, y] = w.screen_point(selector);
    w.xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
  }

  // The widths of the history grid's computed column tracks, in CSS pixels.
  std::vector<double> tracks(ui_host_test::MountedWindow& w) {
    const std::string value = w.eval("getComputedStyle(document.querySelector('.plan-strip')).gridTemplateColumns");
    std::vector<double> out;
    std::size_t at = 0;
    while (at < value.size()) {
      const std::size_t space = value.find(' ', at);
      out.push_back(std::stod(value.substr(at, space - at)));
      if (space == std::string::npos) break;
      at = space + 1;
    }
    return out;
  }
  // Equal tracks, up to the layout's sub-pixel rounding.
  void expect_equal_tracks(ui_host_test::MountedWindow& w, std::size_t n) {
    const std::vector<double> t = tracks(w);
    ASSERT_EQ(t.size(), n);
    for (double width : t) EXPECT_NEAR(width, t[0], 0.1);
    EXPECT_GT(t[0], 100.0);
  }
};

TEST_F(DecisionWindowTest, ColumnsFollowTheWindowWidthAndThePagerTurnsOneRow) {
  std::vector<Decision> five;
  for (int i = 1; i <= 5; ++i) five.push_back(decision("DEC-" + std::to_string(i), "Decision " + std::to_string(i)));
  store_decisions(five);
  auto* w = open_registry();
  ASSERT_TRUE(w);

  // At 1428 pixels one row holds all five; a page asked for beyond the last shows the last.
  resize(*w, 1428);
  w->click(".decision-history-pager .plan-pg-btn:last-child");  // any render reads the width again
  EXPECT_EQ(w->eval("document.querySelector('.plan-strip').style.getPropertyValue('--plan-cols')"), "7");
  expect_equal_tracks(*w, 7);
  EXPECT_EQ(count(*w, ".decision-history-pager"), 0);
  EXPECT_EQ(texts(*w, ".decision-history-card .plan-card-id"), "DEC-1 | DEC-2 | DEC-3 | DEC-4 | DEC-5");
  w->snapshot("1428");

  // At 1103 pixels: four a page; the page asked for before, the second, still stands.
  resize(*w, 1103);
  w->click(".decision-history-card:first-child");
  EXPECT_EQ(w->eval("document.querySelector('.plan-strip').style.getPropertyValue('--plan-cols')"), "4");
  expect_equal_tracks(*w, 4);
  EXPECT_EQ(texts(*w, ".plan-pg-num"), "2 / 2");
  EXPECT_EQ(texts(*w, ".decision-history-card .plan-card-id"), "DEC-5");
  w->click(".decision-history-pager .plan-pg-btn:first-child");
  EXPECT_EQ(texts(*w, ".plan-pg-num"), "1 / 2");
  EXPECT_EQ(count(*w, ".decision-history-card"), 4);
  EXPECT_EQ(classes(*w, ".decision-history-card.active"), "plan-card decision-history-card active");
  EXPECT_EQ(texts(*w, ".decision-history-card.active .plan-card-id"), "DEC-1");
  EXPECT_EQ(property(*w, ".decision-history-pager .plan-pg-btn:first-child", "disabled"), "true");
  w->click(".decision-history-pager .plan-pg-btn:last-child");
  EXPECT_EQ(texts(*w, ".plan-pg-num"), "2 / 2");
  EXPECT_EQ(texts(*w, ".decision-history-card .plan-card-id"), "DEC-5");
  EXPECT_EQ(property(*w, ".decision-history-pager .plan-pg-btn:last-child", "disabled"), "true");
  w->snapshot("1103-second-page");
}

TEST_F(DecisionWindowTest, OpensOnTheNewestComposesThroughThePageAndEditsAStoredDecision) {
  Decision tenth = decision("DEC-10", "Keep the store on its own ref",
                            "Records live on `refs/olvet/store`.\n\n- one ref\n- ~~two refs~~");
  tenth.tags = {"store", "git"};
  tenth.related_issues = {"ISS-01"};
  Decision second = decision("DEC-2", "Compress every record");
  second.status = DecisionStatus::Accepted;
  store_decisions({tenth, second, decision("DEC-1", "Start with one file")});
  auto* w = open_registry();
  ASSERT_TRUE(w);
  resize(*w, 1428);

  EXPECT_EQ(texts(*w, ".decision-history-card .plan-card-id"), "DEC-1 | DEC-2 | DEC-10");
  EXPECT_EQ(texts(*w, ".decision-history-card.active .plan-card-id"), "DEC-10");
  EXPECT_EQ(texts(*w, ".focus-briefing-id"), "DEC-10");
  EXPECT_EQ(texts(*w, ".decision-metric-value"), "1 | 2 | 0");
  EXPECT_EQ(texts(*w, ".decision-rendered-markdown li"), "one ref | two refs");
  EXPECT_EQ(w->eval("getComputedStyle(document.querySelector('.decision-rendered-markdown del')).textDecorationLine"),
            "line-through");
  w->snapshot("read-surface");

  // "New Decision": a blank form.
  w->click(".decision-history-action:nth-of-type(2)");
  EXPECT_EQ(texts(*w, ".focus-briefing-id"), "DEC-NEW");
  EXPECT_EQ(texts(*w, ".decision-focus-title"), "New Canonical Decision");
  EXPECT_EQ(count(*w, ".decision-history-card.active"), 0);
  EXPECT_EQ(property(*w, ".decision-textarea", "value"), "None.");
  EXPECT_EQ(property(*w, ".decision-select", "value"), "proposed");
  w->snapshot("edit-surface-new");

  // Typed into the page with real keys, then created: committed, pushed and selected.
  click_at(*w, ".decision-input");
  const std::string typed = "Link decisions to issues";
  w->xdotool({"type", "--delay", "30", typed});
  EXPECT_EQ(wait_for(*w, "document.querySelector('.decision-input').value", typed), typed);
  EXPECT_EQ(texts(*w, ".decision-focus-title"), "New Canonical Decision");
  w->click(".decision-primary");
  w->drain();
  finish_saves();
  ASSERT_FALSE(toast_texts().empty());
  EXPECT_EQ(toast_texts().back(), "ok:Created [DEC-11]");
  EXPECT_EQ(texts(*w, ".focus-briefing-id"), "DEC-11");
  EXPECT_EQ(texts(*w, ".decision-focus-title"), typed);
  EXPECT_EQ(texts(*w, ".focus-briefing-kicker"), "Decision Record");
  EXPECT_EQ(texts(*w, ".decision-history-card.active .plan-card-id"), "DEC-11");
  EXPECT_EQ(git(origin, {"rev-parse", "refs/olvet/store"}), store_tip(repo));

  // "Accept Now" on the read surface of DEC-10, then "Export ADR Files".
  w->click(".decision-history-card:nth-child(3)");
  EXPECT_EQ(texts(*w, ".focus-briefing-id"), "DEC-10");
  w->click(".decision-mode-toggle .decision-action:nth-child(3)");
  w->drain();
  finish_saves();
  ASSERT_FALSE(toast_texts().empty());
  EXPECT_EQ(toast_texts().back(), "ok:Accepted [DEC-10]");
  EXPECT_EQ(texts(*w, ".decision-focus .decision-status-chip"), "ACCEPTED");
  EXPECT_EQ(count(*w, ".decision-mode-toggle .decision-action"), 2);
  w->click(".decision-history-action:nth-of-type(1)");
  EXPECT_EQ(toast_texts().back(), "ok:Exported ADR markdown to " + (repo / "docs" / "decisions").string());
  EXPECT_TRUE(std::filesystem::is_regular_file(repo / "docs" / "decisions" / "DEC-10-keep-the-store-on-its-own.md"));

  // A card click: the read surface of that card; its editor's heading follows the title.
  w->click(".decision-history-card:nth-child(2)");
  EXPECT_EQ(texts(*w, ".focus-briefing-id"), "DEC-2");
  EXPECT_EQ(count(*w, ".decision-mode-toggle .decision-action"), 2);  // accepted: no "Accept Now"
  w->click(".decision-mode-toggle .decision-action:nth-child(2)");
  click_at(*w, ".decision-input");
  w->xdotool({"key", "ctrl+a", "type", "--delay", "30", "Compress records"});
  EXPECT_EQ(wait_for(*w, "document.querySelector('.decision-focus-title').textContent", "Compress records"),
            "Compress records");
  w->snapshot("edit-surface-stored");
}

TEST_F(DecisionWindowTest, AScriptLinkInADecisionIsInert) {
  store_decisions({decision("DEC-1", "Links",
                            "[run](javascript:document.title='pwned') [safe](https://example.org/) "
                            "[enc](&#106;avascript:document.title='pwned')")});
  auto* w = open_registry();
  ASSERT_TRUE(w);
  EXPECT_EQ(home_window_test::attrs(*w, ".decision-rendered-markdown a", "href"), "- | https://example.org/ | -");
  const std::string title = w->eval("document.title");
  const std::string before = w->run("messages");
  click_at(*w, ".decision-rendered-markdown a:first-child");
  click_at(*w, ".decision-rendered-markdown a:last-child");
  w->drain();
  EXPECT_EQ(w->run("messages"), before);
  EXPECT_EQ(w->eval("document.title"), title);
  EXPECT_EQ(w->eval("location.href"), "olvet://app/");
  EXPECT_EQ(texts(*w, ".focus-briefing-id"), "DEC-1");
}

}  // namespace
