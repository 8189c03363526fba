// The legacy board at its zoom limits, 70% and 140%, in a 1700x900 window: the title bar
// keeps the gap between its words, and every card of the plan's page is shown whole.

#include <gtest/gtest.h>

#include <string>

#include "tests/src/ui/host/dashboard_fixture.hpp"

namespace {

class LegacyZoomTest : public dash_test::DashboardWindowFixture {
 protected:
  void SetUp() override {
    DashboardWindowFixture::SetUp();
    init_with_two_planned_issues();
    for (int i = 3; i <= 8; ++i) file_issue("Card " + std::to_string(i), "P");
    place_window(1700, 900);
  }

  void zoom_to(dash_test::Dash& d, const std::string& percent, const char* button) {
    for (int i = 0; i < 10 && eval(d, "document.querySelector('.zoom span').textContent") != percent; ++i) {
      eval(d, std::string("document.querySelector('.zoom button:") + button + "').click(), 'ok'");
      wait_eval(d, "String(document.querySelector('.zoom span').textContent !== '')", "true");
    }
    ASSERT_EQ(wait_eval(d, "document.querySelector('.zoom span').textContent", percent), percent);
  }
};

TEST_F(LegacyZoomTest, TheTitleKeepsItsGapAndEveryCardOfThePageIsShownWhole) {
  start_x({1920, 1000});
  auto d = open({"dash"}, {{"OLVET_LEGACY", "1"}});
  wait_text(*d, "ISS-05");

  zoom_to(*d, "140%", "last-of-type");
  // Every card of the page, the add card too, inside the lane that clips them.
  EXPECT_EQ(eval(*d, "(() => { const lane = document.querySelector('.plan-shell .lane').getBoundingClientRect(); "
                     "const cut = [...document.querySelectorAll('.plan-shell .lane .plan-card')]"
                     ".filter(c => c.getBoundingClientRect().right > lane.right + 0.5); "
                     "return cut.length ? 'cut: ' + cut.map(c => c.textContent).join(', ') : 'all shown'; })()"),
            "all shown");
  snapshot(*d, "zoom-140");

  zoom_to(*d, "70%", "first-of-type");
  EXPECT_EQ(eval(*d, "(() => { const t = document.querySelector('.titlebar .title'); const range = document.createRange(); "
                     "range.setStart(t.firstChild, 5); range.setEnd(t.firstChild, 6); "
                     "const gap = range.getBoundingClientRect().width / parseFloat(getComputedStyle(t).fontSize); "
                     "return gap >= 0.4 ? 'gap' : 'a gap of ' + gap.toFixed(2) + ' em'; })()"),
            "gap");
  snapshot(*d, "zoom-70");
  EXPECT_EQ(close(*d).status, 0);
}

}  // namespace
