/*
 * Keeps a window's place, size and theme in a small TOML file and converts between that file, the
 * live window and logical units. Loading, rendering and capturing all pass through the same size
 * floor, so none of them yields a size below the minimum. Problems end quietly: a bad file loads
 * as no state, and a state that cannot be rendered is not written. The record description at the
 * end names the keys that both reading and writing use.
 */
#include "src/ui/window_state.hpp"

#include <cmath>
#include <system_error>

#include "base/src/atomic_file.hpp"
#include "base/src/toml/toml_render.hpp"
#include "base/src/toml/toml_value.hpp"

namespace olvet::ui {

namespace fs = std::filesystem;

namespace {

// A hand-edited file of a few lines; anything larger is not ours.
constexpr std::uint64_t kMaxFileBytes = 64 * 1024;

// NaN and the infinities also give the minimum. The finite test must come first, because NaN <
// minimum is false and NaN would otherwise be returned. With a minimum of 880, 500 becomes 880 and
// 1000 stays.
double at_least(double value, double minimum) {
  if (!std::isfinite(value)) return minimum;
  return value < minimum ? minimum : value;
}

WindowState raised(WindowState s) {
  s.width = at_least(s.width, kMinWindowWidth);
  s.height = at_least(s.height, kMinWindowHeight);
  return s;
}

}  // namespace

fs::path window_state_file(const fs::path& root) { return root / ".olvet" / "window.local.toml"; }

std::optional<WindowState> load_window_state(const fs::path& root) {
  // An absent file, an oversized one, broken TOML and a record that does not fit all end in the
  // same empty result, so the caller cannot tell them apart.
  auto text = base::atomic_file::read_regular_file(window_state_file(root), kMaxFileBytes);
  if (!text) return std::nullopt;
  auto table = base::toml::toml_value::parse_document(*text);
  if (!table) return std::nullopt;
  namespace rc = base::toml::record_codec;
  auto state = rc::read_value<WindowState>(base::toml::toml_value::Value(std::move(*table)),
                                           rc::context_at(rc::Reader::Settings, "window.local.toml", {}));
  if (!state) return std::nullopt;
  return raised(*state);
}

// Returns an empty string when the state cannot be turned into TOML. save_window_state relies on
// that as its sign not to write.
std::string window_state_text(WindowState state) {
  namespace rc = base::toml::record_codec;
  auto table = rc::to_toml_table(raised(state));
  if (!table) return {};
  auto text = base::toml::toml_render::render_document(*table, rc::KeyOrder::Declared,
                                                        base::toml::toml_render::Form::Compact);
  return text ? *text : std::string();
}

void save_window_state(const fs::path& root, const WindowState& state) {
  const fs::path file = window_state_file(root);
  // The error code is there to keep create_directories from throwing; its value is not looked at.
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const std::string text = window_state_text(state);
  // Returning here leaves an existing file as it was instead of replacing it with an empty one.
  if (text.empty()) return;
  (void)base::atomic_file::write_file_atomic(file, text);
}

std::optional<WindowState> capture_window_state(const Window& window, const std::optional<WindowState>& previous) {
  // The window's operations are function objects that may be empty, so each is tested before the
  // call. Without inner_size the size stays zero and the previous state is returned.
  const PhysicalSize inner = window.inner_size ? window.inner_size() : PhysicalSize{};
  if (inner.width == 0 || inner.height == 0) return previous;
  double scale = window.scale_factor ? window.scale_factor() : 1.0;
  // The scale is a divisor below, so zero, negative and non-finite values are replaced by 1.
  if (!std::isfinite(scale) || scale <= 0.0) scale = 1.0;
  const bool maximized = window.is_maximized && window.is_maximized();
  // Starting from the previous state carries over the theme, which the window is not asked for,
  // and the position when the window reports none.
  WindowState s = previous.value_or(WindowState{});
  if (!maximized) {
    if (window.outer_position) {
      if (std::optional<PhysicalPosition> at = window.outer_position()) {
        s.x = static_cast<double>(at->x) / scale;
        s.y = static_cast<double>(at->y) / scale;
      }
    }
    // Physical to logical: 2400 pixels at scale 2 give 1200, while 1600 at scale 2 give 800, which
    // is raised to 880.
    s.width = at_least(static_cast<double>(inner.width) / scale, kMinWindowWidth);
    s.height = at_least(static_cast<double>(inner.height) / scale, kMinWindowHeight);
  }
  // Needed for the maximized case, where the sizes come from the previous state and have not been
  // through the floor in this call.
  s = raised(s);
  s.maximized = maximized;
  return s;
}

// The comparisons are strict, so touching edges do not count: a frame at x 1920 misses an area
// that spans 0 to 1920, and one at 1919 overlaps it by a single unit. An empty list gives false.
bool frame_meets_any(const Frame& frame, const std::vector<Frame>& work_areas) {
  if (!std::isfinite(frame.x) || !std::isfinite(frame.y)) return false;
  for (const Frame& a : work_areas) {
    if (frame.x < a.x + a.width && frame.x + frame.width > a.x && frame.y < a.y + a.height &&
        frame.y + frame.height > a.y) {
      return true;
    }
  }
  return false;
}

}  // namespace olvet::ui

namespace base::toml::record_codec {

const StructDesc& RecordSpec<olvet::ui::WindowState>::desc() {
  using olvet::ui::WindowState;
  // Allocated once and never freed, so the reference stays valid even while other statics are
  // destroyed at exit. The fields stand in the order the file is written in. Only theme is
  // Defaulted; the other five keys are Required.
  static const StructDesc& d = *new StructDesc(
      "WindowState", {field<&WindowState::x>("x", Need::Required, Omit::Never),
                      field<&WindowState::y>("y", Need::Required, Omit::Never),
                      field<&WindowState::width>("width", Need::Required, Omit::Never),
                      field<&WindowState::height>("height", Need::Required, Omit::Never),
                      field<&WindowState::maximized>("maximized", Need::Required, Omit::Never),
                      field<&WindowState::theme>("theme", Need::Defaulted, Omit::Never)});
  return d;
}

}  // namespace base::toml::record_codec
