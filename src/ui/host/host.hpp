#pragma once
// The window host: an undecorated GTK window holding one WebKit web view, whose page is
// drawn by the runtime through the bridge script. GTK and WebKit stay inside this
// folder's sources; this header names none of their types.
//
// The test driver: with OLVET_UI_TEST_DRIVER=<dir> the program's host reads commands,
// one a line, from the FIFO <dir>/commands and answers each with one JSON line on
// <dir>/answers. `command` runs the same commands in this process. Commands (a second
// argument follows a tab): text, html, eval <js>, eval-page <js>, click <selector>,
// dblclick <selector>, hover <selector>, leave <selector>, input <selector>\t<value>,
// change <selector>\t<value>, key <selector>\t<key>, rect <selector>, window,
// snapshot <file> (writes <file>-page.png and <file>-window.png; answers their paths, pixel
// sizes, whether each is one colour, and the colour of the first pixel), messages,
// marks (the process's launch marks, see launch_marks.hpp),
// folder <path>|cancel (answers the next folder picker in place of the dialog), pickers
// (the number of folder dialogs open), drain (answers once every message the page posted
// before it has reached its handler: a marker sent round the page's own channel), close.
// An answer is {"ok":true,"value":...} or {"ok":false,"error":"..."}; a command whose
// event closes the window gets none.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "src/ui/dashboard.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::host {

inline constexpr std::string_view kPageUri = "olvet://app/";
inline constexpr std::string_view kWorld = "olvet";
inline constexpr std::string_view kDriverVariable = "OLVET_UI_TEST_DRIVER";

// The scripts the window injects into its page, embedded at build time from bridge.js
// and driver.js beside this header.
std::string_view bridge_script();
std::string_view driver_script();

// The program's shell: GTK 3 and WebKitGTK 4.1, the test driver when the variable is set.
DesktopShell desktop_shell();

struct HostWindow;

struct OpenOptions {
  WindowConfig config;
  std::string stylesheet;
  RootComponent root;
  // The program ends its event loop when the window goes; tests pump the loop themselves.
  bool quit_on_destroy = false;
  // Injects the driver's page helpers (the in-process test host).
  bool test_helpers = false;
};

// gtk_init_check, once per process: false without a display.
bool open_display();
// Shows the window; the page loads and the first render follows from the main loop.
HostWindow* open_window(OpenOptions options);
// Whether the window is still there (not destroyed).
bool is_open(const HostWindow* window);
// Runs the main loop until `done` holds or the time is up; whether it held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
void pump_for(std::chrono::milliseconds duration);
// Runs what the main loop has ready now, until nothing is.
void pump_pending();
// One driver command, answered once the page has applied every pending render.
std::string command(HostWindow* window, std::string_view line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Destroys the window when still open, and frees it.
void free_window(HostWindow* window);

Runtime& runtime_of(HostWindow* window);
// The page's messages that named no handler (a stale generation, an unknown id or event).
std::uint64_t ignored_messages(const HostWindow* window);
const Window& window_of(HostWindow* window);

// The last apply of a generation: its number and the time from the call to the bridge's
// answer.
struct ApplyTiming {
  std::uint64_t generation = 0;
  std::chrono::nanoseconds round_trip{0};
};
ApplyTiming last_apply(const HostWindow* window);
// Whether the page has applied the runtime's latest generation.
bool settled(const HostWindow* window);

}  // namespace olvet::ui::host
