// Two clones of one project, each with its window open (each user's own data folder), work
// on different issues at the same moment: each window shows the other clone's change by
// itself, through its fetch of origin's store and the reload that follows the store ref.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/src/ui/host/dashboard_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class TwoClonesTest : public dash_test::DashboardWindowFixture {
 protected:
  void SetUp() override {
    DashboardWindowFixture::SetUp();
    init_with_two_planned_issues();
    b = tmp / "b";
    git(tmp, {"clone", "-q", origin.string(), b.string()});
    ASSERT_EQ(olvet({"list"}, "", b).status, 0);
    fs::create_directories(tmp / "data-b");
  }

  // Seconds since `from`, for the test's record of how long a change took to show.
  static double seconds_since(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  }

  fs::path b;
};

TEST_F(TwoClonesTest, EachWindowShowsTheOtherClonesChangeByItself) {
  start_x();
  auto in_a = open({});
  wait_text(*in_a, "Full history");
  auto in_b = open({}, {{"OLVET_DATA_DIR", (tmp / "data-b").string()}}, b);
  wait_text(*in_b, "Full history");
  click_for_text(*in_b, ".pnode:nth-child(2)", "three ways back");
  click_for_text(*in_a, ".pnode:nth-child(2)", "three ways back");

  // At the same moment: B's terminal renames ISS-01, A's window comments on ISS-02.
  run(*in_a, "input .ceditor textarea\tposted from the window of clone A");
  const Clock::time_point start = Clock::now();
  run(*in_a, "click .ceditor .cpost");
  const auto renamed = olvet({"edit", "ISS-01", "--title", "Renamed in clone B"}, "", b);
  ASSERT_EQ(renamed.status, 0) << renamed.err;

  // Neither window is touched again: each shows the other's change.
  wait_text(*in_a, "Renamed in clone B");
  const double a_saw = seconds_since(start);
  wait_text(*in_b, "posted from the window of clone A");
  const double b_saw = seconds_since(start);
  RecordProperty("seconds_until_a_shows_b", std::to_string(a_saw));
  RecordProperty("seconds_until_b_shows_a", std::to_string(b_saw));
  std::printf("another clone's change on screen: A after %.1f s, B after %.1f s\n", a_saw, b_saw);
  EXPECT_EQ(wait_eval(*in_a, "String(!document.querySelector('.save-pending'))", "true"), "true");

  // Both clones and origin hold both changes.
  EXPECT_EQ(olvet({"comment", "list", "ISS-02"}, "", b).out.find("posted from the window of clone A") ==
                std::string::npos,
            false);
  EXPECT_EQ(olvet({"show", "ISS-01"}).out.find("Renamed in clone B") == std::string::npos, false);
  EXPECT_EQ(close(*in_a).status, 0);
  EXPECT_EQ(close(*in_b).status, 0);
}

}  // namespace
