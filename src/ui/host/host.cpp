/*
 * Runs a dashboard window on GTK 3 and WebKitGTK: a Runtime renders markup, the web view shows it,
 * and the page's events come back as script messages. Renders go through commit and send_apply,
 * wait in `unsent` while the page loads, and are counted until the page answers. Signals, timers
 * and handles carry a window id and look the HostWindow up through find. A test driver can queue
 * text commands, which run one by one once page_settled holds. Windows start in open_window and
 * end in free_window, and the GTK loop must run for any of it to progress.
 */
#include "src/ui/host/host.hpp"

#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "base/src/json/writer.hpp"
#include "base/src/late_library.hpp"
#include "base/src/owned_fd.hpp"
#include "src/ui/kit/bridge_message.hpp"
#include "src/ui/kit/launch_marks.hpp"
#include "src/ui/kit/pool.hpp"
#include "src/ui/kit/serialize.hpp"
#include "src/ui/window_state.hpp"

namespace olvet::ui::host {

namespace {

using Clock = std::chrono::steady_clock;

// How long an asked-for maximize counts as done before the window manager says so.
constexpr std::chrono::seconds kMaximizeAnswerWait{3};

// A page whose web process dies this often within the span is not loaded again: something
// in it kills the process every time, and a window that says so beats a loop.
constexpr std::size_t kPageDeathsBeforeGivingUp = 4;
// Measured back from the newest death. Deaths at 0, 10, 20 and 30 s make four within the span, so
// the fourth is final; at 0, 25, 50 and 75 s the first has aged out by the last, three remain and
// the page is loaded again.
constexpr std::chrono::seconds kPageDeathSpan{60};

// The press that a move or resize drag starts from.
struct Press {
  // GDK counts buttons from 1, so 0 means that no press was recorded yet and button_still_down
  // refuses it.
  guint button = 0;
  double x_root = 0;
  double y_root = 0;
  // The event's own server time, which the window manager needs to match the drag to this press.
  guint32 time = 0;
  // Cleared by the release of the same button and by the start of a drag, so one press starts at
  // most one drag.
  bool down = false;
};

// A driver command waiting for its turn; `answer` receives the complete JSON reply as one string.
struct PendingCommand {
  std::string line;
  std::function<void(std::string)> answer;
};

}  // namespace

// All state of one window. The `windows()` map owns it from open_window to free_window, so it
// outlives its GTK widget: between the widget's destruction and free_window the record is still
// found, with `destroyed` set.
struct HostWindow {
  std::uint64_t id = 0;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // Declared before the runtime, so it is also destroyed after it: the runtime's platform holds a
  // raw pointer to this pool.
  std::unique_ptr<BlockingPool> pool;
  std::unique_ptr<Runtime> runtime;
  Window handle;
  // Answers the test driver gave for the next folder pickers, in order (none: cancel),
  // and the number of real folder pickers open.
  std::deque<std::optional<std::string>> folder_answers;  // of the next chooser, folder or file
  int pickers_open = 0;
  // Makes on_destroy leave gtk_main; desktop_shell sets it because its run call blocks in that
  // loop.
  bool quit_on_destroy = false;
  // The GTK widgets must not be touched once this is set, which is why handle calls test it as
  // well as the lookup.
  bool destroyed = false;
  // False from opening until the first load has finished, and again while a page is reloaded after
  // its web process died. Renders made meanwhile are kept in `unsent`.
  bool loaded = false;
  // Set when the page's load is committed; from then on on_decide_policy turns down further
  // navigation actions. A reload has to clear it first.
  bool initial_navigation_done = false;
  // The page as first loaded, loaded again when its web process dies, and when that
  // happened lately.
  std::string document;
  std::deque<Clock::time_point> page_deaths;
  bool fullscreen = false;
  bool maximized = false;
  bool iconified = false;
  // Our maximize asked for and not yet reported: a window manager may move the window
  // before it says so, and that move is no position to restore.
  std::optional<Clock::time_point> maximize_asked;
  Press press;
  // Values no real window has, so the first configure event counts as both a move and a resize.
  int last_x = INT32_MIN;
  int last_y = INT32_MIN;
  int last_width = -1;
  int last_height = -1;
  // Ordered by id and ids count up, so hooks run in the order they were added.
  std::map<std::uint64_t, std::function<void(WindowEvent)>> hooks;
  std::uint64_t next_hook = 0;
  // Our timer ids to GLib source ids. An entry goes when its timer fires or is cancelled, so an
  // entry here stands for a source that can still be removed.
  std::map<std::uint64_t, guint> timers;
  std::uint64_t next_timer = 0;
  // The newest generation not sent yet (the page was still loading), and the applies sent
  // but not answered.
  std::optional<std::pair<std::uint64_t, std::string>> unsent;
  // The markup of the last apply sent to the page loaded now.
  std::optional<std::string> sent_html;
  // Together with `applied` this tells whether the page has caught up: nothing may be in flight,
  // and the highest answered generation must equal the runtime's.
  int applies_in_flight = 0;
  std::uint64_t applied = 0;
  ApplyTiming last_apply;
  // Counts messages handed to the runtime; drain markers and applied notices are left out.
  // `ignored` counts those among them that dispatch returned false for.
  std::uint64_t messages = 0;
  std::uint64_t ignored = 0;
  // Driver commands wait for the page to apply every render first.
  std::deque<PendingCommand> commands;
  // The "drain" commands waiting for their marker to come back on the page's channel.
  std::map<std::uint64_t, std::function<void(std::string)>> drains;
  std::uint64_t next_drain = 0;
  // True from the moment a command is taken off the queue until its answer is given, which can be
  // many loop turns later.
  bool command_running = false;
  base::owned_fd::OwnedFd driver_in;
  base::owned_fd::OwnedFd driver_out;
  GIOChannel* driver_channel = nullptr;
  guint driver_watch = 0;
  // Bytes read after the last line break: the start of a command whose rest has not arrived.
  std::string driver_buffer;
};

namespace {

// Every window of the process by id: asynchronous callbacks carry the id, so one that
// arrives after the window was freed finds nothing.
std::map<std::uint64_t, std::unique_ptr<HostWindow>>& windows() {
  // Allocated once and not destroyed, so a callback that runs during static destruction still
  // finds a valid map.
  static auto* all = new std::map<std::uint64_t, std::unique_ptr<HostWindow>>();
  return *all;
}

// Raised before use, so the first window gets id 1 and 0 belongs to none.
std::uint64_t g_next_window = 0;

// Null once free_window has erased the window. A destroyed but not yet freed window is still
// returned, so callers that touch widgets must test `destroyed` too.
HostWindow* find(std::uint64_t id) {
  auto it = windows().find(id);
  return it == windows().end() ? nullptr : it->second.get();
}

// Ids travel through GTK's user data as 32-bit numbers instead of pointers, so there is nothing to
// free and a late signal cannot reach a freed record.
gpointer id_pointer(std::uint64_t id) { return GUINT_TO_POINTER(static_cast<guint>(id)); }
std::uint64_t id_of(gpointer p) { return GPOINTER_TO_UINT(p); }

// The text quoted and escaped, quotes included. The driver scripts also use it as a JavaScript
// string literal, so arguments cannot end the literal early.
std::string json_string(std::string_view s) {
  std::string out;
  base::json::writer::append_string(out, s);
  return out;
}

// The value must already be JSON, for it is pasted in as it stands: answer_ok("true") gives
// {"ok":true,"value":true}. Plain text has to go through json_string first.
std::string answer_ok(std::string_view value_json) { return "{\"ok\":true,\"value\":" + std::string(value_json) + "}"; }
std::string answer_error(std::string_view message) { return "{\"ok\":false,\"error\":" + json_string(message) + "}"; }

// A widget has no GdkWindow before it is realized; 1.0 stands in until then.
double scale_of(const HostWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(w.window);
  return gdk == nullptr ? 1.0 : static_cast<double>(gdk_window_get_scale_factor(gdk));
}

void emit(HostWindow& w, WindowEvent event) {
  // A hook may remove itself or others.
  std::vector<std::function<void(WindowEvent)>> hooks;
  // Working on a copy also means that a hook removed by an earlier hook during this event is still
  // called for it, and one added now waits for the next event.
  for (const auto& [id, fn] : w.hooks) hooks.push_back(fn);
  for (const auto& fn : hooks) fn(event);
}

// ----- evaluation -------------------------------------------------------------------------

struct EvalCall {
  std::uint64_t window = 0;
  // Gets the result's text, or nothing when the script failed or the window was already destroyed.
  std::function<void(std::optional<std::string>)> done;
};

// Strings come out bare, undefined and null as empty text, and everything else as JSON: 42 gives
// 42, and {a: 1} gives {"a":1}. Nothing is returned for a null pointer alone, so an empty answer
// can be told from a failed one.
std::optional<std::string> text_of(JSCValue* value) {
  if (value == nullptr) return std::nullopt;
  if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) return std::string();
  if (jsc_value_is_string(value)) {
    gchar* s = jsc_value_to_string(value);
    std::string out = s == nullptr ? "" : s;
    g_free(s);
    return out;
  }
  gchar* json = jsc_value_to_json(value, 0);
  std::string out = json == nullptr ? "" : json;
  g_free(json);
  return out;
}

void eval_done(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the call that evaluate gave away, so it is freed on every path out of here.
  std::unique_ptr<EvalCall> call(static_cast<EvalCall*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::optional<std::string> text;
  if (value != nullptr) {
    text = text_of(value);
    g_object_unref(value);
  }
  if (error != nullptr) g_error_free(error);
  // A window freed while the script ran gets no callback at all. One destroyed but not yet freed
  // still does, which lets send_apply bring its count down.
  if (find(call->window) != nullptr && call->done) call->done(std::move(text));
}

// Starts a script and reports through `done` from the main loop, except for a destroyed window,
// where `done` runs before this returns. Callers must have their own state in order before
// calling.
void evaluate(HostWindow& w, const std::string& script, bool page_world,
              std::function<void(std::optional<std::string>)> done) {
  if (w.destroyed) {
    if (done) done(std::nullopt);
    return;
  }
  // Owned by the pending evaluation from here; eval_done deletes it.
  auto* call = new EvalCall{w.id, std::move(done)};
  webkit_web_view_evaluate_javascript(w.view, script.data(), static_cast<gssize>(script.size()),
                                      page_world ? nullptr : kWorld.data(), nullptr, nullptr, &eval_done, call);
}

// ----- rendering into the page --------------------------------------------------------------

void run_commands(HostWindow& w);

// The page given a render: its markup, or only its number when the markup is the one the
// page was last given (the page then takes the number without parsing or morphing again,
// and its events go to that render's handlers as after any apply).
void send_apply(HostWindow& w, std::uint64_t generation, const std::string& html) {
  // Raised before evaluate, because for a destroyed window the answer, and with it the decrement,
  // comes within that call.
  ++w.applies_in_flight;
  const auto started = Clock::now();
  const std::uint64_t id = w.id;
  // Compared with the markup last sent, not last confirmed. If render 7 has the same markup as
  // render 6, the page is only told relabel(7); a failed apply empties sent_html, so the next one
  // goes out whole.
  const bool same = w.sent_html && *w.sent_html == html;
  launch_marks::mark("apply " + std::to_string(generation) + (same ? " sent as the same markup" : " sent"));
  if (!same) w.sent_html = html;
  const std::string script =
      same ? "__olvet.relabel(" + std::to_string(generation) + ")" : apply_script(generation, html);
  // The callback keeps the id and looks the window up again, since it may be freed before the page
  // answers.
  evaluate(w, script, false, [id, generation, started](std::optional<std::string> answer) {
    HostWindow* w = find(id);
    if (w == nullptr) return;
    launch_marks::mark("apply " + std::to_string(generation) + " answered");
    --w->applies_in_flight;
    // A page that went away meanwhile applied nothing; its reload sends the latest again.
    if (answer) w->applied = std::max(w->applied, generation);
    // Nor is markup it did not take shown: the next render is applied whole.
    if (!answer) w->sent_html.reset();
    // Measures from the sending to the answer, and is recorded for a failed apply too.
    w->last_apply = ApplyTiming{generation, Clock::now() - started};
    // This answer may have been the last thing page_settled was waiting for.
    run_commands(*w);
  });
}

// Receives each finished render from the runtime. While the page loads only the newest is kept: if
// renders 1, 2 and 3 are made before the load ends, 3 alone is sent, and that is enough because
// every render carries the full markup.
void commit(HostWindow& w, std::uint64_t generation, const std::string& html) {
  launch_marks::mark("render " + std::to_string(generation) + " made, " + std::to_string(html.size()) + " bytes");
  if (!w.loaded) {
    w.unsent = std::make_pair(generation, html);
    return;
  }
  send_apply(w, generation, html);
}

// ----- GTK and WebKit signals ---------------------------------------------------------------

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  // GTK reports a double click as an extra event of another type; only plain presses are recorded.
  // Returning FALSE lets the web view handle the click as usual.
  if (HostWindow* w = find(id_of(data)); w != nullptr && event->type == GDK_BUTTON_PRESS) {
    w->press = Press{event->button, event->x_root, event->y_root, event->time, true};
  }
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  // Releasing another button must not end the recorded press, so the buttons are compared.
  if (HostWindow* w = find(id_of(data)); w != nullptr && event->button == w->press.button) w->press.down = false;
  return FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  HostWindow* w = find(id_of(data));
  if (w == nullptr) return FALSE;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  // Both differences are taken before the stored values are replaced, and the values are replaced
  // before any hook runs, so a hook that causes another configure event compares against the
  // current frame.
  const bool moved = x != w->last_x || y != w->last_y;
  const bool resized = width != w->last_width || height != w->last_height;
  w->last_x = x;
  w->last_y = y;
  w->last_width = width;
  w->last_height = height;
  // A change of both, such as dragging the top-left corner, is told as Resized first and Moved
  // second.
  if (resized) emit(*w, WindowEvent::Resized);
  if (moved) emit(*w, WindowEvent::Moved);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  if (HostWindow* w = find(id_of(data))) {
    w->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    w->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    // The pending request ends only when the maximized bit itself changed. A change of another
    // bit, such as focus, arrives through the same signal and must leave it standing.
    if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) w->maximize_asked.reset();
    w->iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  }
  return FALSE;
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  // The hooks are told, and FALSE passes the key on to the focused view, so the page sees Escape
  // as well.
  if (HostWindow* w = find(id_of(data)); w != nullptr && event->keyval == GDK_KEY_Escape) emit(*w, WindowEvent::Escape);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  // Hooks hear of the request but cannot refuse it: FALSE lets GTK go on and destroy the window.
  if (HostWindow* w = find(id_of(data))) emit(*w, WindowEvent::CloseRequested);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  HostWindow* w = find(id_of(data));
  // The destroy signal can be given more than once for a widget; the flag makes the teardown run
  // once.
  if (w == nullptr || w->destroyed) return;
  // Sent before `destroyed` is set, so hooks can still use the handle, whose calls do nothing
  // afterwards.
  emit(*w, WindowEvent::Destroyed);
  w->destroyed = true;
  // Removing a source also runs free_timer for it, so the waiting callbacks are freed without
  // being called.
  for (const auto& [ours, source] : w->timers) g_source_remove(source);
  w->timers.clear();
  if (w->quit_on_destroy) gtk_main_quit();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  HostWindow* w = find(id_of(data));
  if (w == nullptr) return;
  if (event == WEBKIT_LOAD_COMMITTED) {
    // From here the page's own load is under way, and later navigation actions are refused.
    w->initial_navigation_done = true;
    launch_marks::mark("page committed");
  }
  // A finished load counts once per page; `loaded` is cleared only when the web process dies.
  if (event != WEBKIT_LOAD_FINISHED || w->loaded) return;
  launch_marks::mark("page loaded");
  w->loaded = true;
  if (w->unsent) {
    // Taken out before sending, because page_settled treats a waiting render as not yet shown.
    auto [generation, html] = std::move(*w->unsent);
    w->unsent.reset();
    send_apply(*w, generation, html);
  }
  // Commands queued while the page was loading have had nothing else to start them.
  run_commands(*w);
}

