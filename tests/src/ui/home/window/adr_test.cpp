// The decision list in a real window: accepted first, status and label chips, typing,
// paging by 40 and a row click that hands on its decision's record.

#include "src/ui/home/adr.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/src/ui/home/window/page_facts.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace {

using namespace std::chrono_literals;
namespace adr = olvet::ui::home::adr;
namespace mt = olvet::model::model_types;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::property;
using home_window_test::texts;
using ui_host_test::mount;

// Every field derives from n, so a test can tell which field a search matched: "We decide 4"
// stands only in the decision text, and the tags are the caller's.
mt::Decision decision(int n, mt::DecisionStatus status, std::vector<std::string> tags = {}) {
  mt::Decision d;
  d.id = "DEC-" + std::to_string(n);
  // The list is expected to show the title without its "ADR-n: " prefix, as "Decision 1".
  d.title = "ADR-" + std::to_string(n) + ": Decision " + std::to_string(n);
  d.status = status;
  d.tags = std::move(tags);
  d.recorded_at = "2024-05-" + std::string(n < 10 ? "0" : "") + std::to_string(n % 28 + 1) + "T10:00:00Z";
  d.decision = "We decide " + std::to_string(n);
  return d;
}

// The callback holds its own share of the log, so the log lives as long as the view can still call
// it. Each opened record becomes one string, such as "DEC-2 Decision 2 proposed".
adr::AdrViewProps props(std::vector<mt::Decision> decisions, std::shared_ptr<std::vector<std::string>> opened) {
  return {adr::build_adr_rows(decisions), [opened](olvet::ui::home::inspector::V3Inspector r) {
            opened->push_back(r.id + " " + r.title + " " + r.status_key);
          }};
}

// The steps build on each other: status, label and search text stay set until a later step changes
// them, so their order matters.
TEST(AdrWindowTest, ChipsTypingAndRows) {
  auto opened = std::make_shared<std::vector<std::string>>();
  std::vector<mt::Decision> decisions = {decision(1, mt::DecisionStatus::Accepted, {"api", "API"}),
                                         decision(2, mt::DecisionStatus::Proposed, {"storage"}),
                                         decision(3, mt::DecisionStatus::Superseded, {" api "}),
                                         decision(4, mt::DecisionStatus::Accepted, {"Ops <b>"})};
  auto m = mount(&adr::AdrView, props(decisions, opened));
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  EXPECT_EQ(texts(w, ".bsearchbar h2"), "Decisions");
  EXPECT_EQ(texts(w, ".adr-tagline"), "your project's constitution");
  EXPECT_EQ(texts(w, ".fgroup:first-child > span"), "Status | Accepted | Superseded | All");
  // The first chip that is on belongs to the status group and the second to the label group.
  EXPECT_EQ(texts(w, ".fchip.on"), "Accepted | All");
  // Labels differ by case, and capitals sort before small letters. DEC-3's " api " adds no chip of
  // its own beside "api".
  EXPECT_EQ(texts(w, ".adr-labelchips > span"), "All | API | Ops <b> | api | storage");
  EXPECT_EQ(texts(w, ".arow .ad"), "DEC-1 | DEC-4");
  EXPECT_EQ(texts(w, ".arow .am"), "Decision 1 | Decision 4");
  EXPECT_EQ(classes(w, ".arow .astatus"), "astatus accepted | astatus accepted");
  EXPECT_EQ(texts(w, ".bfoot > span"), "showing 1-2 of 2 · 2 accepted");
  EXPECT_EQ(count(w, ".pagerbuttons"), 0);
  w.snapshot("accepted");

  w.click(".fgroup:first-child > span:nth-child(4)");  // All
  // DEC-2 is proposed, a status without a chip, so it shows up only under All.
  EXPECT_EQ(texts(w, ".arow .ad"), "DEC-1 | DEC-2 | DEC-3 | DEC-4");
  w.click(".adr-labelchips > span:nth-child(4)");  // api
  EXPECT_EQ(texts(w, ".fchip.on"), "All | api");
  EXPECT_EQ(texts(w, ".arow .ad"), "DEC-1");  // " api " is stored with blanks
  w.click(".fgroup:first-child > span:nth-child(3)");  // Superseded keeps the label
  EXPECT_EQ(texts(w, ".ilist-empty"), "No decisions match.");
  // The accepted count covers the whole list, which is why it stays at 2 while no row passes the
  // filters.
  EXPECT_EQ(texts(w, ".bfoot > span"), "showing 0 · 2 accepted");
  w.click(".adr-labelchips > span:first-child");
  // Only the label was reset; Superseded is still on and leaves DEC-3 alone.
  EXPECT_EQ(texts(w, ".arow .ad"), "DEC-3");
  w.click(".fgroup:first-child > span:nth-child(4)");
  w.input(".adr-search", "  WE DECIDE 4 ");
  // The query is trimmed and matched without regard to case against the decision text, while the
  // field keeps what was typed.
  EXPECT_EQ(texts(w, ".arow .ad"), "DEC-4");
  EXPECT_EQ(w.eval("document.querySelector('.adr-search').value"), "  WE DECIDE 4 ");
  w.input(".adr-search", "stor");
  // "stor" occurs only in DEC-2's tag, so tags are searched too.
  EXPECT_EQ(texts(w, ".arow .ad"), "DEC-2");
  w.click(".arow");
  w.input(".adr-search", "");
  // With the search empty and both groups on All, the third row is DEC-3. The click lands on the
  // title cell and must still open the row.
  w.click(".arow:nth-child(3) .am");
  w.drain();
  EXPECT_EQ(*opened, (std::vector<std::string>{"DEC-2 Decision 2 proposed", "DEC-3 Decision 3 superseded"}));
}

