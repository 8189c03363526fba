/*
 * Hands out a window whose operations are lambdas over one recorder, so a test can run code that
 * expects a real window and then compare the calls, in order, with a list of strings. Geometry and
 * the maximized flag are plain fields a test may set beforehand, and emit() plays the part of the
 * desktop sending an event to the registered hooks. The recorder must outlive each window it gives
 * out and stay at the same address.
 */
#pragma once
// A stand-in for the desktop window, an outside interface: it records every operation
// asked of it and answers the geometry queries from its fields.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/kit/window.hpp"

namespace ui_test {

struct RecordingWindow {
  std::vector<std::string> calls;
  olvet::ui::PhysicalSize inner{1200, 860};
  std::optional<olvet::ui::PhysicalPosition> outer = olvet::ui::PhysicalPosition{10, 20};
  double scale = 1.0;
  bool maximized = false;
  std::map<std::uint64_t, std::function<void(olvet::ui::WindowEvent)>> hooks;
  std::uint64_t next_hook = 0;

  static std::string edge(olvet::ui::ResizeEdge e) {
    // The enum value is the index, so the order here has to match that of ResizeEdge.
    static const char* names[] = {"n", "s", "e", "w", "ne", "nw", "se", "sw"};
    return names[static_cast<int>(e)];
  }
  static std::string cursor(olvet::ui::Cursor c) {
    // Indexed by the enum value, like the edges above.
    static const char* names[] = {"default", "n-resize", "s-resize", "e-resize", "w-resize",
                                  "ne-resize", "nw-resize", "se-resize", "sw-resize"};
    return names[static_cast<int>(c)];
  }

  void emit(olvet::ui::WindowEvent e) {
    // Iterating over a copy lets a hook add or remove hooks while it runs; one removed midway
    // still gets this event.
    auto copy = hooks;
    for (auto& [id, fn] : copy) fn(e);
  }

  olvet::ui::Window window() {
    olvet::ui::Window w;
    w.id = 7;
    w.start_move = [this] { calls.push_back("move"); };
    w.start_resize = [this](olvet::ui::ResizeEdge e) { calls.push_back("resize " + edge(e)); };
    w.minimize = [this] { calls.push_back("minimize"); };
    w.is_maximized = [this] { return maximized; };
    w.set_maximized = [this](bool on) {
      maximized = on;
      calls.push_back(on ? "maximize" : "restore");
    };
    w.close = [this] { calls.push_back("close"); };
    w.set_cursor = [this](olvet::ui::Cursor c) { calls.push_back("cursor " + cursor(c)); };
    w.focus = [this] { calls.push_back("focus"); };
    // std::to_string prints six decimals, so a zoom of 1.5 is recorded as "zoom 1.500000".
    w.set_zoom = [this](double z) { calls.push_back("zoom " + std::to_string(z)); };
    w.inner_size = [this] { return inner; };
    w.outer_position = [this] { return outer; };
    w.scale_factor = [this] { return scale; };
    w.add_event_hook = [this](std::function<void(olvet::ui::WindowEvent)> fn) {
      // The counter is raised before use, so ids start at 1 and are not reused after a removal.
      hooks[++next_hook] = std::move(fn);
      return next_hook;
    };
    w.remove_event_hook = [this](std::uint64_t id) { hooks.erase(id); };
    w.eval = [this](std::string js) { calls.push_back("eval " + js); };
    return w;
  }
};

}  // namespace ui_test