// Words that complete the sentence "the window's web process ..." in the messages below; a reason
// outside the list reads as "ended".
const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "went over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended";
  }
  return "ended";
}

// The web process drew the page and posted its events; without it the window is a stale
// picture. Every value the page showed lives on this side (each field posts what is typed
// into it), so a fresh page given the latest render shows it all again.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  HostWindow* w = find(id_of(data));
  if (w == nullptr || w->destroyed) return;
  const auto now = Clock::now();
  // This death counts too, so the limit is reached on the fourth one itself and not on the one
  // after.
  w->page_deaths.push_back(now);
  while (!w->page_deaths.empty() && now - w->page_deaths.front() > kPageDeathSpan) w->page_deaths.pop_front();
  if (w->page_deaths.size() >= kPageDeathsBeforeGivingUp) {
    std::fprintf(stderr,
                 "olvet: the window's web process %s again (%zu times in a minute); not loading the page again. "
                 "Close the window and open the dashboard again.\n",
                 termination_reason(reason), w->page_deaths.size());
    return;
  }
  std::fprintf(stderr, "olvet: the window's web process %s; the page is loaded again with everything it showed.\n",
               termination_reason(reason));
  // These four put the window back to where it was before its first load: commits wait in
  // `unsent`, the policy lets the page in again, no generation counts as applied, and the next
  // apply carries whole markup instead of a relabel the empty page could not use.
  w->loaded = false;
  w->initial_navigation_done = false;
  w->applied = 0;
  w->sent_html.reset();
  // The latest render, unless a newer one is already waiting for the load.
  if (!w->unsent && w->runtime && w->runtime->generation() != 0) {
    // Rendering again is not needed, as the runtime still holds its latest markup; on_load_changed
    // sends it when the load has finished.
    w->unsent = std::make_pair(w->runtime->generation(), w->runtime->current_html());
  }
  webkit_web_view_load_html(w->view, w->document.c_str(), kPageUri.data());
}

