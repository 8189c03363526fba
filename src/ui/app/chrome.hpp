#pragma once
// The window chrome that the dashboard draws in place of the system's: the window bar of
// the legacy layout (move, maximize, zoom, the project library, minimize, maximize and
// close) and the eight invisible resize handles along the edges and corners.

#include <cstdint>
#include <string>
#include <string_view>

#include "src/ui/app/state.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::chrome {

// The zoom as a percentage: z × 100 rounded, halves away from zero, saturated to 32
// bits; 0 for a value that is not a number.
std::int32_t zoom_percent(float zoom);
// One tenth out or in, from the nearest tenth, within 0.7 and 1.4.
float zoom_out(float zoom);
float zoom_in(float zoom);
// "--ui-scale:{};" with the shortest text of the value: "--ui-scale:1;".
std::string ui_scale_style(float zoom);

Node render_window_bar(Cx& cx, const Signal<float>& zoom, const state::AppState& app_state);
Node render_resize_handles(Cx& cx);
Node render_resize_handle(std::string_view class_text, Cursor cursor, ResizeEdge direction, const Window& window);

}  // namespace olvet::ui::app::chrome
