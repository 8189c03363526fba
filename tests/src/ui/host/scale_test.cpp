// The dashboard on a store of 20,000 issues, made in seconds (the records written straight
// into the store, a plan holding a third of them): while a comment is saved the window keeps
// answering typing, the save's pending state shows and goes, and "View all" on a plan of
// 6,667 issues keeps only the rows on screen in the page. The figures (the longest wait of a
// key for its render with and without a save running, the memory of the dashboard's process
// and of its web process idle and after the view) are printed for a person to read; what
// is checked is what the user sees.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/src/ui/host/big_store.hpp"
#include "tests/src/ui/host/dashboard_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const int kIssues = [] {
  const char* n = std::getenv("OLVET_SCALE_ISSUES");
  return n != nullptr && std::atoi(n) > 2 ? std::atoi(n) : 20000;
}();

// The resident memory of a process in MiB, from /proc; 0 when it cannot be read.
double resident_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The WebKit web process below the dashboard's process.
pid_t web_process_of(pid_t pid) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    if (static_cast<pid_t>(std::atol(line.c_str() + close + 4)) != pid) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string program;
    std::getline(comm, program);
    if (program.rfind("WebKitWebProces", 0) == 0) return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

// Types into the comment composer every 20 ms and notes, for each key, how long the page
// waited for the render that answered it (the bridge's generation moving on).
constexpr const char* kProbe =
    "(() => { const ta = document.querySelector('.ceditor textarea'); const p = window.__probe = {keys: []}; "
    "let n = 0; const tick = () => { if (p.stop) return; const g = __olvet.generation(); const t = performance.now(); "
    "ta.value = 'probe ' + (++n); ta.dispatchEvent(new Event('input', {bubbles: true})); "
    "const wait = () => { if (__olvet.generation() > g) { p.keys.push([t, performance.now() - t]); "
    "setTimeout(tick, 20); } else requestAnimationFrame(wait); }; requestAnimationFrame(wait); }; tick(); "
    "return 'probing'; })()";