// Only the page's own first load: every other navigation and new window is ignored.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  HostWindow* w = find(id_of(data));
  // Loading the document raises a navigation decision of its own, which must pass once; afterwards
  // even the same address is turned down here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && w != nullptr && !w->initial_navigation_done) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && std::string_view(uri) == kPageUri) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  // The response to the page's own address also needs a decision, and it is judged by address
  // alone, with no regard to initial_navigation_done.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_response_get_uri(response);
    if (uri != nullptr && std::string_view(uri) == kPageUri) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  // Everything that did not match above ends here. TRUE tells WebKit that the decision has been
  // made, so its default handling does not run.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  HostWindow* w = find(id_of(data));
  if (w == nullptr || w->destroyed) return;
  // Markers and notices are sorted out before the runtime sees the message, so neither changes the
  // counters the driver reads.
  std::optional<std::string> text = text_of(webkit_javascript_result_get_js_value(result));
  // The test driver's marker: every message the page posted before it has been handled.
  if (const auto drained = read_drain_marker(text.value_or(std::string()))) {
    if (auto it = w->drains.find(*drained); it != w->drains.end()) {
      // Taken out of the map before it is called, so one marker answers one command once, and an
      // unknown number is dropped quietly.
      auto answer = std::move(it->second);
      w->drains.erase(it);
      answer(answer_ok("true"));
    }
    return;
  }
  // The page's word that it shows a generation is no event of the user's.
  if (const auto shown = read_applied_notice(text.value_or(std::string()))) {
    // Handled apart from the evaluation's answer in send_apply, which tracks `applied` for the
    // driver.
    w->runtime->page_applied(*shown);
    return;
  }
  ++w->messages;
  // An event the runtime does not take is counted, not reported.
  if (!w->runtime->dispatch(text.value_or(std::string()))) ++w->ignored;
}

// ----- window operations ------------------------------------------------------------------

GdkWindowEdge edge_of(ResizeEdge e) {
  switch (e) {
    case ResizeEdge::North: return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::South: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::East: return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::West: return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::SouthEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeEdge::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// CSS cursor names, which gdk_cursor_new_from_name looks up in the display's cursor theme.
const char* cursor_name(Cursor c) {
  switch (c) {
    case Cursor::Default: return "default";
    case Cursor::NorthResize: return "n-resize";
    case Cursor::SouthResize: return "s-resize";
    case Cursor::EastResize: return "e-resize";
    case Cursor::WestResize: return "w-resize";
    case Cursor::NorthEastResize: return "ne-resize";
    case Cursor::NorthWestResize: return "nw-resize";
    case Cursor::SouthEastResize: return "se-resize";
    case Cursor::SouthWestResize: return "sw-resize";
  }
  return "default";
}

// A drag starts only from a recorded press whose button is still down: a quick click on
// the bar, whose message arrives after the release, never leaves the window in a move.
bool button_still_down(HostWindow& w) {
  // The recorded flag is the cheap test. The device is asked as well because the release may have
  // happened without its event having been handled here yet.
  if (!w.press.down) return false;
  GdkWindow* gdk = gtk_widget_get_window(w.window);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w.window));
  GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
  // GDK has button masks for 1 to 5 only, so a side button with a higher number cannot be checked
  // and starts no drag.
  if (gdk == nullptr || pointer == nullptr || w.press.button < 1 || w.press.button > 5) return false;
  GdkModifierType mask = static_cast<GdkModifierType>(0);
  gdk_device_get_state(pointer, gdk, nullptr, &mask);
  // The masks are neighbouring bits: for button 3, GDK_BUTTON1_MASK is shifted by 2 and becomes
  // GDK_BUTTON3_MASK.
  return (mask & (GDK_BUTTON1_MASK << (w.press.button - 1))) != 0;
}

