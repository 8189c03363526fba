// `OLVET_LEGACY=1 olvet` in a repository with a bare origin, as a user works it: the board
// shows the plan strip; "Decisions" opens the registry on the newest decision; a decision
// composed in the registry's form with real keys is created, toasted, committed on the
// store ref and pushed to the origin.

#include <chrono>
#include <string>

#include "tests/src/ui/host/dashboard_fixture.hpp"

namespace {

using namespace std::chrono_literals;

class LegacyBoardTest : public dash_test::DashboardWindowFixture {
 protected:
  void SetUp() override {
    DashboardWindowFixture::SetUp();
    init_with_two_planned_issues();
    for (const char* title : {"Keep one store ref", "Compress every record"}) {
      ASSERT_EQ(olvet({"decision", "new", title, "--decision", "Records are compressed."}).status, 0);
    }
    write(repo / ".olvet" / "window.local.toml",
          "x = 0\ny = 0\nwidth = 1440\nheight = 900\nmaximized = false\ntheme = \"Light\"\n");
  }
};

TEST_F(LegacyBoardTest, TheBoardTheRegistryOnTheNewestAndACreatedDecisionReachesTheOrigin) {
  start_x(ui_host_test::ScreenSize{1440, 900, 24});
  auto d = open({}, {{"OLVET_LEGACY", "1"}});
  wait_text(*d, "ISS-02");
  EXPECT_EQ(eval(*d, "String(document.querySelectorAll('.board-main .plan-strip, .board-main .plan-shell').length > 0)"),
            "true");
  EXPECT_EQ(eval(*d, "document.querySelector('.view-switch-btn.on').textContent"), "Board");
  snapshot(*d, "board");

  click(*d, ".view-switch-btn:last-child");
  wait_text(*d, "ADR Registry");
  EXPECT_EQ(eval(*d, "document.querySelector('.focus-briefing-id').textContent"), "DEC-02");
  EXPECT_EQ(eval(*d, "document.querySelector('.decision-history-card.active .plan-card-id').textContent"), "DEC-02");
  snapshot(*d, "registry");

  click(*d, ".decision-history-action:nth-of-type(2)");  // New Decision
  EXPECT_EQ(wait_eval(*d, "String(document.querySelector('.focus-briefing-id') && document.querySelector('.focus-briefing-id').textContent)", "DEC-NEW"),
            "DEC-NEW");
  click(*d, ".decision-input");
  xdotool({"type", "--delay", "30", "Link decisions to issues"});
  EXPECT_EQ(wait_eval(*d, "document.querySelector('.decision-input').value", "Link decisions to issues"),
            "Link decisions to issues");
  eval(*d, "document.querySelector('.decision-primary').scrollIntoView({block: 'center'}), 'ok'");
  click(*d, ".decision-primary");
  wait_text(*d, "Created [DEC-03]");
  EXPECT_EQ(eval(*d, "document.querySelector('.focus-briefing-id').textContent"), "DEC-03");
  snapshot(*d, "created");
  EXPECT_EQ(git(origin, {"rev-parse", "refs/olvet/store"}), store_tip(repo));
  EXPECT_EQ(git(repo, {"log", "-1", "--format=%s", "refs/olvet/store"}), "chore(olvet): commit UI store mutation");
  EXPECT_EQ(close(*d).status, 0);
  EXPECT_NE(olvet({"decision", "show", "DEC-03"}).out.find("Link decisions to issues"), std::string::npos);
}

}  // namespace
