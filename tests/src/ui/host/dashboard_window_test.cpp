// The built `olvet` opens its window on an X server of the test's own: the page is read
// through the test driver's FIFOs, and the window is moved, resized and clicked with real
// X input from xdotool at the page's element positions.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "src/model/project_registry.hpp"
#include "tests/src/ui/host/dashboard_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cli_test::RunResult;
using ui_host_test::Geometry;
using ui_host_test::ScreenSize;

// The selectors of the window bar's controls (its buttons have no class of their own).
constexpr const char* kPlus = ".zoom button:last-child";
constexpr const char* kClose = ".window-controls > button:last-child";
constexpr const char* kMaximize = ".window-controls > button:nth-last-child(2)";
constexpr const char* kMinimize = ".window-controls > button:nth-last-child(3)";

std::string state_text(double x, double y, double width, double height, bool maximized) {
  const auto f = [](double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s += '0';
    return s;
  };
  return "x = " + f(x) + "\ny = " + f(y) + "\nwidth = " + f(width) + "\nheight = " + f(height) +
         "\nmaximized = " + (maximized ? "true" : "false") + "\ntheme = \"Light\"\n";
}

// One thread of a process as /proc shows it: its name, scheduling policy and nice value.
struct ThreadFacts {
  pid_t tid = 0;
  std::string name;
  int policy = -1;
  int nice = 0;
};

std::vector<ThreadFacts> threads_of(pid_t pid) {
  std::vector<ThreadFacts> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    ThreadFacts t;
    t.tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
    t.name = line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
    // After the name: state is field 3; nice is field 19 and the policy field 41.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::vector<std::string> f{"", "", ""};
    for (std::string v; fields >> v;) f.push_back(v);
    if (f.size() <= 41) continue;
    t.nice = std::stoi(f[19]);
    t.policy = std::stoi(f[41]);
    out.push_back(t);
  }
  return out;
}

// The window tests run in a repository with a store.
class DashboardWindowTest : public dash_test::DashboardWindowFixture {
 protected:
  void SetUp() override {
    DashboardWindowFixture::SetUp();
    init_store();
  }
  fs::path state_file() const { return repo / ".olvet" / "window.local.toml"; }
};

TEST_F(DashboardWindowTest, TheLegacyFrameZoomsWithRealClicksAndClosingSavesAndExits) {
  start_x();
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"dash"}}) {
    auto d = open(args, {{"OLVET_LEGACY", "1"}});
    const std::string text = wait_text(*d, "Olvet Issues");
    EXPECT_NE(text.find("100%"), std::string::npos) << text;
    EXPECT_NE(text.find("Projects"), std::string::npos) << text;
    snapshot(*d, args.empty() ? "legacy" : "legacy-dash");
    if (!args.empty()) {
      // Reopened at the saved size; the zoom is not saved.
      const Geometry g = geometry(*d);
      EXPECT_EQ(g.width, 1200);
      EXPECT_EQ(g.height, 860);
      EXPECT_EQ(close(*d).status, 0);
      continue;
    }
    // Five clicks: the zoom stops at 140%.
    for (int percent : {110, 120, 130, 140, 140}) {
      const std::string before = run(*d, "messages");
      click(*d, kPlus);
      for (int i = 0; i < 100 && run(*d, "messages") == before; ++i) std::this_thread::sleep_for(20ms);
      wait_text(*d, std::to_string(percent) + "%");
    }
    EXPECT_EQ(run(*d, "eval getComputedStyle(document.querySelector('.app-shell')).getPropertyValue('--ui-scale')"),
              "1.4");
    snapshot(*d, "zoomed");
    const Geometry g = geometry(*d);
    click(*d, kClose);
    const RunResult r = d->child.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read(state_file()), state_text(static_cast<double>(g.x), static_cast<double>(g.y), 1200, 860, false));
  }
}

TEST_F(DashboardWindowTest, ATitleBarDragMovesTheWindowAndAQuickClickDoesNot) {
  start_x();
  write(state_file(), state_text(200, 150, 1000, 700, false));
  auto d = open({"dash"}, {{"OLVET_LEGACY", "1"}});
  wait_text(*d, "Olvet Issues");
  const Geometry before = geometry(*d);
  EXPECT_EQ(before.x, 200);
  EXPECT_EQ(before.y, 150);
  const auto [px, py] = point(*d, ".titlebar .title");
  // The press reaches the page and the handler starts the move while the button is down.
  xdotool({"mousemove", "--sync", std::to_string(px), std::to_string(py), "mousedown", "1", "sleep", "0.4",
           "mousemove", "--sync", std::to_string(px + 60), std::to_string(py + 40), "sleep", "0.1", "mousemove",
           "--sync", std::to_string(px + 120), std::to_string(py + 90), "sleep", "0.3", "mouseup", "1"});
  const Geometry moved = wait_geometry(*d, [](const Geometry& g) { return g.x == 320 && g.y == 240; }, "moved");
  snapshot(*d, "moved");
  // A click that is over before its message arrives starts nothing.
  const auto [qx, qy] = point(*d, ".titlebar .title");
  xdotool({"mousemove", std::to_string(qx), std::to_string(qy), "sleep", "0.1", "click", "1", "sleep", "0.4", "mousemove",
           "--sync", std::to_string(qx + 150), std::to_string(qy + 150)});
  drain(*d);  // the click's messages have reached their handlers
  const Geometry after = geometry(*d);
  EXPECT_EQ(after.x, moved.x);
  EXPECT_EQ(after.y, moved.y);
  EXPECT_EQ(close(*d).status, 0);
  EXPECT_EQ(read(state_file()), state_text(320, 240, 1000, 700, false));
}