// Builds the window operations given to the user interface. Each function holds the id alone, so a
// copy of the handle may outlive the window: actions then do nothing and queries give a neutral
// value.
Window make_handle(std::uint64_t id) {
  // Wraps an action so that it runs on a living window and is skipped otherwise. Functions that
  // must return a value or answer a callback do the lookup themselves.
  const auto with = [id](auto fn) {
    return [id, fn](auto&&... args) {
      if (HostWindow* w = find(id); w != nullptr && !w->destroyed) fn(*w, args...);
    };
  };
  Window h;
  h.id = id;
  h.start_move = with([](HostWindow& w) {
    if (w.fullscreen || !button_still_down(w)) return;
    gtk_window_begin_move_drag(GTK_WINDOW(w.window), static_cast<gint>(w.press.button), static_cast<gint>(w.press.x_root),
                               static_cast<gint>(w.press.y_root), w.press.time);
    // The window manager holds the pointer during the drag, so the release may not arrive here;
    // without this the press would look open afterwards.
    w.press.down = false;
  });
  h.start_resize = with([](HostWindow& w, ResizeEdge edge) {
    if (!button_still_down(w)) return;
    gtk_window_begin_resize_drag(GTK_WINDOW(w.window), edge_of(edge), static_cast<gint>(w.press.button),
                                 static_cast<gint>(w.press.x_root), static_cast<gint>(w.press.y_root), w.press.time);
    w.press.down = false;
  });
  h.minimize = with([](HostWindow& w) { gtk_window_iconify(GTK_WINDOW(w.window)); });
  // Answers true at once after set_maximized(true), before GTK confirms it. If no confirmation
  // comes, it falls back to false 3 s after the request.
  h.is_maximized = [id] {
    HostWindow* w = find(id);
    if (w == nullptr || w->destroyed) return false;
    if (gtk_window_is_maximized(GTK_WINDOW(w->window))) return true;
    // A window manager that never answers leaves the window as it was.
    return w->maximize_asked && Clock::now() - *w->maximize_asked < kMaximizeAnswerWait;
  };
  h.set_maximized = with([](HostWindow& w, bool on) {
    if (on) {
      w.maximize_asked = Clock::now();
      gtk_window_maximize(GTK_WINDOW(w.window));
    } else {
      // Drops an unanswered request, or is_maximized would go on saying true for up to 3 s after
      // the window was told to shrink.
      w.maximize_asked.reset();
      gtk_window_unmaximize(GTK_WINDOW(w.window));
    }
  });
  // Takes the same path as the title bar's close button: hooks get CloseRequested first and
  // Destroyed after it.
  h.close = with([](HostWindow& w) { gtk_window_close(GTK_WINDOW(w.window)); });
  h.set_cursor = with([](HostWindow& w, Cursor c) {
    GdkDisplay* display = gtk_widget_get_display(w.window);
    GdkCursor* cursor = gdk_cursor_new_from_name(display, cursor_name(c));
    // The view has a GdkWindow of its own covering the top-level one, so setting the cursor on the
    // outer window alone would not show over the page. A widget not yet realized is skipped.
    for (GtkWidget* widget : {w.window, GTK_WIDGET(w.view)}) {
      if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_set_cursor(gdk, cursor);
    }
    if (cursor != nullptr) g_object_unref(cursor);
  });
  h.focus = with([](HostWindow& w) {
    // Raising the window is not enough for typing: the keyboard focus has to be on the web view
    // for keys to reach the page.
    gtk_window_present(GTK_WINDOW(w.window));
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
  });
  h.set_zoom = with([](HostWindow& w, double level) { webkit_web_view_set_zoom_level(w.view, level); });
  // Mapped alone does not do, since a window can be minimized while GTK still has it mapped.
  h.shown = [id] {
    HostWindow* w = find(id);
    return w != nullptr && !w->destroyed && !w->iconified && gtk_widget_get_mapped(w->window);
  };
  h.inner_size = [id] {
    HostWindow* w = find(id);
    // An unrealized window has no scale factor yet, so the default size is given instead of a
    // wrong conversion.
    if (w == nullptr || w->destroyed || !gtk_widget_get_realized(w->window)) return PhysicalSize{};
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
    const double s = scale_of(*w);
    // GTK measures in logical pixels and callers get physical ones: 1280 by 800 at scale 2 is
    // reported as 2560 by 1600.
    return PhysicalSize{std::llround(width * s), std::llround(height * s)};
  };
  h.outer_position = [id]() -> std::optional<PhysicalPosition> {
    HostWindow* w = find(id);
    // No position is told apart from a window at 0, 0, so callers cannot mistake one for the
    // other.
    if (w == nullptr || w->destroyed || !gtk_widget_get_realized(w->window)) return std::nullopt;
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
    const double s = scale_of(*w);
    return PhysicalPosition{std::llround(x * s), std::llround(y * s)};
  };
  h.scale_factor = [id] {
    HostWindow* w = find(id);
    return w == nullptr ? 1.0 : scale_of(*w);
  };
  h.add_event_hook = [id](std::function<void(WindowEvent)> fn) -> std::uint64_t {
    HostWindow* w = find(id);
    if (w == nullptr) return 0;
    // Ids start at 1, which leaves 0 to mean that the window was gone and nothing was added.
    const std::uint64_t hook = ++w->next_hook;
    w->hooks[hook] = std::move(fn);
    return hook;
  };
  h.remove_event_hook = [id](std::uint64_t hook) {
    if (HostWindow* w = find(id)) w->hooks.erase(hook);
  };
  h.eval = with([](HostWindow& w, std::string script) { evaluate(w, script, false, nullptr); });
  // Does not use `with`, which would drop the callback silently: a caller waiting for a result is
  // answered with nothing when the window is gone.
  h.eval_with_result = [id](std::string script, std::function<void(std::optional<std::string>)> done) {
    HostWindow* w = find(id);
    if (w == nullptr) {
      if (done) done(std::nullopt);
      return;
    }
    evaluate(*w, script, false, std::move(done));
  };
  return h;
}

// ----- executor ---------------------------------------------------------------------------

gboolean run_posted(gpointer data) {
  // Owns the posted function, so it is freed after its one run. G_SOURCE_REMOVE keeps the loop
  // from calling again with the freed pointer.
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
  (*fn)();
  return G_SOURCE_REMOVE;
}

// What a running timer needs: the window and our id to clear its map entry, and the function to
// call. The GLib source owns it.
struct TimerCall {
  std::uint64_t window = 0;
  std::uint64_t timer = 0;
  std::function<void()> fn;
};

gboolean run_timer(gpointer data) {
  auto* call = static_cast<TimerCall*>(data);
  // The entry goes before the function runs, so a cancel from inside it finds nothing and does not
  // remove the source that is just being run.
  if (HostWindow* w = find(call->window)) w->timers.erase(call->timer);
  call->fn();
  return G_SOURCE_REMOVE;
}

// GLib calls this whenever the source goes, whether the timer fired or was cancelled, so run_timer
// itself must not delete the call.
void free_timer(gpointer data) { delete static_cast<TimerCall*>(data); }

// Gives the runtime its way onto the main loop. `post` may be called from another thread and does
// not depend on the window; `after` and `cancel` use the window's maps without a lock and belong
// to the main thread.
Executor make_executor(std::uint64_t id) {
  Executor e;
  // GLib's main context takes sources from any thread.
  e.post = [](std::function<void()> fn) {
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new std::function<void()>(std::move(fn)), nullptr);
  };
  e.after = [id](std::chrono::milliseconds delay, std::function<void()> fn) -> std::uint64_t {
    HostWindow* w = find(id);
    // Timer ids start at 1, so 0 says that nothing was scheduled; passing it to `cancel` later
    // does no harm.
    if (w == nullptr || w->destroyed) return 0;
    const std::uint64_t timer = ++w->next_timer;
    auto* call = new TimerCall{id, timer, std::move(fn)};
    // A negative delay would turn into a huge unsigned number: -5 ms becomes 0 and fires on a
    // coming loop turn.
    const auto ms = static_cast<guint>(std::max<std::int64_t>(0, delay.count()));
    w->timers[timer] = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &run_timer, call, &free_timer);
    return timer;
  };
  e.cancel = [id](std::uint64_t timer) {
    HostWindow* w = find(id);
    if (w == nullptr) return;
    auto it = w->timers.find(timer);
    // A timer that has already fired is not in the map; removing its old source id could hit an
    // unrelated source.
    if (it == w->timers.end()) return;
    g_source_remove(it->second);
    w->timers.erase(it);
  };
  return e;
}

// ----- dialogs ----------------------------------------------------------------------------

struct FolderCall {
  // Carried by one open chooser from show_chooser to on_folder_response, which frees it.
  std::uint64_t window = 0;
  std::function<void(std::optional<std::filesystem::path>)> answer;
};

// Ends a chooser of any of the three kinds. Every response but accept answers with no path, so
// cancelling and closing look alike to the caller.
void on_folder_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FolderCall> call(static_cast<FolderCall*>(data));
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The file system's bytes, whatever their encoding; nothing for a location that is
    // not a local file.
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  // Gives up the reference the constructor returned. The path has been read by then, as it must
  // be.
  g_object_unref(dialog);
  HostWindow* w = find(call->window);
  // Once the window is freed there is nobody to tell: the answer is dropped along with the call.
  if (w == nullptr) return;
  --w->pickers_open;
  call->answer(std::move(chosen));
}

// A queued answer of the test driver, given later as a dialog answers; true when one was queued.
bool answer_from_queue(std::uint64_t id, HostWindow& w,
                       std::function<void(std::optional<std::filesystem::path>)>& answer) {
  // The callback is moved from only when an answer was queued. On false it is untouched, and the
  // caller goes on to give it to a real chooser.
  if (w.folder_answers.empty()) return false;
  std::optional<std::string> given = std::move(w.folder_answers.front());
  w.folder_answers.pop_front();
  // Given from the main loop and not within this call, so the code that asked has returned by the
  // time it is answered, as with a real dialog.
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted,
                  new std::function<void()>([id, given = std::move(given), answer = std::move(answer)] {
                    if (find(id) == nullptr) return;
                    answer(given ? std::optional<std::filesystem::path>(*given) : std::nullopt);
                  }),
                  nullptr);
  return true;
}

