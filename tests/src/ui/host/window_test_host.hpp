#pragma once
// The dashboard's window test host: a real window on this process's X display showing one
// component with the props a test gives. The test records the callbacks it hands in,
// reads the page by script evaluation, and dispatches clicks, inputs, changes and keys on
// the page's elements, which travel through the bridge to the handlers as a user's would.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/ui/host/host.hpp"
#include "src/ui/kit/runtime.hpp"

namespace ui_host_test {

// The callbacks given to a component, each recording its calls in order.
struct Recorder {
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();

  olvet::ui::Callback<> call(std::string name) const {
    return [calls = calls, name = std::move(name)] { calls->push_back(name); };
  }
  olvet::ui::Callback<std::string> with_text(std::string name) const {
    return [calls = calls, name = std::move(name)](std::string value) { calls->push_back(name + ":" + value); };
  }
  const std::vector<std::string>& seen() const { return *calls; }
};

// The two pictures of a snapshot, as the driver answered.
struct Picture {
  std::string path;
  int width = 0;
  int height = 0;
  bool one_colour = true;
  std::string first_colour;  // "#rrggbb"
};
struct Snapshot {
  Picture page;
  Picture window;
};

// The value of a driver answer, or the error text with `ok` false.
struct Answer {
  bool ok = false;
  std::string value;  // a string's text, else the JSON of the value
};
Answer parse_answer(const std::string& line);

// The window's geometry as the driver reports it.
struct Geometry {
  long long x = 0;
  long long y = 0;
  long long width = 0;
  long long height = 0;
  double scale = 1.0;
  bool maximized = false;
  bool iconified = false;
};
Geometry parse_geometry(const std::string& json);
Snapshot parse_snapshot(const std::string& json);

// Both pictures have the window's size times its scale and more than one colour; or, for
// a page that draws one surface only, that surface's colour (`plain`, "#rrggbb"), which
// an unpainted web view does not show.
void expect_real_pictures(const Snapshot& shot, const Geometry& geometry, std::string_view plain = {});

// The middle of a page rectangle ({"x","y","width","height"} in CSS pixels) on the screen.
std::pair<long long, long long> rect_middle_on_screen(const std::string& rect_json, const Geometry& geometry);

// "true" once every animation that ends has ended (a fading card, an opening dialog); the
// spinners that run forever do not count.
inline constexpr const char* kAnimationsEnded =
    "String(document.getAnimations().every(a => a.playState !== 'running' || "
    "a.effect.getComputedTiming().iterations === Infinity))";

// A snapshot file name for the running test: <dir>/<Suite>.<Test>-<label>.
std::string snapshot_base(std::string_view label);

class MountedWindow {
 public:
  explicit MountedWindow(olvet::ui::host::HostWindow* window) : window_(window) {}
  ~MountedWindow();
  MountedWindow(const MountedWindow&) = delete;
  MountedWindow& operator=(const MountedWindow&) = delete;

  // A driver command's answer; a failed command fails the test.
  std::string run(std::string_view line);
  Answer try_run(std::string_view line);
  std::string text() { return run("text"); }
  std::string html() { return run("html"); }
  // In the bridge's world, where the page's own scripts cannot reach.
  std::string eval(std::string_view script) { return run("eval " + std::string(script)); }
  // In the page's own world, as a script of the page would run.
  std::string eval_page(std::string_view script) { return run("eval-page " + std::string(script)); }
  void click(std::string_view selector) { run("click " + std::string(selector)); }
  // Once every message the page posted so far has reached its handler: what a click or a
  // key asked of the native side has been done, or was never asked.
  void drain() { run("drain"); }
  void hover(std::string_view selector) { run("hover " + std::string(selector)); }
  void leave(std::string_view selector) { run("leave " + std::string(selector)); }
  void input(std::string_view selector, std::string_view value);
  void change(std::string_view selector, std::string_view value);
  void key(std::string_view selector, std::string_view key);
  Geometry geometry() { return parse_geometry(run("window")); }
  // Takes both pictures and checks them.
  Snapshot snapshot(std::string_view label);
  // The screen point at the middle of the element: its page rectangle from the window's
  // origin, in physical pixels.
  std::pair<long long, long long> screen_point(std::string_view selector);
  // Real X input: xdotool with these arguments, the main loop running until it ends.
  void xdotool(const std::vector<std::string>& args);
  // Lets the main loop run.
  void pump(std::chrono::milliseconds duration) { olvet::ui::host::pump_for(duration); }

  olvet::ui::Runtime& runtime() { return olvet::ui::host::runtime_of(window_); }
  olvet::ui::host::HostWindow* handle() { return window_; }

 private:
  olvet::ui::host::HostWindow* window_;
};

// A window showing `render` with the props in `props`, mounted under `key`; a test changes
// them with `set` and the component renders again, as a new instance with fresh local state
// when the key changes. Null (and the test skipped with the reason) without a display.
template <class P>
struct Mount {
  std::shared_ptr<P> props;
  std::shared_ptr<std::string> key = std::make_shared<std::string>();
  std::unique_ptr<MountedWindow> window;

  void set(P next) {
    *props = std::move(next);
    window->runtime().request_render();
  }
  void set(P next, std::string next_key) {
    *key = std::move(next_key);
    set(std::move(next));
  }
  MountedWindow* operator->() { return window.get(); }
};

std::unique_ptr<MountedWindow> open_mounted(olvet::ui::RootComponent root);
// The same with the given stylesheet and window size (the tests' plain sheet and 900x640
// otherwise).
std::unique_ptr<MountedWindow> open_mounted_styled(olvet::ui::RootComponent root, std::string stylesheet, double width,
                                                   double height);

template <class P>
Mount<P> mount(olvet::ui::Node (*render)(olvet::ui::Cx&, const P&), P initial, std::string key = {}) {
  Mount<P> m;
  m.props = std::make_shared<P>(std::move(initial));
  *m.key = std::move(key);
  m.window = open_mounted([render, props = m.props, key = m.key](olvet::ui::Cx& cx) {
    return cx.component<P>("mounted", *key, *props, render);
  });
  return m;
}

// Prints, on one line under `label`, the launch marks of the driver's "marks" and of the
// page's `__olvet.marks()` (JSON arrays of [name, wall-clock ms]) in time order, in ms
// from `wall`.
void print_marks(const std::string& native, const std::string& page, double wall, const std::string& label);

}  // namespace ui_host_test
