/*
 * Checks how a window's place, size and theme are stored in .olvet/window.local.toml, read back
 * and taken from a live window. Loading and saving use temporary folders, while capture reads a
 * fake window whose values the test changes between calls. Load, save and capture share one rule:
 * a width below 880 or a height below 620 is raised to that minimum. The last test decides whether
 * a frame still overlaps one of the given screens.
 */
#include "src/ui/window_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using olvet::ui::Theme;
using olvet::ui::WindowState;

// Binary mode keeps the bytes as given. The stream is a temporary, so the file is closed before
// the caller loads it.
void write(const fs::path& root, const std::string& text) {
  fs::create_directories(root / ".olvet");
  std::ofstream(root / ".olvet" / "window.local.toml", std::ios::binary) << text;
}

// An `expected` of nullopt means that the whole file is refused, not that single keys fall back to
// defaults.
struct LoadRow {
  const char* name;
  std::string text;
  std::optional<WindowState> expected;
};

TEST(WindowStateTest, LoadTakesWholeFilesOnlyAndRaisesSmallSizes) {
  // The theme may be missing and then becomes Light, but a wrongly spelled one refuses the file.
  // Whole numbers are accepted for sizes and positions. The binary row gives its length because
  // the text starts with a zero byte, which would otherwise end it at once.
  const std::vector<LoadRow> rows = {
      {"small sizes raised, theme defaulted", "x = 10\ny = 20\nwidth = 500\nheight = 300\nmaximized = false\n",
       WindowState{10, 20, 880, 620, false, Theme::Light}},
      {"every key, any order", "theme = \"Dark\"\nmaximized = true\nheight = 900.5\nwidth = 1300.0\ny = -3.5\nx = -50.0\n",
       WindowState{-50, -3.5, 1300, 900.5, true, Theme::Dark}},
      {"an extra key is ignored", "x = 1.0\ny = 2.0\nwidth = 1000.0\nheight = 700.0\nmaximized = false\nzoom = [1]\n",
       WindowState{1, 2, 1000, 700, false, Theme::Light}},
      {"nan and infinite sizes become the minimum", "x = 0.0\ny = 0.0\nwidth = nan\nheight = inf\nmaximized = false\n",
       WindowState{0, 0, 880, 620, false, Theme::Light}},
      {"a theme in lower case", "x = 0.0\ny = 0.0\nwidth = 900.0\nheight = 700.0\nmaximized = false\ntheme = \"dark\"\n",
       std::nullopt},
      {"a missing key", "x = 0.0\ny = 0.0\nwidth = 900.0\nheight = 700.0\n", std::nullopt},
      {"a wrong type", "x = \"0\"\ny = 0.0\nwidth = 900.0\nheight = 700.0\nmaximized = false\n", std::nullopt},
      {"a boolean as a number", "x = 0.0\ny = 0.0\nwidth = 900.0\nheight = 700.0\nmaximized = 1\n", std::nullopt},
      {"not TOML", "x = = 1\n", std::nullopt},
      {"binary bytes", std::string("\x00\xff\xfe x = 1", 8), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const LoadRow& row : rows) {
    base_test::TempDir dir;
    write(dir.path, row.text);
    EXPECT_EQ(olvet::ui::load_window_state(dir.path), row.expected) << row.name;
  }
  base_test::TempDir missing;
  // Nothing was written here, so a missing file gives the same answer as a refused one.
  EXPECT_EQ(olvet::ui::load_window_state(missing.path), std::nullopt);
  // NaN positions load as they are; the launch decides what to do with them.
  base_test::TempDir nan_position;
  write(nan_position.path, "x = nan\ny = 1.0\nwidth = 900.0\nheight = 700.0\nmaximized = false\n");
  auto s = olvet::ui::load_window_state(nan_position.path);
  ASSERT_TRUE(s.has_value());
  // NaN is not equal even to itself, so this state cannot be checked by comparing it with an
  // expected one as the rows are.
  EXPECT_TRUE(std::isnan(s->x));
}

TEST(WindowStateTest, SaveWritesTheSixKeysInOrderAtomicallyAndReadsBack) {
  base_test::TempDir dir;
  // The width lies below the minimum, to show that saving raises it too: 500 is written as 880.0.
  const WindowState state{100, -50.25, 500, 860, true, Theme::Dark};
  olvet::ui::save_window_state(dir.path, state);
  auto text = base::atomic_file::read_file(dir.path / ".olvet" / "window.local.toml");
  ASSERT_TRUE(text.ok());
  // Whole numbers are written with ".0", which makes them floats in TOML.
  EXPECT_EQ(*text, "x = 100.0\ny = -50.25\nwidth = 880.0\nheight = 860.0\nmaximized = true\ntheme = \"Dark\"\n");
  EXPECT_EQ(olvet::ui::load_window_state(dir.path), (WindowState{100, -50.25, 880, 860, true, Theme::Dark}));
  // Nothing but the file is left beside it.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path / ".olvet")) entries += e.is_regular_file() ? 1 : 0;
  // A leftover temporary file from the atomic write would make this two.
  EXPECT_EQ(entries, 1u);
  // A folder that cannot hold .olvet leaves no file and no failure.
  std::ofstream(dir.path / "plain") << "x";
  olvet::ui::save_window_state(dir.path / "plain", state);
  EXPECT_FALSE(fs::exists(dir.path / "plain" / ".olvet"));
}

// Its functions read the fields at the time of the call, so one Window made at the start follows
// later changes to `live`. They capture `this`, so the object must outlive that Window.
struct RecordingWindow {
  olvet::ui::PhysicalSize inner;
  std::optional<olvet::ui::PhysicalPosition> outer;
  double scale = 1.0;
  bool maximized = false;

  olvet::ui::Window window() {
    olvet::ui::Window w;
    w.id = 1;
    w.inner_size = [this] { return inner; };
    w.outer_position = [this] { return outer; };
    w.scale_factor = [this] { return scale; };
    w.is_maximized = [this] { return maximized; };
    return w;
  }
};

TEST(WindowStateTest, CaptureDividesByTheScaleAndKeepsTheGeometryOfAMaximizedWindow) {
  RecordingWindow live{{2400, 1800}, olvet::ui::PhysicalPosition{200, 100}, 2.0, false};
  const olvet::ui::Window window = live.window();
  // At scale 2 the position 200, 100 becomes 100, 50 and the size 2400 x 1800 becomes 1200 x 900.
  // With no previous state the theme is Light.
  EXPECT_EQ(olvet::ui::capture_window_state(window, std::nullopt), (WindowState{100, 50, 1200, 900, false, Theme::Light}));

  const WindowState before{30, 40, 1000, 700, false, Theme::Dark};
  live.maximized = true;
  live.inner = {3840, 2400};
  // Only the flag changes: the full-screen size is ignored, so that un-maximizing can return to
  // the old frame. Without a previous state a default of 1200 x 860 at 0, 0 is used instead.
  EXPECT_EQ(olvet::ui::capture_window_state(window, before), (WindowState{30, 40, 1000, 700, true, Theme::Dark}));
  EXPECT_EQ(olvet::ui::capture_window_state(window, std::nullopt), (WindowState{0, 0, 1200, 860, true, Theme::Light}));

  // Restored, small and with no known position: the previous place, the minimum size.
  live.maximized = false;
  live.inner = {1000, 800};
  live.outer.reset();
  // 1000 x 800 at scale 2 is 500 x 400, below the minimum both ways.
  EXPECT_EQ(olvet::ui::capture_window_state(window, before), (WindowState{30, 40, 880, 620, false, Theme::Dark}));

  // A size of zero is no usable geometry, so the previous state comes back unchanged, or nothing
  // if there was none.
  live.inner = {0, 0};
  EXPECT_EQ(olvet::ui::capture_window_state(window, std::nullopt), std::nullopt);
  EXPECT_EQ(olvet::ui::capture_window_state(window, before), before);
}

TEST(WindowStateTest, AFrameCountsWhenItMeetsAWorkArea) {
  // The screens lie side by side and reach to x = 3200. The second frame, at 3000, 900, overlaps
  // the right one by 200 x 124.
  const std::vector<olvet::ui::Frame> screens = {{0, 0, 1920, 1170}, {1920, 0, 1280, 1024}};
  EXPECT_TRUE(olvet::ui::frame_meets_any({-50, 20, 1000, 700}, screens));
  EXPECT_TRUE(olvet::ui::frame_meets_any({3000, 900, 1000, 700}, screens));
  EXPECT_FALSE(olvet::ui::frame_meets_any({5000, 20, 1000, 700}, screens));
  // The frame ends at -1000 + 1000 = 0, exactly where the first screen starts, and a shared edge
  // is no overlap.
  EXPECT_FALSE(olvet::ui::frame_meets_any({-1000, 20, 1000, 700}, screens));  // touches the edge only
  EXPECT_FALSE(olvet::ui::frame_meets_any({std::nan(""), 20, 1000, 700}, screens));
  EXPECT_FALSE(olvet::ui::frame_meets_any({0, INFINITY, 1000, 700}, screens));
  EXPECT_FALSE(olvet::ui::frame_meets_any({0, 0, 1000, 700}, {}));
}

}  // namespace