void show_chooser(HostWindow& w, std::uint64_t id, GtkFileChooserNative* chooser,
                  std::function<void(std::optional<std::filesystem::path>)> answer) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // Must be connected before the dialog is shown, and its count is taken back in
  // on_folder_response; the driver reads that count with "pickers".
  auto* call = new FolderCall{id, std::move(answer)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_folder_response), call);
  ++w.pickers_open;
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// GTK's native chooser: the desktop portal's dialog where a portal runs, GTK's own
// otherwise. The test driver's queued answer takes the place of the next one.
Dialogs make_dialogs(std::uint64_t id) {
  Dialogs d;
  d.id = id;
  d.pick_folder = [id](std::string title, std::function<void(std::optional<std::filesystem::path>)> answer) {
    HostWindow* w = find(id);
    // With the window gone no dialog opens and `answer` is not called.
    if (w == nullptr || w->destroyed) return;
    if (answer_from_queue(id, *w, answer)) return;
    // An empty title is passed as null, which leaves the choice of title to GTK.
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), GTK_WINDOW(w->window),
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    show_chooser(*w, id, chooser, std::move(answer));
  };
  d.save_file = [id](std::string title, std::string default_name, std::string filter_name, std::string extension,
                     std::function<void(std::optional<std::filesystem::path>)> answer) {
    HostWindow* w = find(id);
    if (w == nullptr || w->destroyed) return;
    if (answer_from_queue(id, *w, answer)) return;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(w->window),
                                                                GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), default_name.c_str());
    // The caller refuses an existing file itself, without replacing it.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), FALSE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, filter_name.c_str());
    gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the floating reference
    show_chooser(*w, id, chooser, std::move(answer));
  };
  d.open_file = [id](std::string filter_name, std::vector<std::string> patterns,
                     std::function<void(std::optional<std::filesystem::path>)> answer) {
    // Unlike the other two, this one takes no queued answer and opens a real chooser, which the
    // driver can work with file-chooser, file-select and file-respond.
    HostWindow* w = find(id);
    if (w == nullptr || w->destroyed) return;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(nullptr, GTK_WINDOW(w->window), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, filter_name.c_str());
    for (const std::string& pattern : patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the floating reference
    // The folder chooser's answer path fits a file as well: the chosen file's name, or nothing.
    show_chooser(*w, id, chooser, std::move(answer));
  };
  return d;
}

// The open chooser dialog of GTK's own (where no portal answers), for the test driver.
GtkFileChooser* open_chooser_dialog() {
  // The list is ours to free but its windows are not. With several visible choosers the last in
  // the list is taken.
  GList* tops = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  for (GList* l = tops; l != nullptr; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      found = GTK_FILE_CHOOSER(l->data);
    }
  }
  g_list_free(tops);
  return found;
}

// {"open":..,"action":..,"multiple":..,"filters":[..],"filter":..,"selected":..,"accepts":[..]}: which of
// `names` the chosen filter lets through.
std::string chooser_json(const std::vector<std::string>& names) {
  GtkFileChooser* chooser = open_chooser_dialog();
  // The facts below need a dialog to read them from, so without one the object has this single
  // member.
  if (chooser == nullptr) return "{\"open\":false}";
  std::string out = "{\"open\":true,\"action\":";
  out += gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_OPEN ? "\"open\"" : "\"other\"";
  out += ",\"multiple\":";
  out += gtk_file_chooser_get_select_multiple(chooser) ? "true" : "false";
  out += ",\"filters\":[";
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* l = filters; l != nullptr; l = l->next) {
    if (l != filters) out += ",";
    // GTK may return null for an unnamed filter, and an empty string is written instead; the same
    // is done for the current filter and the selected file.
    const gchar* name = gtk_file_filter_get_name(GTK_FILE_FILTER(l->data));
    out += json_string(name != nullptr ? name : "");
  }
  g_slist_free(filters);
  GtkFileFilter* current = gtk_file_chooser_get_filter(chooser);
  const gchar* current_name = current != nullptr ? gtk_file_filter_get_name(current) : nullptr;
  out += "],\"filter\":" + json_string(current_name != nullptr ? current_name : "");
  gchar* selected = gtk_file_chooser_get_filename(chooser);
  out += ",\"selected\":" + json_string(selected != nullptr ? selected : "");
  g_free(selected);
  out += ",\"accepts\":[";
  bool first = true;
  for (const std::string& name : names) {
    GtkFileFilterInfo info{};
    // Only the display name is filled in, which is what a filter made of name patterns asks for;
    // no file needs to exist.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name.c_str();
    // Without a chosen filter the list stays empty, although the dialog itself would then show
    // every file.
    if (current == nullptr || !gtk_file_filter_filter(current, &info)) continue;
    if (!first) out += ",";
    first = false;
    out += json_string(name);
  }
  return out + "]}";
}

// ----- the page ---------------------------------------------------------------------------

std::string base_document(std::string_view stylesheet) {
  // A copy, because the text is changed before it goes into the page: "</style" inside a string
  // becomes "<\/style". The search goes on 3 characters later, just past the replacement.
  std::string css(stylesheet);
  // The style element ends at "</style": an escaped slash reads the same to CSS.
  for (std::size_t at = css.find("</"); at != std::string::npos; at = css.find("</", at + 3)) css.replace(at, 2, "<\\/");
  // The policy allows inline styles and data: images and fonts and nothing else, so the page
  // fetches nothing and runs no script of its own. The bridge is injected as a user script
  // instead, and markup goes into the empty #root.
  return "<!doctype html><html><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "img-src data:; font-src data:\"><style>" +
         css + "</style></head><body><div id=\"root\"></div></body></html>";
}

void add_script(WebKitUserContentManager* content, std::string_view source) {
  const std::string text(source);
  // Runs in a separate script world, so page scripts do not see its globals, while both work on
  // the same DOM. It starts before the body is parsed, so a script cannot count on #root existing
  // yet.
  WebKitUserScript* script =
      webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld.data(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The manager holds its own reference to the script.
  webkit_user_script_unref(script);
}

// ----- driver -----------------------------------------------------------------------------

std::pair<std::string, std::string> split_args(std::string_view rest) {
  // Only the first tab splits, so the second part may hold more of them: "a<tab>b<tab>c" gives "a"
  // and "b<tab>c". Without a tab the second part is empty.
  const std::size_t tab = rest.find('\t');
  if (tab == std::string_view::npos) return {std::string(rest), {}};
  return {std::string(rest.substr(0, tab)), std::string(rest.substr(tab + 1))};
}

std::string window_json(HostWindow& w) {
  // Read through the same handle the interface uses, so size and position are physical pixels.
  const PhysicalSize size = w.handle.inner_size();
  const std::optional<PhysicalPosition> at = w.handle.outer_position();
  base::json::writer::Writer j;
  j.begin_object();
  j.key("x");
  // A missing position is written as 0, so here it cannot be told from a window in the corner.
  j.i64(at ? at->x : 0);
  j.key("y");
  j.i64(at ? at->y : 0);
  j.key("width");
  j.i64(size.width);
  j.key("height");
  j.i64(size.height);
  j.key("scale");
  j.f64(scale_of(w));
  j.key("maximized");
  j.boolean(!w.destroyed && gtk_window_is_maximized(GTK_WINDOW(w.window)));
  j.key("iconified");
  j.boolean(w.iconified);
  j.key("fullscreen");
  j.boolean(w.fullscreen);
  j.end_object();
  std::string text = std::move(j).text();
  // One line: the pretty writer's line breaks and indentation go.
  std::string line;
  for (char c : text) {
    // Dropping every space is harmless because the keys and the numeric and boolean values contain
    // none; a text value added here would lose its spaces.
    if (c != '\n' && c != ' ') line += c;
  }
  return line;
}

// Whether every pixel has the first one's colour: a web view that painted nothing.
bool surface_one_colour(cairo_surface_t* surface) {
  // Cairo may still have drawing to finish; the bytes are valid for reading only after a flush.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // An image without pixels counts as blank, so the caller treats it like a view that painted
  // nothing.
  if (data == nullptr || width <= 0 || height <= 0) return true;
  // In RGB24 the top byte of each pixel is undefined and must be masked out, or equal colours
  // could compare as different. Formats with alpha compare all 32 bits.
  const std::uint32_t mask = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 ? 0x00ffffffu : 0xffffffffu;
  const auto pixel = [&](int x, int y) {
    std::uint32_t v = 0;
    std::memcpy(&v, data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4, 4);
    return v & mask;
  };
  const std::uint32_t first = pixel(0, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (pixel(x, y) != first) return false;
    }
  }
  return true;
}

