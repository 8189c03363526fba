// The home shell headless: its first render, tabs and the timeline, the status modal's
// scrim and close, Escape with and without an inspector, presses that do or do not start
// a drag, the people panel and the switcher when empty, the version badge, the identity
// picker over other overlays, and a restore check dropped once another record is open.

#include "src/ui/home/mod.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/ui/app/context.hpp"
#include "src/ui/home/issues.hpp"
#include "src/ui/kit/headless.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/src/ui/recording_window.hpp"

namespace {

namespace mod = olvet::ui::home::mod;
namespace ip = olvet::ui::home::issue_projection;
namespace mt = olvet::model::model_types;
using olvet::ui::Cx;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;
using olvet::ui::Signal;

// Tests fill in props first and then call mount(). Members are destroyed in reverse order, so rt,
// declared last, goes before the window, props and folder that the mounted shell works with.
struct Shell {
  morvex_test::TempRepo folder;
  ui_test::RecordingWindow window;
  std::shared_ptr<mod::HomeShellProps> props = std::make_shared<mod::HomeShellProps>();
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<HeadlessRuntime> rt;

  void mount() {
    props->pending_start = Signal<std::optional<std::string>>::make(std::nullopt);
    props->form_seed = Signal<std::optional<olvet::ui::home::issue_form::V3FormSeed>>::make(std::nullopt);
    props->on_edit_issue = [c = calls](std::string id) { c->push_back("edit:" + id); };
    props->on_pick_plan = [c = calls](std::string id) { c->push_back("pick:" + id); };
    // The render function holds its own shared pointer to the props and a copy of the path, not a
    // pointer to this fixture.
    auto p = props;
    const std::filesystem::path root = folder.root;
    rt = std::make_unique<HeadlessRuntime>(
        [p, root](Cx& cx) {
          cx.provide(olvet::ui::app::ProjectRoot{root});
          return cx.component("HomeShell", "", *p, &mod::HomeShell);
        },
        window.window());
  }
  // Gives the first node with the class, or null if there is none, which is how the tests check
  // for absence. click() dereferences the result, so it needs a class that is on screen.
  const Node* cls(std::string_view c) const { return rt->find_class(c); }
  void click(std::string_view c) { rt->fire(*cls(c), "click"); }
  // These are the props the mounted component holds, reached through the runtime rather than
  // through the fixture's own pointer.
  const mod::HomeShellProps& live() const { return *rt->props_of<mod::HomeShellProps>("HomeShell"); }
};

mt::Issue issue(std::string id, mt::Status status) {
  mt::Issue i;
  i.id = std::move(id);
  // The title reads i.id because the parameter has already been moved from.
  i.title = "Title " + i.id;
  i.status = status;
  return i;
}

TEST(HomeShellFrame, FirstRenderTabsTimelineAndTheStatusModal) {
  Shell s;
  s.props->issue_rows = ip::IssueRows(ip::build_issue_rows(
      olvet::model::display::project_issues({issue("ISS-1", mt::Status::Active)}, false), {}, {}, {}));
  s.mount();
  // The class lookup matches a single word, while the attribute holds the whole list; the extra
  // "on" marks the selected tab.
  EXPECT_EQ(*s.cls("ftab")->find_attr("class"), "ftab on");
  EXPECT_EQ(s.cls("ftab")->inner_text(), "Home");
  EXPECT_NE(s.cls("fhome"), nullptr);
  EXPECT_NE(s.cls("plantrack"), nullptr);
  EXPECT_NE(s.cls("foot-tagline"), nullptr);
  // This test never runs the queued jobs, so neither a setup bar nor a computed backup state can
  // be there yet, and the chip still says it is checking.
  EXPECT_EQ(s.cls("setupbar"), nullptr);
  EXPECT_EQ(s.cls("syncm"), nullptr);
  EXPECT_EQ(s.cls("inspector"), nullptr);
  EXPECT_EQ(s.cls("appver"), nullptr);
  EXPECT_EQ(*s.cls("v3shell")->find_attr("data-state"), "calm");
  EXPECT_EQ(s.cls("durachip-label")->inner_text(), "Checking backup");

  s.click("feed-tl-open");
  EXPECT_NE(s.cls("ftl-head"), nullptr);
  // Another tab closes the timeline; going home shows the feed again.
  s.rt->fire(*s.rt->find_all_class("ftab")[2], "click");
  EXPECT_NE(s.cls("decision-list"), nullptr);
  // Tabs are picked by position: 2 showed the decisions, 1 shows the road map and 0 leads home.
  s.rt->fire(*s.rt->find_all_class("ftab")[1], "click");
  EXPECT_NE(s.cls("rmap"), nullptr);
  s.rt->fire(*s.rt->find_all_class("ftab")[0], "click");
  EXPECT_NE(s.cls("fhome"), nullptr);
  // Coming home must not bring back the timeline that was open before the tabs were changed.
  EXPECT_EQ(s.cls("ftl-head"), nullptr);

  // The modal is opened twice because each way of closing it, the scrim and the close button,
  // needs an open one.
  s.click("durachip");
  EXPECT_NE(s.cls("duram"), nullptr);
  s.click("syncm-scrim");
  EXPECT_EQ(s.cls("duram"), nullptr);
  s.click("durachip");
  s.click("syncm-x");
  EXPECT_EQ(s.cls("duram"), nullptr);
}

TEST(HomeShellFrame, EscapeClosesTheInspectorAndPressesDragOnlyTheBareBar) {
  Shell s;
  s.props->issue_rows = ip::IssueRows(ip::build_issue_rows(
      olvet::model::display::project_issues({issue("ISS-1", mt::Status::Active)}, false), {}, {}, {}));
  s.mount();
  // Escape with nothing open must be harmless. Window events and callbacks called by hand are
  // followed by settle(), so that the tree is up to date before it is checked.
  s.window.emit(olvet::ui::WindowEvent::Escape);
  s.rt->settle();
  EXPECT_EQ(s.cls("inspector"), nullptr);
  s.rt->props_of<olvet::ui::home::hero::HeroProps>("Hero")->on_open("ISS-1");
  s.rt->settle();
  EXPECT_NE(s.cls("inspector"), nullptr);
  s.window.emit(olvet::ui::WindowEvent::Escape);
  s.rt->settle();
  EXPECT_EQ(s.cls("inspector"), nullptr);
  // An id that resolves to nothing changes nothing.
  s.rt->props_of<olvet::ui::home::hero::HeroProps>("Hero")->on_open("NOPE-1");
  s.rt->settle();
  EXPECT_EQ(s.cls("inspector"), nullptr);

  // The log is cleared for each control, so a drag started by one is not blamed on the next, and
  // the message names the class.
  for (const char* c : {"ftab", "projsw", "durachip", "settings-trigger", "winbtn"}) {
    s.window.calls.clear();
    s.rt->fire(*s.cls(c), "mousedown");
    EXPECT_TRUE(s.window.calls.empty()) << c;
  }
  s.window.calls.clear();
  // The brand belongs to the bare bar, so the same press that did nothing on the controls must ask
  // the window to move.
  s.rt->fire(*s.cls("brand"), "mousedown");
  EXPECT_EQ(s.window.calls, std::vector<std::string>{"move"});
  s.window.calls.clear();
  s.click("winbtn");
  s.rt->fire(*s.rt->find_all_class("winbtn")[1], "click");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(s.window.calls, (std::vector<std::string>{"minimize", "close"}));
}

TEST(HomeShellFrame, EmptyPeopleSwitcherVersionAndThePickerOverOverlays) {
  Shell s;
  // The version has to be set before mounting; without it, as in the first test, no badge is
  // drawn.
  s.props->roadmap_data.current_version = "1.2.0";
  s.props->roadmap_data.version_source = "VERSION";
  s.mount();
  EXPECT_EQ(s.cls("appver")->inner_text(), "v1.2.0");
  EXPECT_EQ(*s.cls("appver")->find_attr("title"), "Version 1.2.0 \xe2\x80\x94 read from VERSION");
  s.rt->props_of<olvet::ui::home::hero::RailSwitcherProps>("RailSwitcher")->on_select(mod::LeftPanelMode::People);
  s.rt->settle();
  EXPECT_EQ(s.cls("railpanel-empty")->inner_text(), "No people registered yet.");
  // The people view opened here stays open to the end of the test, so the later overlays have
  // something to lie over.
  s.click("railpanel-manage");
  EXPECT_NE(s.cls("pplview"), nullptr);
  s.click("projsw");
  EXPECT_EQ(s.cls("projsw-empty")->inner_text(), "No other projects yet");
  // Even with no other project to list, the menu keeps its entry for all projects.
  EXPECT_NE(s.cls("projsw-all"), nullptr);
  s.click("projsw-scrim");
  EXPECT_EQ(s.cls("projsw-menu"), nullptr);
  // A signal the test made asks for no render by itself.
  s.live().pending_start.set("ISS-7");
  s.rt->runtime().request_render();
  s.rt->settle();
  // A pending start without a chosen identity brings up the picker, and the people view beneath it
  // must survive.
  EXPECT_NE(s.cls("idpick"), nullptr);
  EXPECT_NE(s.cls("pplview"), nullptr);
  s.rt->props_of<olvet::ui::home::people::IdentityPickerProps>("IdentityPicker")->on_close();
  s.rt->runtime().request_render();
  s.rt->settle();
  EXPECT_EQ(s.cls("idpick"), nullptr);
  // Closing the picker must also empty the signal, or the next render would find the start still
  // pending.
  EXPECT_FALSE(s.live().pending_start.peek());
  EXPECT_NE(s.cls("pplview"), nullptr);
}

TEST(HomeShellFrame, ARestoreCheckIsDroppedWhenAnotherRecordIsOpen) {
  Shell s;
  mt::Issue landed = issue("ISS-1", mt::Status::Done);
  // The landing facts are what give this finished issue something to check when it is opened.
  landed.set_land_fact("olvet:land:commit", "abc123");
  landed.set_land_fact("olvet:land:tree", "def456");
  s.props->issue_rows = ip::IssueRows(ip::build_issue_rows(
      olvet::model::display::project_issues({landed, issue("ISS-2", mt::Status::Active)}, false), {}, {}, {}));
  s.mount();
  // Mounting may queue jobs of its own, so the test counts from here: opening ISS-1 must add
  // exactly one.
  const std::size_t before = s.rt->pending_jobs();
  // This is a copy of the callback, so it stays usable after a render replaces Hero's props.
  const auto open = s.rt->props_of<olvet::ui::home::hero::HeroProps>("Hero")->on_open;
  open("ISS-1");
  s.rt->settle();
  EXPECT_EQ(s.rt->pending_jobs(), before + 1);
  // The second record is opened while the check for ISS-1 is still queued. When the jobs run, that
  // result arrives late and must not be attached to the inspector now showing ISS-2.
  open("ISS-2");
  s.rt->settle();
  s.rt->run_jobs();
  EXPECT_FALSE(s.rt->props_of<olvet::ui::home::inspector::InspectorProps>("Inspector")->restore);
  // An active issue with a landing runs the check, which gives no handoff.
  EXPECT_EQ(s.rt->find_class("restore-handoff"), nullptr);
}

}  // namespace