class ScaleWindowLongTest : public dash_test::DashboardWindowFixture {
 protected:
  void SetUp() override {
    DashboardWindowFixture::SetUp();
    const auto start = std::chrono::steady_clock::now();
    const bool made = ui_host_test::made_or_copied("scale-window-" + std::to_string(kIssues), tmp, [&] {
      init_with_two_planned_issues();
      git(repo, {"config", "user.name", "Scale Tester"});
      git(repo, {"config", "user.email", "scale@example.invalid"});
      ui_host_test::add_big_store_issues(repo, home, 3, kIssues, "P", 3);
    });
    ASSERT_FALSE(HasFailure());
    std::printf("[ figures  ] a store of %d issues %s in %.1f s\n", kIssues,
                made ? "written and published" : "copied as another test made it",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    place_window(1440, 900);
  }
};

TEST_F(ScaleWindowLongTest, ASaveLeavesTheWindowAnsweringAndViewAllKeepsFewRowsInThePage) {
  start_x({1440, 900});
  const auto opened = std::chrono::steady_clock::now();
  auto d = open({"dash"});
  wait_text(*d, "Full history");
  const double launch_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
  const pid_t web = web_process_of(d->child.pid);
  ASSERT_GT(web, 0);
  // Idle: the first background work done (the chip has looked).
  ASSERT_NE(wait_eval(*d, "String(document.querySelector('.durachip-label').textContent !== 'Checking backup')", "true"),
            "");
  // The issues shown in brief at first are whole by now: the comment composer is there.
  ASSERT_EQ(wait_eval(*d, "String(!document.querySelector('.project-loading'))", "true"), "true");
  const double idle_dash = resident_mib(d->child.pid);
  const double idle_web = resident_mib(web);

  // A comment saved while typing goes on: each key's wait for its render.
  click_for_text(*d, ".pnode", "three ways back");
  ASSERT_EQ(eval(*d, kProbe), "probing");
  ASSERT_EQ(wait_eval(*d, "String(window.__probe.keys.length >= 25)", "true"), "true");
  const std::string mark = eval(*d, "String(performance.now())");
  const std::string id = eval(*d, "document.querySelector('.iid').textContent");
  run(*d, "click .ceditor .cpost");
  wait_text(*d, "Commented on " + id, kBigStoreSave);
  const std::string saved_at = eval(*d, "String(performance.now())");
  EXPECT_EQ(wait_eval(*d, "String(!document.querySelector('.save-pending'))", "true", kBigStoreSave), "true");
  const std::string keys_then = eval(*d, "String(window.__probe.keys.length)");
  wait_eval(*d, "String(window.__probe.keys.length >= " + keys_then + " + 15)", "true");
  eval(*d, "window.__probe.stop = true, 'stopped'");
  const auto longest = [&](const std::string& from, const std::string& to) {
    return eval(*d, "String(Math.round(Math.max(0, ...window.__probe.keys.filter(k => k[0] >= " + from + " && k[0] < " +
                        to + ").map(k => k[1]))))");
  };
  const std::string floor_ms = longest("0", mark);
  const std::string during_ms = longest(mark, saved_at);
  const std::string answered = eval(*d, "String(window.__probe.keys.filter(k => k[0] >= " + mark + " && k[0] < " +
                                            saved_at + ").length)");
  EXPECT_NE(answered, "0") << "no key was answered while the save ran";
  EXPECT_NE(olvet({"comment", "list", id}).out.find("probe"), std::string::npos);

  // "View all" on the plan of a third of the issues: its rows are there to scroll through,
  // but the page holds only those near the screen.
  xdotool({"key", "Escape"});
  eval(*d, "[...document.querySelectorAll('.ftab')].find(t => t.textContent === 'Your plan').click(), 'ok'");
  ASSERT_EQ(wait_eval(*d, "String(!!document.querySelector('.rmap-up'))", "true"), "true");
  if (eval(*d, "String(!!document.querySelector('.rmap-view-all'))") != "true") run(*d, "click .rmap-up");
  ASSERT_EQ(wait_eval(*d, "String(!!document.querySelector('.rmap-view-all'))", "true"), "true");
  run(*d, "click .rmap-view-all");
  ASSERT_EQ(wait_eval(*d, "document.querySelector('.rmap-view-all').textContent", "Show first 8 issues"),
            "Show first 8 issues");
  const std::string rows = eval(*d, "String(document.querySelectorAll('.rmap-issue').length)");
  EXPECT_LT(std::stoi(rows), 400) << "every row of the plan is in the page";
  // The last of them can be scrolled to.
  eval(*d, "(() => { const l = document.querySelector('.rmap-issues-window'); l.scrollTop = l.scrollHeight; "
           "return 'ok'; })()");
  const std::string last = "ISS-" + std::to_string(kIssues - kIssues % 3);
  EXPECT_EQ(wait_eval(*d, "String([...document.querySelectorAll('.rmap-issue-id')].some(e => e.textContent === '" + last +
                              "'))",
                      "true"),
            "true");
  const double after_dash = resident_mib(d->child.pid);
  const double after_web = resident_mib(web);
  snapshot(*d, "view-all-20000");
  std::printf("[ figures  ] %d issues: launch to first use %.1f s; longest wait of a key for its render %s ms with "
              "no save, %s ms while a comment was saved (%s keys answered then); memory idle: dashboard %.0f MiB, "
              "web process %.0f MiB; after \"View all\" of %d issues (%s rows in the page): dashboard %.0f MiB "
              "(%.2fx), web process %.0f MiB (%.2fx)\n",
              kIssues, launch_s, floor_ms.c_str(), during_ms.c_str(), answered.c_str(), idle_dash, idle_web,
              kIssues / 3, rows.c_str(), after_dash, after_dash / idle_dash, after_web, after_web / idle_web);
  const cli_test::RunResult closed = close(*d);
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(closed.err, "");
}

// Launch to the first screen a person can use, in a fresh process each time, at 60, 5,000
// and 20,000 issues, against the library window alone (the floor: the same program and
// window with no project to load). Medians of three are printed, not checked. Run with
// OLVET_UI_BENCH=1: three stores and eighteen launches are a benchmark's time, not a test's.
class LaunchBenchLongTest : public dash_test::DashboardWindowFixture {};

TEST_F(LaunchBenchLongTest, LaunchToFirstUseAtThreeSizesAgainstTheLibraryAlone) {
  if (std::getenv("OLVET_UI_BENCH") == nullptr) GTEST_SKIP() << "a benchmark: run with OLVET_UI_BENCH=1";
  init_with_two_planned_issues();
  git(repo, {"config", "user.name", "Launch Tester"});
  git(repo, {"config", "user.email", "launch@example.invalid"});
  place_window(1440, 900);
  start_x({1440, 900});
  // OLVET_UI_BENCH_SIZES (sizes apart by commas, rising) narrows the run.
  std::vector<int> sizes = {60, 5000, 20000};
  if (const char* given = std::getenv("OLVET_UI_BENCH_SIZES"); given != nullptr && *given != '\0') {
    sizes.clear();
    for (std::stringstream list(given); list.good();) {
      std::string item;
      std::getline(list, item, ',');
      if (std::atoi(item.c_str()) > 2) sizes.push_back(std::atoi(item.c_str()));
    }
  }
  int have = 2;
  for (const int size : sizes) {
    ui_host_test::add_big_store_issues(repo, home, have + 1, size, "P", 3);
    have = size;
    // The records were written as files, outside any command: one command brings the
    // store's issue index up to them, as every command of a team's clone keeps it, so each
    // launch measured opens as a user's does (the launch after outside writes is a test of
    // its own).
    ASSERT_EQ(olvet({"status"}).status, 0);
    print_launch_against_library(std::to_string(size) + " issues");
  }
}

}  // namespace