bool pixbuf_one_colour(GdkPixbuf* pixels) {
  const guchar* data = gdk_pixbuf_read_pixels(pixels);
  const int width = gdk_pixbuf_get_width(pixels);
  const int height = gdk_pixbuf_get_height(pixels);
  const int stride = gdk_pixbuf_get_rowstride(pixels);
  const int channels = gdk_pixbuf_get_n_channels(pixels);
  if (data == nullptr || width <= 0 || height <= 0) return true;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows may be padded, so each starts at a multiple of the row stride and not of width times
      // channels.
      const guchar* at = data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * channels;
      if (std::memcmp(at, data, static_cast<std::size_t>(channels)) != 0) return false;
    }
  }
  return true;
}

std::string hex_colour(unsigned r, unsigned g, unsigned b) {
  char text[8];
  // Each part is cut to its low byte here, so callers may pass shifted pixels as they are:
  // 0xff1a2b3c gives "#1a2b3c". Seven characters and the end mark fill the 8 bytes exactly.
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r & 0xffu, g & 0xffu, b & 0xffu);
  return text;
}

std::string surface_first_colour(cairo_surface_t* surface) {
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (data == nullptr || cairo_image_surface_get_width(surface) <= 0) return "";
  // Cairo keeps a pixel as one 32-bit number in the machine's byte order, so the colour is taken
  // by shifting and not byte by byte.
  std::uint32_t v = 0;
  std::memcpy(&v, data, 4);
  return hex_colour(v >> 16, v >> 8, v);
}

std::string pixbuf_first_colour(GdkPixbuf* pixels) {
  const guchar* data = gdk_pixbuf_read_pixels(pixels);
  if (data == nullptr || gdk_pixbuf_get_width(pixels) <= 0) return "";
  // A pixbuf stores red, green and blue as separate bytes in that order, unlike a cairo surface.
  return hex_colour(data[0], data[1], data[2]);
}

std::string picture_json(const std::string& path, int width, int height, bool one_colour, const std::string& first) {
  return "{\"path\":" + json_string(path) + ",\"width\":" + std::to_string(width) + ",\"height\":" +
         std::to_string(height) + ",\"one_colour\":" + (one_colour ? "true" : "false") +
         ",\"first_colour\":" + json_string(first) + "}";
}

// Carries one snapshot command through its steps: the page's picture is stored in `page_json`,
// then the window's is added and `answer` is called once. One step at a time owns it and hands it
// to the next.
struct SnapshotCall {
  std::uint64_t window = 0;
  std::string file;
  std::function<void(std::string)> answer;
  std::string page_json;
  int attempts = 0;
};

// The web view paints the window after its own snapshot has been answered, so a window
// grab right after a change can still show the previous, or no, frame: a one-colour grab
// is taken again every 50 ms, up to 2 s, before it is reported.
gboolean grab_window_pixels(gpointer data) {
  // Owns the call for this try; `release` below passes it on to the next timer, and the other
  // paths free it after answering.
  std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
  HostWindow* w = find(call->window);
  if (w == nullptr || w->destroyed) {
    call->answer(answer_error("snapshot failed: the window is gone"));
    return G_SOURCE_REMOVE;
  }
  const std::string window = call->file + "-window.png";
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  GdkPixbuf* pixels = gdk == nullptr ? nullptr
                                     : gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk),
                                                                  gdk_window_get_height(gdk));
  const bool one_colour = pixels == nullptr || pixbuf_one_colour(pixels);
  // After 40 repeats the picture is accepted even if it is one colour, since a window may really
  // look like that; `one_colour` in the answer says so.
  if (one_colour && call->attempts < 40) {
    if (pixels != nullptr) g_object_unref(pixels);
    ++call->attempts;
    g_timeout_add(50, &grab_window_pixels, call.release());
    return G_SOURCE_REMOVE;
  }
  int window_w = 0;
  int window_h = 0;
  bool window_ok = false;
  std::string window_first;
  if (pixels != nullptr) {
    window_w = gdk_pixbuf_get_width(pixels);
    window_h = gdk_pixbuf_get_height(pixels);
    window_first = pixbuf_first_colour(pixels);
    window_ok = gdk_pixbuf_save(pixels, window.c_str(), "png", nullptr, nullptr) != FALSE;
    g_object_unref(pixels);
  }
  // Also reached when no pixels could be had at all, because window_ok is set only by a successful
  // save.
  if (!window_ok) {
    call->answer(answer_error("snapshot could not be written to " + call->file));
    return G_SOURCE_REMOVE;
  }
  call->answer(answer_ok("{\"page\":" + call->page_json + ",\"window\":" +
                         picture_json(window, window_w, window_h, one_colour, window_first) + "}"));
  return G_SOURCE_REMOVE;
}

void snapshot_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  HostWindow* w = find(call->window);
  // The three causes share one answer. Without an error from WebKit it was the window that went,
  // and a surface already received must still be released.
  if (surface == nullptr || w == nullptr || w->destroyed) {
    const std::string why = error != nullptr ? error->message : "the window is gone";
    if (error != nullptr) g_error_free(error);
    if (surface != nullptr) cairo_surface_destroy(surface);
    call->answer(answer_error("snapshot failed: " + why));
    return;
  }
  // The command's argument is a prefix: for "/tmp/a" the files are /tmp/a-page.png and
  // /tmp/a-window.png.
  const std::string page = call->file + "-page.png";
  const int page_w = cairo_image_surface_get_width(surface);
  const int page_h = cairo_image_surface_get_height(surface);
  const bool page_one_colour = surface_one_colour(surface);
  const std::string page_first = surface_first_colour(surface);
  const bool page_ok = cairo_surface_write_to_png(surface, page.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!page_ok) {
    call->answer(answer_error("snapshot could not be written to " + call->file));
    return;
  }
  call->page_json = picture_json(page, page_w, page_h, page_one_colour, page_first);
  // The page's part is complete; the first window grab is made directly, and later tries come from
  // its timer.
  grab_window_pixels(call.release());
}

void eval_command(HostWindow& w, const std::string& script, bool page_world, std::function<void(std::string)> answer) {
  // The text is encoded once more as a JSON string, so a script that results in 42 is answered
  // with "42", a string and not a number.
  evaluate(w, script, page_world, [answer = std::move(answer)](std::optional<std::string> value) {
    answer(value ? answer_ok(json_string(*value)) : answer_error("the script failed"));
  });
}

