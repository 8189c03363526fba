/*
 * Turns text commands and JSON answers into checks that a test can make on a live window.
 * MountedWindow sends each line to the host and passes the reply through parse_answer; geometry,
 * rectangles and snapshots are then parsed from that answer's text. Parsing reports bad JSON
 * through default values or a failed Answer. A window must be opened before any command, and its
 * destructor frees it and runs the main loop once more.
 */
#include "tests/src/ui/host/window_test_host.hpp"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tests/src/ui/host/x_display.hpp"

// POSIX leaves this declaration to the program. The spawned xdotool gets this process's
// environment, where an X client looks for DISPLAY.
extern char** environ;

namespace ui_host_test {

namespace host = olvet::ui::host;
using namespace std::chrono_literals;

// Strings lose their JSON quotes and other values stay JSON, so "abc" comes back as abc and the
// number 3 as the text 3. A line that isn't a JSON object becomes a failed answer quoting that
// line.
Answer parse_answer(const std::string& line) {
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {false, "not an answer: " + line};
  if (!j.value("ok", false)) return {false, j.value("error", std::string("no error text"))};
  const nlohmann::json& value = j["value"];
  return {true, value.is_string() ? value.get<std::string>() : value.dump()};
}

Geometry parse_geometry(const std::string& json) {
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  Geometry g;
  if (!j.is_object()) return g;
  // The type of the default decides the type read: 0LL reads a long long, where a plain 0 would
  // read an int.
  g.x = j.value("x", 0LL);
  g.y = j.value("y", 0LL);
  g.width = j.value("width", 0LL);
  g.height = j.value("height", 0LL);
  g.scale = j.value("scale", 1.0);
  g.maximized = j.value("maximized", false);
  g.iconified = j.value("iconified", false);
  return g;
}

Snapshot parse_snapshot(const std::string& json) {
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  Snapshot s;
  if (!j.is_object()) return s;
  // A missing picture reads as zero-sized and one_colour true, so it fails the checks in
  // expect_real_pictures instead of passing unnoticed.
  const auto picture = [](const nlohmann::json& p) {
    return Picture{p.value("path", std::string()), p.value("width", 0), p.value("height", 0),
                   p.value("one_colour", true), p.value("first_colour", std::string())};
  };
  s.page = picture(j.value("page", nlohmann::json::object()));
  s.window = picture(j.value("window", nlohmann::json::object()));
  return s;
}

// These checks don't stop the test, so one bad picture doesn't hide the other. The sizes are
// compared with the geometry as it stands, with no scale applied here.
void expect_real_pictures(const Snapshot& shot, const Geometry& geometry, std::string_view plain) {
  for (const Picture* p : {&shot.page, &shot.window}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(p->path)) << p->path;
    EXPECT_EQ(p->width, geometry.width) << p->path;
    EXPECT_EQ(p->height, geometry.height) << p->path;
    if (plain.empty()) {
      EXPECT_FALSE(p->one_colour) << p->path << " is one colour: nothing was painted";
    } else {
      EXPECT_EQ(p->first_colour, plain) << p->path << ": the page's surface was not painted";
    }
  }
}

// Only the page offset is scaled, not the window's origin. With a rectangle at x 10, width 100,
// scale 2 and window x 50, the middle is 60, scaled to 120, giving 170 on the screen.
std::pair<long long, long long> rect_middle_on_screen(const std::string& rect_json, const Geometry& geometry) {
  const nlohmann::json r = nlohmann::json::parse(rect_json, nullptr, false);
  if (!r.is_object()) return {0, 0};
  const double x = r.value("x", 0.0) + r.value("width", 0.0) / 2;
  const double y = r.value("y", 0.0) + r.value("height", 0.0) / 2;
  return {geometry.x + std::llround(x * geometry.scale), geometry.y + std::llround(y * geometry.scale)};
}

std::string snapshot_base(std::string_view label) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info == nullptr ? "window" : std::string(info->test_suite_name()) + "." + info->name();
  // Names of parameterized tests hold slashes, which a path would take as folders: suite A/B, test
  // C/0 and label x give A_B.C_0-x. The label itself isn't changed.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return (snapshot_dir() / (name + "-" + std::string(label))).string();
}

MountedWindow::~MountedWindow() {
  host::free_window(window_);
  // What the window's end left ready to run (the view's teardown) runs before the next
  // window opens.
  host::pump_pending();
}

