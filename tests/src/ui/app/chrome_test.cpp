/*
 * Drives the window bar and the resize handles through a headless runtime and checks what a user's
 * events bring about: zoom steps, hint texts, window calls and the current project. Each test
 * builds a Bar, which renders the tree with its own recording window and state. Events are fired
 * at nodes looked up by text or class. Results are then read from the rendered tree, from the
 * state through peek(), or from the strings collected in live.calls, which tests clear between
 * steps when earlier calls would blur the result.
 */
#include "src/ui/app/chrome.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "src/ui/app/context.hpp"
#include "src/ui/kit/headless.hpp"
#include "tests/src/ui/app/app_state_fixture.hpp"
#include "tests/src/ui/recording_window.hpp"

namespace {

namespace fs = std::filesystem;
namespace chrome = olvet::ui::app::chrome;
using olvet::ui::Cx;
using olvet::ui::h;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;
using olvet::ui::app::state::AppState;
using olvet::ui::app::state::kDefaultHint;

// The window bar and the handles of a legacy layout, with the current project provided.
struct Bar {
  // Declared before rt so that it is destroyed after it: members die in reverse order, and the
  // runtime is built on this window.
  ui_test::RecordingWindow live;
  // Both state and current are assigned inside the render callback, so they hold usable handles
  // only once rt has rendered.
  AppState state;
  olvet::ui::app::CurrentProject current;
  std::unique_ptr<HeadlessRuntime> rt;