// Runs one driver command, given as a name, a space and the rest of the line. For "input
// #name<tab>Bob" the arguments are "#name" and "Bob", and the script is
// __olvet_driver.input("#name","Bob"). Each branch must see to it that `answer` is called once,
// now or later, because run_commands holds the queue until then.
void execute(HostWindow& w, const std::string& line, std::function<void(std::string)> answer) {
  const std::size_t space = line.find(' ');
  const std::string name = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  const std::pair<std::string, std::string> args = split_args(rest);
  const std::string& first = args.first;
  const std::string& second = args.second;
  // Moves `answer` out, so a branch that uses this must return right after it.
  const auto driver = [&](std::string_view fn, bool two) {
    std::string script = "__olvet_driver." + std::string(fn) + "(" + json_string(first);
    if (two) script += "," + json_string(second);
    script += ")";
    eval_command(w, script, false, std::move(answer));
  };
  if (name == "text") return eval_command(w, "document.getElementById('root').innerText", false, std::move(answer));
  if (name == "html") return eval_command(w, "document.getElementById('root').innerHTML", false, std::move(answer));
  if (name == "eval") return eval_command(w, rest, false, std::move(answer));
  // The rest of the line runs in the page's own world, where the bridge's globals are not visible;
  // "eval" runs beside the bridge.
  if (name == "eval-page") return eval_command(w, rest, true, std::move(answer));
  if (name == "click" || name == "dblclick" || name == "hover" || name == "leave" || name == "rect") {
    return driver(name, false);
  }
  if (name == "input" || name == "change" || name == "key") return driver(name, true);
  if (name == "window") return answer(answer_ok(window_json(w)));
  if (name == "messages") return answer(answer_ok(std::to_string(w.messages)));
  if (name == "marks") return answer(answer_ok(launch_marks::json()));
  if (name == "folder") {
    // Queues the answer for a later picker and opens nothing; "cancel" stands for a dialog closed
    // without a choice.
    w.folder_answers.push_back(rest == "cancel" ? std::nullopt : std::optional<std::string>(rest));
    return answer(answer_ok("true"));
  }
  if (name == "pickers") return answer(answer_ok(std::to_string(w.pickers_open)));
  if (name == "drain") {
    const std::uint64_t n = ++w.next_drain;
    // Stored under its number before the marker is posted. Messages arrive in the order the page
    // sent them, so when the marker is back the earlier ones have been dispatched.
    w.drains[n] = std::move(answer);
    evaluate(w, "window.webkit.messageHandlers.olvet.postMessage(JSON.stringify({drained: " + std::to_string(n) + "}))",
             false, nullptr);
    return;
  }
  // GTK's own file chooser, driven as a user would: its facts, a file selected, a button.
  if (name == "file-chooser") {
    std::vector<std::string> names;
    for (std::string_view r = rest; !r.empty();) {
      const std::size_t sp = r.find(' ');
      // A space at the front gives an empty piece, which is skipped, so doubled spaces do no harm:
      // "a.md  b.txt" is two names.
      if (sp != 0) names.emplace_back(r.substr(0, sp));
      r = sp == std::string_view::npos ? std::string_view() : r.substr(sp + 1);
    }
    return answer(answer_ok(chooser_json(names)));
  }
  if (name == "file-select" || name == "file-respond") {
    GtkFileChooser* chooser = open_chooser_dialog();
    if (chooser == nullptr) return answer(answer_error("no file chooser is open"));
    if (name == "file-select") {
      return answer(answer_ok(gtk_file_chooser_set_filename(chooser, rest.c_str()) ? "true" : "false"));
    }
    // Sends the response a button would send, so the chooser's own signal leads to
    // on_folder_response as for a user.
    gtk_dialog_response(GTK_DIALOG(chooser), rest == "accept" ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    return answer(answer_ok("true"));
  }
  if (name == "snapshot") {
    // The answer travels with the call; snapshot_done or grab_window_pixels gives it.
    auto* call = new SnapshotCall{w.id, rest, std::move(answer), std::string(), 0};
    webkit_web_view_get_snapshot(w.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 &snapshot_done, call);
    return;
  }
  if (name == "close") {
    // Answered before the window starts to go, as run_commands takes no further command once it is
    // destroyed.
    answer(answer_ok("true"));
    gtk_window_close(GTK_WINDOW(w.window));
    return;
  }
  answer(answer_error("unknown command: " + name));
}

// True when the page shows the newest render. With generation 5 made and 4 answered it is false,
// even if nothing is in flight at that moment.
bool page_settled(const HostWindow& w) {
  return w.loaded && !w.runtime->render_pending() && w.applies_in_flight == 0 && !w.unsent &&
         w.applied == w.runtime->generation();
}

// Runs the waiting commands one at a time, each once the page shows the latest render.
void run_commands(HostWindow& w) {
  while (!w.command_running && !w.commands.empty() && !w.destroyed) {
    // Renders at once what would otherwise wait for the loop. Before the load has finished this is
    // pointless, as the page could not take it.
    if (w.loaded && w.runtime->render_pending()) w.runtime->render_now();
    // Nothing is polled: the answer to an apply and the end of a load each call this function
    // again.
    if (!page_settled(w)) return;
    PendingCommand next = std::move(w.commands.front());
    w.commands.pop_front();
    // Set before execute, since many commands answer within that call and clear it there. The loop
    // then goes on directly, after another check that the page is settled.
    w.command_running = true;
    const std::uint64_t id = w.id;
    execute(w, next.line, [id, answer = std::move(next.answer)](std::string text) {
      answer(std::move(text));
      // The window is looked up again because the answer can come long after, when it may have
      // been freed.
      if (HostWindow* w = find(id)) {
        w->command_running = false;
        // The next command waits for the renders this one asked for.
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
              if (HostWindow* w = find(id_of(data))) run_commands(*w);
              return G_SOURCE_REMOVE;
            },
            id_pointer(id), nullptr);
      }
    });
  }
}

void queue_command(HostWindow& w, std::string line, std::function<void(std::string)> answer) {
  // Goes behind the commands already waiting, and runs within this call if the page is settled and
  // none is ahead.
  w.commands.push_back(PendingCommand{std::move(line), std::move(answer)});
  run_commands(w);
}

gboolean on_driver_input(GIOChannel*, GIOCondition, gpointer data) {
  HostWindow* w = find(id_of(data));
  if (w == nullptr) return G_SOURCE_REMOVE;
  char buffer[65536];
  const ssize_t n = ::read(w->driver_in.get(), buffer, sizeof buffer);
  // The FIFO does not block, so a read may find nothing; the watch stays for the next bytes.
  if (n <= 0) return G_SOURCE_CONTINUE;
  w->driver_buffer.append(buffer, static_cast<std::size_t>(n));
  // A read may hold several commands or part of one: "window<newline>text<newline>ht" queues two,
  // and "ht" stays in the buffer until its line break comes.
  for (std::size_t nl = w->driver_buffer.find('\n'); nl != std::string::npos; nl = w->driver_buffer.find('\n')) {
    std::string line = w->driver_buffer.substr(0, nl);
    w->driver_buffer.erase(0, nl + 1);
    const int out = w->driver_out.get();
    queue_command(*w, std::move(line), [out](std::string text) {
      text += '\n';
      (void)base::atomic_file::write_all(out, text);
    });
  }
  return G_SOURCE_CONTINUE;
}

