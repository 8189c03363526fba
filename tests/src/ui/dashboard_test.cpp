/*
 * Checks what a launch leaves for the dashboard: a requested path that can be written once, and
 * the workspace path held for the whole process. It also covers the text shown for a path and the
 * contents of the built-in stylesheet. The workspace path is a global shared by these tests, so
 * the test that needs it unset clears it itself.
 */
#include "src/ui/dashboard.hpp"

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/ui/app/stylesheet.hpp"

namespace {

using olvet::ui::RequestedDashboard;

TEST(RequestedDashboardTest, StartsEmptyAndTheFirstWriterWins) {
  RequestedDashboard cell;
  EXPECT_FALSE(cell.get().has_value());
  EXPECT_TRUE(cell.set("/first"));
  // A refused set returns false and leaves the stored path alone.
  EXPECT_FALSE(cell.set("/second"));
  ASSERT_TRUE(cell.get().has_value());
  EXPECT_EQ(*cell.get(), "/first");
}

TEST(RequestedDashboardTest, RacingWritersLeaveExactlyOneWholePath) {
  // One round could pass by luck, so the race is run twenty times.
  for (int round = 0; round < 20; ++round) {
    RequestedDashboard cell;
    std::atomic<int> winners{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
      writers.emplace_back([&, i] {
        // A single digit keeps all eight paths at 207 characters, so any other length would betray
        // a partly written one.
        if (cell.set("/root/" + std::to_string(i) + std::string(200, 'x'))) winners.fetch_add(1);
      });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(winners.load(), 1);
    ASSERT_TRUE(cell.get().has_value());
    EXPECT_EQ(cell.get()->string().size(), std::string("/root/0").size() + 200);
  }
}

// Before the launch set it, asking for the workspace path is a programming fault that
// ends the process with its one line.
TEST(WorkspacePathDeathTest, ReadBeforeAnySetPrintsItsLineAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, so the reset does not reach the other tests. If the getter
  // returned, _Exit(0) would end the child with the wrong code and fail the test.
  EXPECT_EXIT(
      {
        olvet::ui::WORKSPACE_ROOT.path.reset();
        (void)olvet::ui::get_workspace_path();
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "^Error: workspace path not initialized - call launch_dashboard first\n$");
}

TEST(WorkspacePathTest, SetThenGetAndTheShownText) {
  olvet::ui::set_workspace_path("/srv/repo");
  EXPECT_EQ(olvet::ui::get_workspace_path(), "/srv/repo");
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {
      {"/home/me/<b>x</b>&\"", "/home/me/<b>x</b>&\""},
      {std::string("/tmp/bad\xff") + "name", "/tmp/bad\xef\xbf\xbdname"},
      {"\\\\?\\C:\\work", "C:\\work"},
      {"\\\\?\\UNC\\server\\share", "\\\\server\\share"},
  };
  // An invalid byte turns into U+FFFD, and the Windows verbatim prefixes are dropped, with the UNC
  // form regaining its two leading backslashes.
  for (const auto& c : cases) EXPECT_EQ(olvet::ui::display_path(c.path), c.shown) << c.path;
}

// The one stylesheet holds the design tokens and the frame's families, and loads nothing
// from outside the page.
TEST(StylesheetTest, HoldsTheTokensAndTheFrameFamiliesAndNoRemoteLoad) {
  const std::string_view css = olvet::ui::app::kStylesheet;
  // The tokens proper on :root, their aliases on :root and .dark alike.
  std::size_t tokens = 0;
  for (std::string_view opening : {":root {", ":root, .dark {"}) {
    const std::size_t open = css.find(opening);
    ASSERT_NE(open, std::string_view::npos) << opening;
    const std::string_view block = css.substr(open, css.find('}', open) - open);
    // Counts lines that begin with two spaces and "--", up to the first closing brace, so each
    // token needs its own line.
    for (std::size_t at = block.find("\n  --"); at != std::string_view::npos; at = block.find("\n  --", at + 1)) ++tokens;
  }
  EXPECT_EQ(tokens, 102u);
  for (std::string_view family : {".app-shell", ".titlebar", ".zoom", ".resize-handles", ".resize-handle-nw",
                                  ".statusbar.help-bar", ".stage.win", ".launchbody"}) {
    EXPECT_NE(css.find(family), std::string_view::npos) << family;
  }
  for (std::string_view remote : {"@import", "url(http", "url(//", "@font-face"}) {
    EXPECT_EQ(css.find(remote), std::string_view::npos) << remote;
  }
}

}  // namespace
