#pragma once
// The built `olvet` with its window on an X server of the test's own: one dashboard is
// started with the test driver, whose FIFOs read the page and answer its pickers, and the
// window is worked with real X input from xdotool at the page's element positions.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/cli/cli_fixture.hpp"
#include "tests/src/ui/host/window_test_host.hpp"
#include "tests/src/ui/host/x_display.hpp"

namespace dash_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cli_test::Child;
using cli_test::RunResult;
using ui_host_test::Geometry;
using ui_host_test::ScreenSize;

// One running dashboard and the two FIFOs of its test driver.
struct Dash {
  Child child;
  int commands = -1;
  int answers = -1;
  std::string buffer;

  Dash() = default;
  Dash(const Dash&) = delete;
  Dash& operator=(const Dash&) = delete;
  ~Dash() {
    if (commands >= 0) ::close(commands);
    if (answers >= 0) ::close(answers);
  }
};

class DashboardWindowFixture : public cli_test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    fs::create_directories(tmp / "run");
    fs::permissions(tmp / "run", fs::perms::owner_all);
    env.emplace_back("XDG_RUNTIME_DIR", (tmp / "run").string());
  }

  void TearDown() override {
    x.reset();
    CliTest::TearDown();
  }

  // The saved window of the repository: at 0,0 with this size, light, not maximized.
  void place_window(int width, int height) {
    write(repo / ".olvet" / "window.local.toml", "x = 0\ny = 0\nwidth = " + std::to_string(width) +
                                                    "\nheight = " + std::to_string(height) +
                                                    "\nmaximized = false\ntheme = \"Light\"\n");
  }

  void start_x(ScreenSize size = {}, bool window_manager = false) {
    std::string why;
    x = ui_host_test::start_display(size, window_manager, why);
    ASSERT_TRUE(x) << why;
    for (const auto& entry : ui_host_test::display_environment(*x)) env.push_back(entry);
  }

  // `olvet args...` with the test driver in `cwd` (the repository unless given); the extra
  // variables only for this run.
  std::unique_ptr<Dash> open(const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& extra = {},
                             const fs::path& cwd = {}) {
    const fs::path dir = tmp / ("driver-" + std::to_string(++opened));
    fs::create_directories(dir);
    EXPECT_EQ(::mkfifo((dir / "commands").c_str(), 0600), 0);
    EXPECT_EQ(::mkfifo((dir / "answers").c_str(), 0600), 0);
    auto dash = std::make_unique<Dash>();
    // Both ends held for reading and writing: no open blocks, and a line written before the
    // program opens its end waits in the FIFO.
    dash->commands = ::open((dir / "commands").c_str(), O_RDWR | O_CLOEXEC);
    dash->answers = ::open((dir / "answers").c_str(), O_RDWR | O_CLOEXEC);
    const auto saved = env;
    env.emplace_back("OLVET_UI_TEST_DRIVER", dir.string());
    for (const auto& e : extra) env.push_back(e);
    dash->child = start(args, cwd);
    env = saved;
    return dash;
  }

  ui_host_test::Answer ask(Dash& d, const std::string& line, std::chrono::seconds timeout = 30s) {
    const std::string text = line + "\n";
    if (::write(d.commands, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      return {false, "the command could not be written"};
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (d.buffer.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {false, "no answer to " + line};
      pollfd p{d.answers, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(d.answers, chunk, sizeof chunk);
      if (n > 0) d.buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string answer = d.buffer.substr(0, d.buffer.find('\n'));
    d.buffer.erase(0, answer.size() + 1);
    return ui_host_test::parse_answer(answer);
  }

  std::string run(Dash& d, const std::string& line) {
    const ui_host_test::Answer a = ask(d, line);
    EXPECT_TRUE(a.ok) << line << ": " << a.value;
    return a.value;
  }

  std::string eval(Dash& d, const std::string& script) { return run(d, "eval " + script); }

  // Once every message the page posted so far has reached its handler (see the driver's
  // "drain").
  void drain(Dash& d) { run(d, "drain"); }

  // A save of a 20,000-issue store writes and publishes its tree in the background: on two
  // busy cores that can take over a minute, where other saves take seconds.
  static constexpr std::chrono::seconds kBigStoreSave{120};
  // The whole read of that store after a first screen from its briefs runs below the
  // window too: beside a full suite on seven busy cores it took from 24 s to over 30 s.
  static constexpr std::chrono::seconds kBigStoreLoad{120};

  // The script's value once it equals `expected`; its last value when it never does within
  // `bound` (a bound for a fault, as `wait_text` has: a loaded machine may take long).
  std::string wait_eval(Dash& d, const std::string& script, const std::string& expected,
                        std::chrono::seconds bound = 30s) {
    std::string value;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (true) {
      value = eval(d, script);
      if (value == expected || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(50ms);
    }
    return value;
  }

  // The page's text once it holds `needle`.
  std::string wait_text(Dash& d, const std::string& needle, std::chrono::seconds bound = 30s) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      text = run(d, "text");
      if (text.find(needle) != std::string::npos || HasFailure()) return text;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the page never showed " << needle << "; it shows: " << text;
    return text;
  }

  // One click, then the page's answer to it: the page keeps a click's handler until it
  // shows the newer render, so a click given while background renders arrive is not lost.
  void click_for(Dash& d, const std::string& selector, const std::string& script) {
    run(d, "click " + selector);
    EXPECT_EQ(wait_eval(d, script, "true"), "true") << "a click on " << selector << " never made " << script;
  }

  // A click, then the page's text holding `needle`.
  void click_for_text(Dash& d, const std::string& selector, const std::string& needle) {
    run(d, "click " + selector);
    (void)wait_text(d, needle);
  }

  // A click on a close or back control, then the control gone.
  void click_to_close(Dash& d, const std::string& selector) {
    click_for(d, selector, "String(!document.querySelector('" + selector + "'))");
  }

  // Launch to the first screen a person can use, in a fresh process each time, three
  // rounds: the dashboard on the repository (to "Full history") against the library window
  // alone (the floor: the same program with no project, from a folder that is none, the
  // repository listed so the library shows its list). Prints the medians, labelled.
  void print_launch_against_library(const std::string& label) {
    const fs::path plain = tmp / "plain";
    fs::create_directories(plain);
    fs::create_directories(tmp / "data");
    write(tmp / "data" / "projects.toml",
          "[[projects]]\npath = \"" + repo.string() + "\"\nname = \"Speed\"\nlast_opened = 1\n");
    const std::vector<std::pair<std::string, std::string>> library_env = {
        {"OLVET_LEGACY", "1"}, {"CODEX_HOME", cli_test::kUnset}, {"OLVET_DATA_DIR", (tmp / "data").string()}};
    // With OLVET_UI_BENCH_MARKS set, each launch's marks (the process's and the page's) are
    // printed too, in ms from the start of the process.
    const bool marks = std::getenv("OLVET_UI_BENCH_MARKS") != nullptr;
    const auto launch = [&](const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& extra, const fs::path& cwd,
                            const std::string& shown) {
      const double wall =
          std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
      const auto start = std::chrono::steady_clock::now();
      auto d = open(args, extra, cwd);
      wait_text(*d, shown);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (marks) {
        ui_host_test::print_marks(run(*d, "marks"), eval(*d, "__olvet.marks()"), wall,
                                  label + (args.empty() ? " library" : " dashboard"));
      }
      EXPECT_EQ(close(*d).status, 0);
      return ms.count();
    };
    std::vector<long long> dash;
    std::vector<long long> library;
    for (int round = 0; round < 3 && !HasFailure(); ++round) {
      library.push_back(launch({}, library_env, plain, "Add project"));
      dash.push_back(launch({"dash"}, {}, {}, "Full history"));
    }
    ASSERT_EQ(dash.size(), 3U);
    std::printf("[ figures  ] launches at %s, in order: dashboard %lld, %lld, %lld ms; library %lld, %lld, %lld ms\n",
                label.c_str(), dash[0], dash[1], dash[2], library[0], library[1], library[2]);
    std::sort(dash.begin(), dash.end());
    std::sort(library.begin(), library.end());
    std::printf("[ figures  ] launch to first use, median of 3: dashboard at %s %lld ms, library alone %lld ms (%.2fx)\n",
                label.c_str(), dash[1], library[1],
                static_cast<double>(dash[1]) / static_cast<double>(std::max(library[1], 1LL)));
  }

  Geometry geometry(Dash& d) { return ui_host_test::parse_geometry(run(d, "window")); }

  // The geometry once `done` holds for it.
  Geometry wait_geometry(Dash& d, const std::function<bool(const Geometry&)>& done, const char* what) {
    Geometry g;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      g = geometry(d);
      if (done(g)) return g;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the window never became " << what << ": at " << g.x << "," << g.y << " " << g.width << "x"
                  << g.height << (g.maximized ? " maximized" : "") << (g.iconified ? " iconified" : "");
    return g;
  }

  // The web view lays the page out again after the window changed size, so a snapshot right
  // after a maximize can still be of the old size: it is taken again until the sizes agree.
  void snapshot(Dash& d, const std::string& label, std::string_view plain = {}) {
    Geometry g;
    ui_host_test::Snapshot shot;
    for (int attempt = 0; attempt < 40; ++attempt) {
      g = geometry(d);
      shot = ui_host_test::parse_snapshot(run(d, "snapshot " + ui_host_test::snapshot_base(label)));
      if (shot.page.width == g.width && shot.page.height == g.height) break;
      std::this_thread::sleep_for(100ms);
    }
    ui_host_test::expect_real_pictures(shot, g, plain);
  }

  void xdotool(const std::vector<std::string>& args) {
    const RunResult r = start_program("xdotool", args).finish();
    EXPECT_EQ(r.status, 0) << r.err;
  }

  std::pair<long long, long long> point(Dash& d, const char* selector) {
    return ui_host_test::rect_middle_on_screen(run(d, std::string("rect ") + selector), geometry(d));
  }

  void click(Dash& d, const char* selector) {
    const auto [px, py] = point(d, selector);
    // No --sync: it waits for a motion, and the pointer may be there already.
    xdotool({"mousemove", std::to_string(px), std::to_string(py), "sleep", "0.1", "click", "1"});
  }

  RunResult close(Dash& d) {
    run(d, "close");
    return d.child.finish();
  }

  std::unique_ptr<ui_host_test::XDisplay> x;
  int opened = 0;
};

}  // namespace dash_test