// Both FIFOs are opened for reading and writing, so neither open blocks and the command
// FIFO never reads as ended while the test is between commands.
void start_driver(HostWindow& w, const std::string& dir) {
  w.driver_in.reset(::open((dir + "/commands").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  w.driver_out.reset(::open((dir + "/answers").c_str(), O_RDWR | O_CLOEXEC));
  if (!w.driver_in || !w.driver_out) {
    std::fprintf(stderr, "olvet: the test driver's FIFOs in %s could not be opened\n", dir.c_str());
    // The window works on without a driver; the channel and watch stay unset, which free_window
    // allows for.
    return;
  }
  // The channel does not close the descriptor when it is released; `driver_in` remains its owner.
  w.driver_channel = g_io_channel_unix_new(w.driver_in.get());
  w.driver_watch = g_io_add_watch(w.driver_channel, G_IO_IN, &on_driver_input, id_pointer(w.id));
}

// WebKit gives threads of the window's process a real-time policy where it may (as root,
// or through RealtimeKit), and one of them waits for the others by spinning: on a busy
// machine it then holds its CPU against every ordinary thread there (the web process's,
// the frame clock's, the one it waits for) until the kernel's share for ordinary threads
// comes, 950 ms later, and the window answers nothing meanwhile. The window's threads stay
// ordinary ones; an engine without the switch is left as it is. Called once the engine has
// started (its first view made): before, the engine has no registry of its threads.
void keep_engine_threads_ordinary() {
  using Singleton = void* (*)();
  using SetEnabled = void (*)(void*, bool);
  // Looked up by mangled name in the libraries already loaded, so there is no link-time need for
  // them. The setter is a member function and takes its object as the first argument, hence the
  // plain function pointer types.
  auto singleton =
      reinterpret_cast<Singleton>(base::late_library::function(RTLD_DEFAULT, "_ZN3WTF15RealTimeThreads9singletonEv"));
  auto set_enabled = reinterpret_cast<SetEnabled>(
      base::late_library::function(RTLD_DEFAULT, "_ZN3WTF15RealTimeThreads10setEnabledEb"));
  if (singleton != nullptr && set_enabled != nullptr) set_enabled(singleton(), false);
}

}  // namespace

// ----- public -----------------------------------------------------------------------------

bool open_display() {
  // GTK is initialized on the first call and the outcome is kept, so a failure is not tried again
  // later in the process.
  static const bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
  return opened;
}

// Creates the window record, the GTK window, the web view and the runtime, starts the page load
// and makes the first render. A display must have been opened before. The returned pointer stays
// owned by the window map and is valid until free_window.
HostWindow* open_window(OpenOptions options) {
  launch_marks::mark("window asked for");
  const std::uint64_t id = ++g_next_window;
  auto owned = std::make_unique<HostWindow>();
  HostWindow* w = owned.get();
  w->id = id;
  w->quit_on_destroy = options.quit_on_destroy;
  // Registered before any signal is connected, because handlers find the window by its id.
  windows().emplace(id, std::move(owned));

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w->window);
  gtk_window_set_title(win, options.config.title.c_str());
  gtk_window_set_decorated(win, options.config.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(win, options.config.resizable ? TRUE : FALSE);
  gtk_window_set_keep_above(win, options.config.always_on_top ? TRUE : FALSE);
  gtk_window_set_keep_below(win, FALSE);
  GdkGeometry hints{};
  hints.min_width = static_cast<gint>(std::lround(options.config.min_width));
  hints.min_height = static_cast<gint>(std::lround(options.config.min_height));
  gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(win, static_cast<gint>(std::lround(options.config.width)),
                              static_cast<gint>(std::lround(options.config.height)));
  if (options.config.position) {
    // Only a frame that some monitor's work area meets: a window saved on a monitor that
    // is gone would open out of reach.
    const Frame frame{options.config.position->first, options.config.position->second, options.config.width,
                      options.config.height};
    std::vector<Frame> areas;
    GdkDisplay* display = gdk_display_get_default();
    const int monitors = display == nullptr ? 0 : gdk_display_get_n_monitors(display);
    for (int i = 0; i < monitors; ++i) {
      GdkRectangle r{};
      gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &r);
      areas.push_back(Frame{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
                            static_cast<double>(r.height)});
    }
    // If no work area is met, the saved position is dropped and the window manager places the
    // window.
    if (frame_meets_any(frame, areas)) {
      gtk_window_move(win, static_cast<gint>(std::lround(frame.x)), static_cast<gint>(std::lround(frame.y)));
    }
  }

  w->content = webkit_user_content_manager_new();
  add_script(w->content, bridge_script());
  const char* driver_dir = std::getenv(kDriverVariable.data());
  // An empty variable counts as unset.
  const bool driver = driver_dir != nullptr && *driver_dir != '\0';
  if (options.test_helpers || driver) add_script(w->content, driver_script());
  // Connected before the handler is registered, so no message can come in unheard.
  g_signal_connect(w->content, "script-message-received::olvet", G_CALLBACK(on_script_message), id_pointer(id));
  webkit_user_content_manager_register_script_message_handler_in_world(w->content, "olvet", kWorld.data());
  w->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(w->content));
  // The engine is set up by its first view.
  keep_engine_threads_ordinary();
  // The view keeps the manager alive from here, so `content` is a borrowed pointer.
  g_object_unref(w->content);
  launch_marks::mark("web view made");
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  // Script elements and event attributes in the rendered markup do not run. The injected user
  // scripts and evaluated scripts still do.
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The copy button's fallback copies through a selected text area.
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), id_pointer(id));
  g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), id_pointer(id));
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), id_pointer(id));
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(on_button_press), id_pointer(id));
  g_signal_connect(w->view, "button-release-event", G_CALLBACK(on_button_release), id_pointer(id));
  g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), id_pointer(id));
  g_signal_connect(w->window, "window-state-event", G_CALLBACK(on_window_state), id_pointer(id));
  g_signal_connect(w->window, "key-press-event", G_CALLBACK(on_key_press), id_pointer(id));
  g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), id_pointer(id));
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), id_pointer(id));
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

  w->handle = make_handle(id);
  w->pool = std::make_unique<BlockingPool>();
  Platform platform;
  platform.executor = make_executor(id);
  platform.clock = system_clock();
  // Holds the pool's plain pointer, which is why free_window ends the runtime before the pool.
  platform.submit = [pool = w->pool.get()](std::function<void()> job) { pool->submit(std::move(job)); };
  platform.window = w->handle;
  platform.dialogs = make_dialogs(id);
  platform.commit = [id](std::uint64_t generation, const std::string& html) {
    if (HostWindow* w = find(id)) commit(*w, generation, html);
  };
  platform.page_says_shown = true;
  w->runtime = std::make_unique<Runtime>(std::move(platform), [root = std::move(options.root)](Cx& cx) {
    launch_marks::mark("render began");
    return root(cx);
  });

  // Kept in the window because the same text is loaded again if the web process dies.
  w->document = base_document(options.stylesheet);
  webkit_web_view_load_html(w->view, w->document.c_str(), kPageUri.data());
  gtk_widget_show_all(w->window);
  // The load has only been started, so this render lands in `unsent` and on_load_changed sends it.
  w->runtime->render_now();
  // Comes last, since a command needs the runtime and the view in place.
  if (driver) start_driver(*w, driver_dir);
  return w;
}

bool is_open(const HostWindow* window) { return window != nullptr && !window->destroyed; }

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // A tick wakes the blocking iteration so the deadline is seen.
  const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Asked before the loop turns, so a condition that already holds gives true even with a zero
  // timeout.
  bool held = done();
  while (!held && Clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  // The tick would otherwise go on waking the loop after this returns.
  g_source_remove(tick);
  return held;
}

void pump_for(std::chrono::milliseconds duration) {
  (void)pump_until([] { return false; }, duration);
}

void pump_pending() {
  // Bounded: a source that is ready again after each run would hold the loop forever.
  for (int i = 0; i < 10000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

// Runs a driver command from within the process and turns the main loop until it is answered.
// After a timeout the command is still queued or running and may take effect later.
std::string command(HostWindow* window, std::string_view line, std::chrono::milliseconds timeout) {
  if (window == nullptr) return answer_error("no window");
  // Shared with the callback, because a late answer can come after this function has returned.
  auto answered = std::make_shared<std::optional<std::string>>();
  queue_command(*window, std::string(line), [answered](std::string text) { *answered = std::move(text); });
  if (!pump_until([&] { return answered->has_value(); }, timeout)) return answer_error("no answer in time");
  return **answered;
}

void free_window(HostWindow* window) {
  if (window == nullptr) return;
  const std::uint64_t id = window->id;
  // Hooks get Destroyed and the timers are removed while the runtime still exists.
  if (!window->destroyed) gtk_widget_destroy(window->window);
  // The watch and the channel go before the descriptors they read from are closed.
  if (window->driver_watch != 0) g_source_remove(window->driver_watch);
  if (window->driver_channel != nullptr) g_io_channel_unref(window->driver_channel);
  window->driver_in.reset();
  window->driver_out.reset();
  // The runtime's scopes go before the pool they may have jobs on.
  window->runtime.reset();
  // Frees the record; from here a pending callback finds no window for its id, and the caller's
  // pointer is invalid.
  windows().erase(id);
}

// This and the accessors below need a window that has not been freed; only is_open and free_window
// accept null.
Runtime& runtime_of(HostWindow* window) { return *window->runtime; }

std::uint64_t ignored_messages(const HostWindow* window) { return window->ignored; }
const Window& window_of(HostWindow* window) { return window->handle; }
ApplyTiming last_apply(const HostWindow* window) { return window->last_apply; }
bool settled(const HostWindow* window) { return page_settled(*window); }

// The shell that the dashboard is launched with. Its `run` opens one window and blocks in gtk_main
// until that window is destroyed; open_display must have succeeded before.
DesktopShell desktop_shell() {
  DesktopShell shell;
  shell.open_display = &open_display;
  shell.run = [](const WindowConfig& config, std::string_view stylesheet, RootComponent root) {
    OpenOptions options;
    options.config = config;
    options.stylesheet = std::string(stylesheet);
    options.root = std::move(root);
    options.quit_on_destroy = true;
    (void)open_window(std::move(options));
    gtk_main();
  };
  return shell;
}

}  // namespace olvet::ui::host
