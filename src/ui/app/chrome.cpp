/*
 * Draws the window bar and the resize handles and turns their mouse events into calls on the
 * Window's callbacks. Those callbacks may be unset, so each is tested before it is called, and a
 * control without one does nothing. The zoom buttons write a shared zoom signal, stepping through
 * whole tenths so that repeated clicks do not gather float error. Hovering a control writes its
 * hint into the app state's hint text.
 */
#include "src/ui/app/chrome.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "src/ui/app/context.hpp"

namespace olvet::ui::app::chrome {

namespace {

// The limits are tested before the cast, since converting a float outside the target range is
// undefined. 2147483648 is 2^31, which a float holds exactly, while the largest int32 is not
// representable as one; hence the >= against the power of two.
std::int32_t rounded_i32(float value) {
  if (std::isnan(value)) return 0;
  const float r = std::round(value);
  if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// Widened to 64 bits so that the callers can add or take 1 even from a saturated value without
// overflow. A zoom of 1.04 gives 10.4, so 10 tenths.
std::int64_t tenths(float zoom) { return rounded_i32(zoom * 10.0f); }

// The hint on enter, the default hint on leave.
Node& hinted(Node& n, const state::AppState& s, std::string_view hint) {
  // The handler keeps only a view of the hint, so the text must outlive the node; the callers here
  // pass string literals.
  return n.on("mouseenter", [text = s.hint_text, hint](const Event&) { text.set(std::string(hint)); })
      .on("mouseleave", [text = s.hint_text](const Event&) { text.set(std::string(state::kDefaultHint)); });
}

void toggle_maximized(const Window& w) {
  if (w.is_maximized && w.set_maximized) w.set_maximized(!w.is_maximized());
}

struct HandleRow {
  std::string_view class_text;
  Cursor cursor;
  ResizeEdge edge;
};

constexpr HandleRow kHandles[] = {
    {"resize-handle resize-handle-n", Cursor::NorthResize, ResizeEdge::North},
    {"resize-handle resize-handle-s", Cursor::SouthResize, ResizeEdge::South},
    {"resize-handle resize-handle-e", Cursor::EastResize, ResizeEdge::East},
    {"resize-handle resize-handle-w", Cursor::WestResize, ResizeEdge::West},
    {"resize-handle resize-handle-ne", Cursor::NorthEastResize, ResizeEdge::NorthEast},
    {"resize-handle resize-handle-nw", Cursor::NorthWestResize, ResizeEdge::NorthWest},
    {"resize-handle resize-handle-se", Cursor::SouthEastResize, ResizeEdge::SouthEast},
    {"resize-handle resize-handle-sw", Cursor::SouthWestResize, ResizeEdge::SouthWest},
};

}  // namespace

std::int32_t zoom_percent(float zoom) { return rounded_i32(zoom * 100.0f); }

// 1.0 is 10 tenths, less one is 9, so 0.9; at 0.7 the 6 is raised back to 7 and the zoom stays.
float zoom_out(float zoom) { return static_cast<float>(std::max<std::int64_t>(tenths(zoom) - 1, 7)) / 10.0f; }

// 1.3 becomes 14 tenths, so 1.4; from there 15 is cut back to 14.
float zoom_in(float zoom) { return static_cast<float>(std::min<std::int64_t>(tenths(zoom) + 1, 14)) / 10.0f; }

// std::to_chars ignores the locale, so the decimal sign is a dot, as CSS needs. The shortest form
// of a float fits well within 32 bytes, so the error code is not looked at.
std::string ui_scale_style(float zoom) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, zoom);
  return "--ui-scale:" + std::string(buf, r.ptr) + ";";
}

Node render_window_bar(Cx& cx, const Signal<float>& zoom, const state::AppState& app_state) {
  const Window& window = cx.window();
  const CurrentProject* current = cx.use_context<CurrentProject>();
  Node header = h("header").cls("titlebar");
  // Handlers run after this function has returned, so they capture the window by value and not the
  // local reference.
  header.on("mousedown", [window](const Event&) {
    if (window.start_move) window.start_move();
  });
  header.on("dblclick", [window](const Event&) { toggle_maximized(window); });
  hinted(header, app_state, "Title bar: drag to move the app, double-click to maximize.");
  header.child(h("div").cls("title").text_child("Olvet Issues"));

  Node controls = h("div").cls("window-controls");
  Node projects = h("button").cls("to-library").text_child("Projects");
  // Stopping the press here keeps it from the header, where it would start a window move.
  hinted(projects, app_state, "Projects: switch to another project from your Library.").stop("mousedown");
  // Without a CurrentProject in the context the button is still drawn, but a click on it does
  // nothing.
  if (current != nullptr) {
    projects.on("click", [signal = *current](const Event&) { signal.set(std::nullopt); });
  }
  controls.child(std::move(projects));

  Node minus = h("button").text_child("-");
  hinted(minus, app_state, "Zoom out.").on("click", [zoom](const Event&) { zoom.set(zoom_out(zoom.peek())); });
  Node plus = h("button").text_child("+");
  hinted(plus, app_state, "Zoom in.").on("click", [zoom](const Event&) { zoom.set(zoom_in(zoom.peek())); });
  // The group stops double clicks as well, or two quick clicks on a zoom button would also toggle
  // the maximized state.
  controls.child(h("div")
                     .cls("zoom")
                     .stop("mousedown")
                     .stop("dblclick")
                     .child(std::move(minus))
                     .child(h("span").text_child(std::to_string(zoom_percent(zoom.get())) + "%"))
                     .child(std::move(plus)));

  Node minimize = h("button").text_child("\xe2\x88\x92");
  hinted(minimize, app_state, "Minimize the Olvet window.").stop("mousedown").on("click", [window](const Event&) {
    if (window.minimize) window.minimize();
  });
  Node maximize = h("button").text_child("\xe2\x96\xa1");
  hinted(maximize, app_state, "Toggle window maximized state.").stop("mousedown").on("click", [window](const Event&) {
    toggle_maximized(window);
  });
  Node close = h("button").text_child("\xc3\x97");
  hinted(close, app_state, "Close the Olvet window.").stop("mousedown").on("click", [window](const Event&) {
    if (window.close) window.close();
  });
  controls.child(std::move(minimize)).child(std::move(maximize)).child(std::move(close));
  header.child(std::move(controls));
  return header;
}

Node render_resize_handle(std::string_view class_text, Cursor cursor, ResizeEdge direction, const Window& window) {
  return h("div")
      .cls(class_text)
      .on("mouseenter",
          [window, cursor](const Event&) {
            if (window.set_cursor) window.set_cursor(cursor);
          })
      .stop("mousedown")
      .on("mousedown", [window, direction](const Event&) {
        if (window.start_resize) window.start_resize(direction);
      });
}

// Entering a handle sets its cursor; leaving the surrounding box is what puts the default one
// back.
Node render_resize_handles(Cx& cx) {
  const Window& window = cx.window();
  Node box = h("div").cls("resize-handles").on("mouseleave", [window](const Event&) {
    if (window.set_cursor) window.set_cursor(Cursor::Default);
  });
  for (const HandleRow& row : kHandles) box.child(render_resize_handle(row.class_text, row.cursor, row.edge, window));
  return box;
}

}  // namespace olvet::ui::app::chrome
