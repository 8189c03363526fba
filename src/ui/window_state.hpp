#pragma once
// The window's geometry per repository, in `.olvet/window.local.toml` under the project
// root: loaded before the window opens, captured from the live window and written back
// as it moves, resizes and closes. No operation reports an error: a file that does not
// read whole is no state.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/toml/record_codec.hpp"
#include "src/ui/kit/window.hpp"

namespace olvet::ui {

enum class Theme { Light, Dark };

inline constexpr double kMinWindowWidth = 880.0;
inline constexpr double kMinWindowHeight = 620.0;
inline constexpr double kDefaultWindowWidth = 1200.0;
inline constexpr double kDefaultWindowHeight = 860.0;

// Logical units: physical pixels divided by the window's scale factor. The position is
// the outer frame's, the size the inner area's.
struct WindowState {
  double x = 0.0;
  double y = 0.0;
  double width = kDefaultWindowWidth;
  double height = kDefaultWindowHeight;
  bool maximized = false;
  Theme theme = Theme::Light;

  friend bool operator==(const WindowState&, const WindowState&) = default;
};

std::filesystem::path window_state_file(const std::filesystem::path& root);

std::optional<WindowState> load_window_state(const std::filesystem::path& root);
// Written atomically (a temporary file beside it, then renamed), sizes raised to the
// minimum first; failures are ignored.
void save_window_state(const std::filesystem::path& root, const WindowState& state);
// The file's text: the six keys in order, floats with a decimal point.
std::string window_state_text(WindowState state);
// The live window over the previous state: a maximized window keeps the previous
// geometry; a window of no inner size gives the previous state unchanged.
std::optional<WindowState> capture_window_state(const Window& window, const std::optional<WindowState>& previous);

// A rectangle in logical units.
struct Frame {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};

// Whether the frame overlaps one of the work areas, so that a window placed there can be
// reached; a position that is not finite never does.
bool frame_meets_any(const Frame& frame, const std::vector<Frame>& work_areas);

}  // namespace olvet::ui

namespace base::enum_words {

template <>
struct EnumWords<olvet::ui::Theme> {
  static constexpr std::string_view name = "Theme";
  static constexpr std::array<std::string_view, 2> words = {"Light", "Dark"};
};

}  // namespace base::enum_words

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::ui::WindowState> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