// Counts the renames onto window.local.toml (each atomic save is one).
struct SaveCounter {
  int fd = -1;
  explicit SaveCounter(const fs::path& dir) {
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(fd, dir.c_str(), IN_MOVED_TO);
  }
  ~SaveCounter() { ::close(fd); }
  // The saves so far: each is written in the handler of the window event that asked for
  // it, so once the dashboard answered for what followed them they are all here.
  int taken() {
    int saves = 0;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && std::string(e->name) == "window.local.toml") ++saves;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return saves;
  }
};

TEST_F(DashboardWindowTest, ResizesWithinTheSaveIntervalAreWrittenOnce) {
  start_x();
  write(state_file(), state_text(100, 100, 1000, 700, false));
  auto d = open({"dash"}, {{"OLVET_LEGACY", "1"}});
  wait_text(*d, "Olvet Issues");
  // Counted from the window's first placement on, which the dashboard has handled once it
  // answers with that geometry.
  SaveCounter saves(repo / ".olvet");
  (void)wait_geometry(*d, [](const Geometry& g) { return g.width == 1000 && g.height == 700; }, "placed");
  (void)saves.taken();
  const auto [px, py] = point(*d, ".resize-handle-se");
  xdotool({"mousemove", "--sync", std::to_string(px), std::to_string(py), "mousedown", "1", "sleep", "0.15",
           "mousemove", "--sync", std::to_string(px + 30), std::to_string(py + 20), "sleep", "0.05", "mousemove",
           "--sync", std::to_string(px + 60), std::to_string(py + 40), "sleep", "0.05", "mousemove", "--sync",
           std::to_string(px + 90), std::to_string(py + 60), "sleep", "0.05", "mouseup", "1"});
  const Geometry g =
      wait_geometry(*d, [](const Geometry& g) { return g.width == 1090 && g.height == 760; }, "resized by 90x60");
  EXPECT_EQ(saves.taken(), 1);
  snapshot(*d, "resized");
  EXPECT_EQ(close(*d).status, 0);
  EXPECT_EQ(saves.taken(), 1);  // the process has ended: every save it made is counted
  EXPECT_EQ(read(state_file()), state_text(static_cast<double>(g.x), static_cast<double>(g.y), 1090, 760, false));
}

TEST_F(DashboardWindowTest, ASavedPositionIsAppliedOnlyWhereAMonitorIsAndRoundTripsAtScaleTwo) {
  start_x(ScreenSize{2560, 1600, 24});
  struct Case {
    double x, y;
    const char* scale;
    long long shown_x, shown_y;  // physical; -1 for "placed by the system"
  } cases[] = {
      {-50, 40, "1", -50, 40},
      {-50, 40, "2", -100, 80},
      {5000, 40, "1", -1, -1},
  };
  for (const Case& c : cases) {
    const std::string saved = state_text(c.x, c.y, 900, 700, false);
    write(state_file(), saved);
    auto d = open({"dash"}, {{"OLVET_LEGACY", "1"}, {"GDK_SCALE", c.scale}});
    wait_text(*d, "Olvet Issues");
    const Geometry g = geometry(*d);
    const double scale = std::stod(c.scale);
    EXPECT_EQ(g.scale, scale) << c.x;
    EXPECT_EQ(g.width, std::llround(900 * scale)) << c.x;
    EXPECT_EQ(g.height, std::llround(700 * scale)) << c.x;
    if (c.shown_x == -1) {
      EXPECT_LT(g.x, 2560) << "a frame on no monitor was applied";
    } else {
      EXPECT_EQ(g.x, c.shown_x);
      EXPECT_EQ(g.y, c.shown_y);
    }
    snapshot(*d, std::string("scale-") + c.scale + "-x" + std::to_string(static_cast<int>(c.x)));
    EXPECT_EQ(close(*d).status, 0);
    if (c.shown_x != -1) {
      EXPECT_EQ(read(state_file()), saved) << c.scale;
    }
  }
}