  // The callback captures this, so a Bar has to stay where it was built; a moved one would leave
  // the runtime writing to the old address.
  explicit Bar(float zoom = 1.0f) {
    rt = std::make_unique<HeadlessRuntime>(
        [this, zoom](Cx& cx) {
          current = cx.state<std::optional<fs::path>>(fs::path("/work/p"));
          cx.provide<olvet::ui::app::CurrentProject>(current);
          state = ui_test::make_app_state(cx, zoom);
          return h("div").child(chrome::render_window_bar(cx, state.zoom, state)).child(chrome::render_resize_handles(cx));
        },
        live.window());
  }
  // The lookup result is dereferenced unchecked, so the text must be on screen. Ask again after
  // each event instead of keeping the reference, as the tree is rendered anew.
  const Node& button(std::string_view text) { return *rt->find_text(text); }
  std::string shown() {
    // The percentage is read by position, as the second child of the zoom group; adding a node
    // before it breaks this helper.
    const Node* zoom = rt->find_class("zoom");
    return zoom->children[1].inner_text();
  }
};

// Steps land on whole tenths even from an uneven start: 1.04 goes to 90% or 110%, not to 94% or
// 114%. Clicks at 140% or 70% leave the value where it is.
TEST(ChromeTest, ZoomStepsInTenthsWithinSeventyAndHundredFortyPercent) {
  struct Row {
    float start;
    const char* button;
    int clicks;
    std::vector<std::string> shown;
  };
  const std::vector<Row> rows = {
      {1.0f, "+", 5, {"110%", "120%", "130%", "140%", "140%"}},
      {1.0f, "-", 4, {"90%", "80%", "70%", "70%"}},
      {1.04f, "-", 1, {"90%"}},
      {1.04f, "+", 1, {"110%"}},
  };
  for (const Row& row : rows) {
    Bar bar(row.start);
    std::vector<std::string> seen;
    for (int i = 0; i < row.clicks; ++i) {
      bar.rt->fire(bar.button(row.button), "click");
      seen.push_back(bar.shown());
    }
    EXPECT_EQ(seen, row.shown) << row.start << " " << row.button;
  }
  // Compared exactly, so the result must be the very float 0.9f, with no rounding remainder left
  // by the subtraction.
  EXPECT_EQ(chrome::zoom_out(1.04f), 0.9f);
  EXPECT_EQ(chrome::zoom_percent(1.04f), 104);
  // Converting NaN or an out-of-range float to int is undefined in C++, so these inputs need
  // defined results: 0 for NaN and the largest 32-bit int for 1e30.
  EXPECT_EQ(chrome::zoom_percent(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(chrome::zoom_percent(1e30f), 2147483647);
  EXPECT_EQ(chrome::ui_scale_style(1.0f), "--ui-scale:1;");
  EXPECT_EQ(chrome::ui_scale_style(chrome::zoom_in(1.0f)), "--ui-scale:1.1;");
  EXPECT_EQ(chrome::ui_scale_style(1.25f), "--ui-scale:1.25;");
}

TEST(ChromeTest, EachControlWritesItsHintOnEnterAndTheDefaultOnLeave) {
  Bar bar;
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Projects", "Projects: switch to another project from your Library."},
      {"-", "Zoom out."},
      {"+", "Zoom in."},
      {"\xe2\x88\x92", "Minimize the Olvet window."},
      {"\xe2\x96\xa1", "Toggle window maximized state."},
      {"\xc3\x97", "Close the Olvet window."},
  };
  for (const auto& [text, hint] : rows) {
    bar.rt->fire(bar.button(text), "mouseenter");
    EXPECT_EQ(bar.state.hint_text.peek(), hint) << text;
    bar.rt->fire(bar.button(text), "mouseleave");
    EXPECT_EQ(bar.state.hint_text.peek(), kDefaultHint) << text;
  }
  // No leave follows this enter, so the title bar's hint stays and shows whether the next two
  // enters overwrite it.
  bar.rt->fire(*bar.rt->find_class("titlebar"), "mouseenter");
  EXPECT_EQ(bar.state.hint_text.peek(), "Title bar: drag to move the app, double-click to maximize.");
  // The title, the percentage and the containers have no hint of their own.
  bar.rt->fire(*bar.rt->find_class("title"), "mouseenter");
  bar.rt->fire(*bar.rt->find_class("zoom"), "mouseenter");
  EXPECT_EQ(bar.state.hint_text.peek(), "Title bar: drag to move the app, double-click to maximize.");
  EXPECT_EQ(kDefaultHint, "\xe2\x86\x90/\xe2\x86\x92/\xe2\x86\x91/\xe2\x86\x93 navigate issues  Esc close");
}

TEST(ChromeTest, PressesMoveOnlyFromTheBarAndDoubleClicksMaximizeOutsideTheZoom) {
  Bar bar;
  bar.rt->fire(*bar.rt->find_class("title"), "mousedown");
  for (const char* text : {"Projects", "-", "+", "\xe2\x88\x92", "\xe2\x96\xa1", "\xc3\x97"}) {
    bar.rt->fire(bar.button(text), "mousedown");
  }
  // The one "move" comes from the press on the title; the six button presses add none.
  EXPECT_EQ(bar.live.calls, std::vector<std::string>{"move"});

  // A double click on "+" is two clicks that zoom, then a double click the zoom stops.
  bar.live.calls.clear();
  bar.rt->fire(bar.button("+"), "click");
  bar.rt->fire(bar.button("+"), "click");
  bar.rt->fire(bar.button("+"), "dblclick");
  EXPECT_EQ(bar.shown(), "120%");
  EXPECT_TRUE(bar.live.calls.empty());
  bar.rt->fire(*bar.rt->find_class("title"), "dblclick");
  bar.rt->fire(*bar.rt->find_class("titlebar"), "dblclick");
  bar.rt->fire(bar.button("\xe2\x96\xa1"), "click");
  bar.rt->fire(bar.button("\xe2\x88\x92"), "click");
  bar.rt->fire(bar.button("\xc3\x97"), "click");
  // Maximizing toggles: the title's double click maximizes, the bar's restores, and the maximize
  // button's click maximizes again.
  EXPECT_EQ(bar.live.calls, (std::vector<std::string>{"maximize", "restore", "maximize", "minimize", "close"}));
}

TEST(ChromeTest, ProjectsEmptiesTheCurrentProject) {
  Bar bar;
  bar.rt->fire(bar.button("Projects"), "mousedown");
  // The press before the click mirrors a real one and must not start a window move.
  bar.rt->fire(bar.button("Projects"), "click");
  EXPECT_EQ(bar.current.peek(), std::nullopt);
  EXPECT_TRUE(bar.live.calls.empty());
}

TEST(ChromeTest, TheEightHandlesSetTheirCursorAndResizeInTheirDirection) {
  Bar bar;
  ASSERT_EQ(bar.rt->find_all_class("resize-handle").size(), 8u);
  const std::vector<std::string> dirs = {"n", "s", "e", "w", "ne", "nw", "se", "sw"};
  // The index ties each direction to the handle's place in the tree, so this list has to follow
  // the render order.
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    // Each event renders anew: the nodes are looked up again.
    const auto handle = [&] { return bar.rt->find_all_class("resize-handle")[i]; };
    EXPECT_EQ(*handle()->find_attr("class"), "resize-handle resize-handle-" + dirs[i]);
    // The class is the only attribute; the cursor is set by a window call, not by an inline style.
    EXPECT_EQ(handle()->attrs.size(), 1u);
    bar.live.calls.clear();
    bar.rt->fire(*handle(), "mouseenter");
    bar.rt->fire(*handle(), "mousedown");
    EXPECT_EQ(bar.live.calls, (std::vector<std::string>{"cursor " + dirs[i] + "-resize", "resize " + dirs[i]}));
  }
  bar.live.calls.clear();
  // Leaving is fired on the container around the handles, and that is what resets the cursor.
  bar.rt->fire(*bar.rt->find_class("resize-handles"), "mouseleave");
  EXPECT_EQ(bar.live.calls, std::vector<std::string>{"cursor default"});
}

}  // namespace
