#pragma once
// An X display of the test's own: Xvfb on a display number it picks itself (several test
// programs run at once, so no number is assumed), and openbox on it for the cases that
// maximize or minimize, since without a window manager nothing does.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui_host_test {

struct ScreenSize {
  int width = 1920;
  int height = 1200;
  int depth = 24;
};

struct XDisplay {
  pid_t server = -1;
  pid_t manager = -1;
  std::string name;  // ":N"
  std::filesystem::path dir;  // the server's log and the manager's start marker

  XDisplay() = default;
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  ~XDisplay();
};

// Null, with the reason in `why`, when the server or the manager did not start in time.
std::unique_ptr<XDisplay> start_display(ScreenSize size, bool window_manager, std::string& why);

// What a window process needs on the display: DISPLAY, the X backend, no accessibility
// bus, and WebKit's compositing off (without which the web view paints nothing there).
std::vector<std::pair<std::string, std::string>> display_environment(const XDisplay& display);

// The display this process's own windows open on (1920x1200x24), started once; GTK is
// initialised on it with a temporary home, runtime and data folder. Null when it could
// not start, with the reason in `why`.
const XDisplay* process_display(std::string& why);

// Where the screenshots are kept for a person to look at: beside the test program.
std::filesystem::path snapshot_dir();

}  // namespace ui_host_test
