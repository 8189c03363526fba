#pragma once
// The desktop window as components see it: a record of operations that the window host
// fills in (and a test fills with a recording stand-in). Geometry is in physical pixels.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace olvet::ui {

enum class ResizeEdge : unsigned char { North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest };

// The default arrow, or the resize cursor of an edge or corner.
enum class Cursor : unsigned char {
  Default,
  NorthResize,
  SouthResize,
  EastResize,
  WestResize,
  NorthEastResize,
  NorthWestResize,
  SouthEastResize,
  SouthWestResize
};

// What the window tells the hooks: its geometry changed, a close was asked for, it is
// gone, or Escape was pressed in it.
enum class WindowEvent : unsigned char { Resized, Moved, CloseRequested, Destroyed, Escape };

struct PhysicalSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct PhysicalPosition {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

struct Window {
  // Tells two windows apart (context values are compared).
  std::uint64_t id = 0;

  // A pointer-driven move or resize, started only while the pressed button is still down;
  // the move is skipped in full screen.
  std::function<void()> start_move;
  std::function<void(ResizeEdge)> start_resize;
  std::function<void()> minimize;
  std::function<bool()> is_maximized;
  std::function<void(bool)> set_maximized;
  // A close request: the close hooks run, then the window is destroyed.
  std::function<void()> close;
  std::function<void(Cursor)> set_cursor;
  std::function<void()> focus;
  std::function<void(double)> set_zoom;

  // Whether the window is on screen (mapped and not minimised); absent where that cannot
  // be told, which counts as shown.
  std::function<bool()> shown;

  std::function<PhysicalSize()> inner_size;
  // Nothing when the shell cannot tell.
  std::function<std::optional<PhysicalPosition>()> outer_position;
  std::function<double()> scale_factor;

  // Hooks of the window's events; the id removes one.
  std::function<std::uint64_t(std::function<void(WindowEvent)>)> add_event_hook;
  std::function<void(std::uint64_t)> remove_event_hook;

  // Script evaluation in the page: without waiting, or with the result as text (nothing
  // when the script failed).
  std::function<void(std::string)> eval;
  std::function<void(std::string, std::function<void(std::optional<std::string>)>)> eval_with_result;

  friend bool operator==(const Window& a, const Window& b) { return a.id == b.id; }
};

// The desktop's dialogs, which answer later on the UI thread.
struct Dialogs {
  // Tells two sets apart (context values are compared).
  std::uint64_t id = 0;

  // A folder chooser with the title (none when empty) and no filter or starting folder:
  // the chosen folder as the platform names it (bytes kept), or nothing when cancelled.
  // Absent where there is none.
  std::function<void(std::string title, std::function<void(std::optional<std::filesystem::path>)>)> pick_folder;
  // A chooser of one existing file with no title or starting folder, showing only the
  // files whose names match one of `patterns` (shell globs, case-sensitive) under the
  // filter `filter_name`: the chosen file, or nothing when cancelled. Absent where there is none.
  std::function<void(std::string filter_name, std::vector<std::string> patterns,
                     std::function<void(std::optional<std::filesystem::path>)>)>
      open_file;
  // A save-file chooser with the title, the proposed file name and one filter showing the
  // files ending in "." and `extension`: the path as chosen (no extension added), or
  // nothing when cancelled. Absent where there is none.
  std::function<void(std::string title, std::string default_name, std::string filter_name, std::string extension,
                     std::function<void(std::optional<std::filesystem::path>)>)>
      save_file;

  friend bool operator==(const Dialogs& a, const Dialogs& b) { return a.id == b.id; }
};

}  // namespace olvet::ui