Answer MountedWindow::try_run(std::string_view line) { return parse_answer(host::command(window_, line)); }

std::string MountedWindow::run(std::string_view line) {
  // A failure is recorded but the caller goes on with an empty string; geometry() then yields its
  // default values.
  const Answer a = try_run(line);
  EXPECT_TRUE(a.ok) << line << ": " << a.value;
  return a.ok ? a.value : std::string();
}

void MountedWindow::input(std::string_view selector, std::string_view value) {
  // A tab divides the selector from the value because a selector may hold spaces, as in ".ceditor
  // textarea".
  run("input " + std::string(selector) + "\t" + std::string(value));
}
void MountedWindow::change(std::string_view selector, std::string_view value) {
  run("change " + std::string(selector) + "\t" + std::string(value));
}
void MountedWindow::key(std::string_view selector, std::string_view key) {
  run("key " + std::string(selector) + "\t" + std::string(key));
}

std::pair<long long, long long> MountedWindow::screen_point(std::string_view selector) {
  return rect_middle_on_screen(run("rect " + std::string(selector)), geometry());
}

void MountedWindow::xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> text = {"xdotool"};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of `text`, so that vector must be complete before this
  // loop and unchanged until the spawn.
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
  int status = -1;
  // WNOHANG makes waitpid return at once while the child runs, so the main loop keeps handling the
  // window's events between checks. A blocking wait would stop it.
  const bool ended = host::pump_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 15s);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed: " << text[1];
}

Snapshot MountedWindow::snapshot(std::string_view label) {
  // A picture taken while the card still fades in shows a blend of colours.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       eval(kAnimationsEnded) != "true" && std::chrono::steady_clock::now() < until;) {
    pump(std::chrono::milliseconds(20));
  }
  // After 30 seconds the picture is taken even if an animation is still running.
  const Snapshot shot = parse_snapshot(run("snapshot " + snapshot_base(label)));
  expect_real_pictures(shot, geometry());
  return shot;
}

std::unique_ptr<MountedWindow> open_mounted_styled(olvet::ui::RootComponent root, std::string stylesheet, double width,
                                                   double height) {
  std::string why;
  if (process_display(why) == nullptr) {
    ADD_FAILURE() << "no X display for the window: " << why;
    return nullptr;
  }
  host::OpenOptions options;
  options.config.width = width;
  options.config.height = height;
  options.config.position = std::make_pair(0.0, 0.0);
  options.stylesheet = std::move(stylesheet);
  options.root = std::move(root);
  options.test_helpers = true;
  // The window is owned before its first command, so the early return below still frees it.
  auto window = std::make_unique<MountedWindow>(host::open_window(std::move(options)));
  // The first command waits for the page's load and first apply.
  const Answer first = window->try_run("text");
  if (!first.ok) {
    ADD_FAILURE() << "the window's page did not load: " << first.value;
    return nullptr;
  }
  return window;
}

std::unique_ptr<MountedWindow> open_mounted(olvet::ui::RootComponent root) {
  return open_mounted_styled(std::move(root),
                             "body{margin:0;font:16px 'DejaVu Sans',sans-serif;background:#fafafa;color:#111}"
                             "button{margin:4px;padding:4px 10px}input{margin:4px;font-size:16px}"
                             ".row{padding:2px 6px;border-bottom:1px solid #ccc}",
                             900, 640);
}

void print_marks(const std::string& native, const std::string& page, double wall, const std::string& label) {
  std::vector<std::pair<double, std::string>> all;
  for (const std::string* text : {&native, &page}) {
    const nlohmann::json marks = nlohmann::json::parse(*text, nullptr, false);
    if (!marks.is_array()) continue;
    for (const auto& m : marks) {
      if (m.is_array() && m.size() == 2 && m[0].is_string() && m[1].is_number()) {
        all.emplace_back(m[1].get<double>() - wall, m[0].get<std::string>());
      }
    }
  }
  // Marks with equal times keep their order, native before page. With wall 1000, a native mark at
  // 1250 and a page mark at 1100 print as 100, then 250.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::printf("[ marks    ] %s:", label.c_str());
  for (const auto& [at, what] : all) std::printf(" | %.0f %s", at, what.c_str());
  std::printf("\n");
}

}  // namespace ui_host_test