TEST_F(DashboardWindowTest, MaximizeRestoreAndMinimizeUnderAWindowManager) {
  start_x(ScreenSize{}, true);
  write(state_file(), state_text(100, 80, 1000, 700, false));
  for (int round = 0; round < 2; ++round) {
    auto d = open({"dash"}, {{"OLVET_LEGACY", "1"}});
    wait_text(*d, "Olvet Issues");
    // The saved flag is never applied at the start. The window manager may place the window after it
    // shows; a maximize before that would rightly keep the unplaced position as the one to restore.
    EXPECT_FALSE(wait_geometry(
                     *d, [](const Geometry& g) { return g.width == 1000 && g.x == 100 && g.y == 80; },
                     "1000 wide at 100,80")
                     .maximized);
    click(*d, kMaximize);
    wait_geometry(*d, [](const Geometry& g) { return g.maximized && g.width > 1800; }, "maximized");
    snapshot(*d, "maximized-" + std::to_string(round));
    if (round == 1) {
      // Closed while maximized: the flag and the geometry from before.
      EXPECT_EQ(close(*d).status, 0);
      EXPECT_EQ(read(state_file()), state_text(100, 80, 1000, 700, true));
      break;
    }
    click(*d, kMaximize);
    wait_geometry(*d, [](const Geometry& g) { return !g.maximized && g.width == 1000; }, "restored");
    snapshot(*d, "restored");
    click(*d, kMinimize);
    wait_geometry(*d, [](const Geometry& g) { return g.iconified; }, "minimized");
    EXPECT_EQ(close(*d).status, 0);
    EXPECT_EQ(read(state_file()), state_text(100, 80, 1000, 700, false));
  }
}

TEST_F(DashboardWindowTest, TheHomeLayoutHasTheHandlesAndASecondLaunchJoinsTheLibrary) {
  start_x();
  auto d = open({"dash"});
  wait_text(*d, "");
  EXPECT_EQ(run(*d, "eval String(document.querySelectorAll('.resize-handles > .resize-handle').length)"), "8");
  EXPECT_EQ(run(*d, "eval String(document.querySelectorAll('.titlebar').length)"), "0");
  EXPECT_EQ(run(*d, "eval String(document.querySelectorAll('.v3shell .ftabs .ftab').length)"), "3");
  snapshot(*d, "home");

  const RunResult second = olvet({"dash"});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "Olvet is already running; added " + repo.string() +
                            " to your project library \xe2\x80\x94 open it from the Library.\n");
  std::vector<fs::path> library;
  for (const auto& e : olvet::model::project_registry::ProjectRegistry::load(tmp / "data" / "projects.toml").projects) {
    library.push_back(e.path);
  }
  EXPECT_EQ(library, std::vector<fs::path>{repo});
  // The first window still answers.
  EXPECT_EQ(run(*d, "eval String(document.querySelectorAll('.resize-handle').length)"), "8");
  EXPECT_EQ(close(*d).status, 0);
}

// The window's process keeps every thread an ordinary one (the engine may make threads
// real-time where it is allowed, as it is here when the tests run as root), and its
// background work runs below the UI thread.
TEST_F(DashboardWindowTest, EveryThreadOfTheWindowIsOrdinaryAndTheBackgroundRunsBelowTheUiThread) {
  start_x();
  auto d = open({"dash"});
  wait_text(*d, "Full history");
  ASSERT_NE(wait_eval(*d, "String(document.querySelector('.durachip-label').textContent !== 'Checking backup')", "true"),
            "");
  // The test's own value is where the window starts; the background goes below it.
  const int own = [] {
    for (const ThreadFacts& t : threads_of(::getpid())) {
      if (t.tid == ::getpid()) return t.nice;
    }
    return 0;
  }();
  const std::vector<ThreadFacts> threads = threads_of(d->child.pid);
  ASSERT_FALSE(threads.empty());
  std::set<std::string> seen;
  for (const ThreadFacts& t : threads) {
    // SCHED_OTHER, SCHED_BATCH or SCHED_IDLE; never FIFO (1), RR (2) or DEADLINE (6).
    EXPECT_TRUE(t.policy == 0 || t.policy == 3 || t.policy == 5) << t.name << " has scheduling policy " << t.policy;
    if (t.tid == d->child.pid) {
      EXPECT_EQ(t.nice, own) << "the UI thread";
    }
    // The blocking pool, and the file watcher and store-event forwarder the UI thread starts
    // (names cut to the kernel's 15 characters).
    for (const char* lowered : {"olvet-ui-blocki", "olvet-ui-file-w", "olvet-ui-store-"}) {
      if (t.name != lowered) continue;
      seen.insert(t.name);
      EXPECT_EQ(t.nice, std::max(own, 10)) << t.name;
    }
  }
  EXPECT_EQ(seen.size(), 3U) << "not every kind of background thread ran";
  EXPECT_EQ(close(*d).status, 0);
}

}  // namespace