TEST(AdrWindowTest, PagesOf40ClampedAtRender) {
  auto opened = std::make_shared<std::vector<std::string>>();
  std::vector<mt::Decision> many;
  // 81 rows make pages of 40, 40 and 1. All are accepted, so the default status filter hides none
  // of them.
  for (int i = 1; i <= 81; ++i) many.push_back(decision(i, mt::DecisionStatus::Accepted));
  auto m = mount(&adr::AdrView, props(many, opened));
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  EXPECT_EQ(count(w, ".arow"), 40);
  EXPECT_EQ(texts(w, ".bfoot > span:first-child"), "showing 1-40 of 81 · 81 accepted");
  EXPECT_EQ(texts(w, ".pagerbuttons > span"), "page 1/3");
  EXPECT_EQ(property(w, ".pagerbuttons button:first-child", "disabled"), "true");
  w.click(".pagerbuttons button:last-child");
  w.click(".pagerbuttons button:last-child");
  EXPECT_EQ(texts(w, ".bfoot > span:first-child"), "showing 81-81 of 81 · 81 accepted");
  EXPECT_EQ(texts(w, ".arow .ad"), "DEC-81");
  EXPECT_EQ(property(w, ".pagerbuttons button:last-child", "disabled"), "true");
  w.snapshot("last-page");

  // The list shrinks to 41 rows: the stored page 2 shows as the last page, 2/2.
  many.resize(41);
  m.set(props(many, opened));
  // Only the props change here; the view keeps its stored page.
  EXPECT_EQ(texts(w, ".bfoot > span:first-child"), "showing 41-41 of 41 · 41 accepted");
  EXPECT_EQ(texts(w, ".pagerbuttons > span"), "page 2/2");
  w.click(".pagerbuttons button:first-child");
  // The step back counts from the page on show, not from the stored one: stored index 2 less one
  // would still be page 2/2.
  EXPECT_EQ(texts(w, ".pagerbuttons > span"), "page 1/2");
  many.resize(40);
  m.set(props(many, opened));
  EXPECT_EQ(count(w, ".pagerbuttons"), 0);
  EXPECT_EQ(texts(w, ".bfoot > span"), "showing 1-40 of 40 · 40 accepted");
  // Paging must not count as opening a row.
  EXPECT_TRUE(opened->empty());
}

}  // namespace
