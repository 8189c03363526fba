/*
 * Checks the rail that shows a plan's nodes through a window of seven slots, first as plain
 * functions and then as a mounted component. The function tests cover the summary text picked from
 * an issue body, the slot where the window starts, and how a step moves the window and rates its
 * speed from the time since the last one. The component tests mount PlanRail in a headless
 * runtime, fire wheel and click events at nodes found by class, and read back labels, classes and
 * recorded callbacks.
 */
#include "src/ui/home/plan_rail.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/kit/headless.hpp"

namespace {

namespace pr = olvet::ui::home::plan_rail;
using olvet::ui::Cx;
using olvet::ui::Event;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;
using olvet::ui::Signal;
using pr::V3PlanNodeState;

// Builds ids ISS-0 to ISS-(n-1) around one active index: nodes before it are Done, nodes after it
// Open. nodes(3, 1) gives Done, Active, Open. Without an active index the comparison is i < 0,
// which no unsigned i meets, so they all come out Open.
std::vector<pr::V3PlanNode> nodes(std::size_t n, std::optional<std::size_t> active) {
  std::vector<pr::V3PlanNode> out;
  for (std::size_t i = 0; i < n; ++i) {
    const V3PlanNodeState state =
        active && i == *active ? V3PlanNodeState::Active : i < (active ? *active : 0) ? V3PlanNodeState::Done
                                                                                      : V3PlanNodeState::Open;
    out.push_back({"ISS-" + std::to_string(i), std::nullopt, state});
  }
  return out;
}

// The label wins wherever it stands, in bold or plain and in either case, and its value may follow
// on the same line or as the next list item. If another label comes before any value, the result
// falls back to the first plain line; headings, rules and starred lines don't qualify, so a text
// made of those gives nullopt.
TEST(PlanRailSummary, ConcreteChangeOrFirstPlainLine) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"bold label with text", "**Concrete change:** Show the rail\n**Main surface:** ui", "Show the rail"},
      {"label then a list item", "**Concrete change:**\n\n- Add the wheel\n**Main surface:** ui", "Add the wheel"},
      {"label then another label gives the first plain line",
       "Intro text\n**Concrete change:**\n**Main surface:** ui", "Intro text"},
      {"heading then a plain line", "# Heading\nPlain line", "Plain line"},
      {"label in capitals", "CONCRETE CHANGE: loud value", "loud value"},
      {"only headings and rules", "# One\n---\n===\n## Two\n___", std::nullopt},
      {"a colon line is the fallback but loses to the label", "Note: earlier\n**Concrete change:** the value",
       "the value"},
      {"carriage returns belong to the break", "**Concrete change:** crlf value\r\nnext", "crlf value"},
      {"nothing", "", std::nullopt},
      {"a starred line is never the fallback", "*emphasis only*", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pr::plan_next_summary(c.text), c.expected) << c.name;
}

// The start is the focused index minus three, held between 0 and the node count minus seven. With
// ten nodes the limit is 3: focus 6 gives 3, focus 9 would give 6 and is cut to 3, and focus 2
// would go below zero and gives 0.
TEST(PlanRailWindow, FocusInTheFourthSlot) {
  EXPECT_EQ(pr::initial_window_start(nodes(10, 6)), 3u);
  EXPECT_EQ(pr::initial_window_start(nodes(10, 9)), 3u);  // clamped to the max start
  EXPECT_EQ(pr::initial_window_start(nodes(10, 2)), 0u);
  EXPECT_EQ(pr::initial_window_start(nodes(5, std::nullopt)), 0u);
  EXPECT_EQ(pr::initial_window_start({}), 0u);
  // No active node: the first unfinished; none: the last.
  std::vector<pr::V3PlanNode> done(10, pr::V3PlanNode{"X", std::nullopt, V3PlanNodeState::Done});
  // All ten are done, so the last one, index 9, takes the focus: 9 - 3 = 6, cut to 3. Blocking
  // index 5 makes it the first unfinished node, and 5 - 3 = 2 needs no cut.
  EXPECT_EQ(pr::initial_window_start(done), 3u);
  done[5].state = V3PlanNodeState::Blocked;
  EXPECT_EQ(pr::initial_window_start(done), 2u);
  EXPECT_EQ(pr::max_window_start(7), 0u);
  EXPECT_EQ(pr::max_window_start(10), 3u);
}

TEST(PlanRailWindow, StepsAreTimedByWhenTheyWereTaken) {
  std::int64_t now = 1000;
  // The signals go in by position: window start 0, speed 1, no entering slot, pulse 0 and no
  // earlier step. The 3 and 7 passed to each rail_step below are the greatest start for ten nodes
  // and the number of slots.
  const pr::RailSteps steps{Signal<std::size_t>::make(0), Signal<std::uint8_t>::make(1),
                            Signal<std::size_t>::make(pr::kNoSlot), Signal<std::uint64_t>::make(0),
                            Signal<std::optional<std::int64_t>>::make(std::nullopt)};
  // Back at 0: nothing changes, not even the pulse.
  pr::rail_step(-1, steps, 3, 7, now);
  EXPECT_EQ(steps.step_pulse.peek(), 0u);
  EXPECT_FALSE(steps.last_step_at.peek());
  pr::rail_step(1, steps, 3, 7, now);
  EXPECT_EQ(steps.window_start.peek(), 1u);
  EXPECT_EQ(steps.step_speed.peek(), 1);  // the first step
  // A forward step brings the new node into the last slot, 7 - 1 = 6; the backward step further
  // down brings it into slot 0.
  EXPECT_EQ(steps.entering_slot.peek(), 6u);
  now += 50;
  // The speed comes from the gap since the last step that moved: 50 ms rates 3, the 150 ms of the
  // next call rates 2, and a first step or a gap of 400 ms rates 1.
  pr::rail_step(1, steps, 3, 7, now);
  EXPECT_EQ(steps.step_speed.peek(), 3);
  now += 150;
  pr::rail_step(1, steps, 3, 7, now);
  EXPECT_EQ(steps.step_speed.peek(), 2);
  EXPECT_EQ(steps.window_start.peek(), 3u);
  EXPECT_EQ(steps.step_pulse.peek(), 3u);
  // Forward at the end changes nothing.
  now += 400;
  pr::rail_step(1, steps, 3, 7, now);
  EXPECT_EQ(steps.step_pulse.peek(), 3u);
  // The refused forward step at 1600 must not touch last_step_at. The gap is therefore counted
  // from 1200 and comes to 400 ms, speed 1; had the refused step been recorded, the gap would be 0
  // and the speed 3.
  pr::rail_step(-1, steps, 3, 7, now);
  EXPECT_EQ(steps.window_start.peek(), 2u);
  EXPECT_EQ(steps.step_speed.peek(), 1);
  EXPECT_EQ(steps.entering_slot.peek(), 0u);
  // A time before the last step's (a page loaded anew starts its clock again) is slow.
  pr::rail_step(-1, steps, 3, 7, 20);
  EXPECT_EQ(steps.step_speed.peek(), 1);
  EXPECT_EQ(steps.last_step_at.peek(), std::optional<std::int64_t>(20));
}

// Mounts one PlanRail and logs its callbacks as "kind:id" strings in the order they fire. The
// lambdas hold their own shared pointers to the log and the props instead of capturing this, so
// they don't depend on where the Mounted object lives.
struct Mounted {
  std::shared_ptr<pr::PlanRailProps> props = std::make_shared<pr::PlanRailProps>();
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<HeadlessRuntime> rt;

  explicit Mounted(pr::V3PlanData data) {
    props->data = std::move(data);
    props->on_pick = [calls = calls](std::string id) { calls->push_back("pick:" + id); };
    props->on_activate = [calls = calls](std::string id) { calls->push_back("activate:" + id); };
    props->on_open = [calls = calls](std::string id) { calls->push_back("open:" + id); };
    rt = std::make_unique<HeadlessRuntime>(
        [p = props](Cx& cx) { return cx.component("PlanRail", "", *p, &pr::PlanRail); });
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const Node* n : rt->find_all_class("plabel")) out.push_back(n->inner_text());
    return out;
  }
};

TEST(PlanRailComponent, WheelStepsAndPopsOnlyPastSevenNodes) {
  pr::V3PlanData data;
  data.nodes = nodes(10, 6);
  Mounted m(data);
  // Focus 6 starts the window at 3, so the seven slots hold ISS-3 to ISS-9. That is also the last
  // possible start, which is why the wheel turns below go backward.
  EXPECT_EQ(m.labels(), (std::vector<std::string>{"ISS-3", "ISS-4", "ISS-5", "ISS-6", "ISS-7", "ISS-8", "ISS-9"}));
  const Node* wrap = m.rt->find_class("trackwrap");
  ASSERT_NE(wrap, nullptr);
  Event wheel;
  wheel.delta_x = 50;
  wheel.delta_y = -30;
  // The horizontal delta is the larger: 50 waits in the accumulator.
  m.rt->fire(*wrap, "wheel", wheel);
  EXPECT_EQ(m.labels().front(), "ISS-3");
  // Back from 3 by a vertical turn of -120 after 50: -70, then -190 steps once.
  wheel = Event{};
  wheel.delta_y = -120;
  m.rt->fire(*m.rt->find_class("trackwrap"), "wheel", wheel);
  EXPECT_EQ(m.labels().front(), "ISS-3");
  // The node is looked up afresh for each turn because a handled event may have rendered the tree
  // again. A sum of -70 is still too small to step, while the single -120 turns in the next test
  // are enough.
  m.rt->fire(*m.rt->find_class("trackwrap"), "wheel", wheel);
  EXPECT_EQ(m.labels().front(), "ISS-2");
  EXPECT_NE(m.rt->find_class("pop-1"), nullptr);
  EXPECT_EQ(m.rt->find_class("pop-1")->key_text, "s0-1");

  pr::V3PlanData few;
  few.nodes = nodes(7, 3);
  Mounted small(few);
  // Seven nodes fit the seven slots and the greatest start is 0, so the track gets no handlers at
  // all and leaves the wheel alone.
  EXPECT_TRUE(small.rt->find_class("trackwrap")->handlers.empty());
}

// Two turns a busy machine handed over a second apart: their pace is the page's times of
// them where the page gave them, the window's clock otherwise.
TEST(PlanRailComponent, TheWheelsPaceIsThePagesTimeOfTheTurns) {
  const struct {
    const char* name;
    std::optional<double> first, second;
    const char* pop;
  } cases[] = {
      {"the page's times 40 ms apart", 5000.0, 5040.0, "pop-3"},
      {"the page's times 150 ms apart", 5000.0, 5150.0, "pop-2"},
      {"no page times", std::nullopt, std::nullopt, "pop-1"},
  };
  for (const auto& c : cases) {
    pr::V3PlanData data;
    data.nodes = nodes(10, 6);
    Mounted m(data);
    Event wheel;
    wheel.delta_y = -120;
    wheel.page_ms = c.first;
    m.rt->fire(*m.rt->find_class("trackwrap"), "wheel", wheel);
    // The runtime's clock moves a full second in each case, so only page_ms can make the pace
    // differ: 5040 - 5000 = 40 ms gives pop-3, 150 ms gives pop-2, and without page times the 1000
    // ms count and give pop-1.
    m.rt->advance(std::chrono::milliseconds(1000));
    wheel.page_ms = c.second;
    m.rt->fire(*m.rt->find_class("trackwrap"), "wheel", wheel);
    EXPECT_EQ(m.labels().front(), "ISS-1") << c.name;
    EXPECT_NE(m.rt->find_class(c.pop), nullptr) << c.name;
  }
}

TEST(PlanRailComponent, SetActiveMenuAndClicks) {
  pr::V3PlanData data;
  data.nodes = nodes(3, 1);
  data.plan_name = "Default";
  data.plan_id = "";
  data.active_plan_id = "plan-a";
  data.options = {{"", "Default", false}, {"plan-a", "A", false}, {"plan-b", "B", true}};
  data.done_nodes = 1;
  data.total_nodes = 3;
  Mounted m(data);
  EXPECT_EQ(m.rt->find_class("meta")->inner_text(), "1/3 done");
  m.rt->fire(*m.rt->find_class("planactivate"), "click");
  m.rt->fire(*m.rt->find_class("planpick"), "click");
  std::vector<std::string> classes;
  // The lookup goes by whole class words: the planopt-active mark is in the tree too, yet planopt
  // finds just the three options.
  for (const Node* n : m.rt->find_all_class("planopt")) classes.push_back(*n->find_attr("class"));
  EXPECT_EQ(classes, (std::vector<std::string>{"planopt on", "planopt", "planopt complete"}));
  EXPECT_EQ(m.rt->find_class("planopt-active")->inner_text(), " \xe2\x97\x8f active");
  // Picking an option reports its id and closes the menu by itself. Opening the menu with planpick
  // reports nothing, so the log below holds three calls for four clicks.
  m.rt->fire(*m.rt->find_all_class("planopt")[2], "click");
  EXPECT_EQ(m.rt->find_class("planmenu"), nullptr);
  m.rt->fire(*m.rt->find_all_class("pnode")[1], "click");
  EXPECT_EQ(*m.calls, (std::vector<std::string>{"activate:", "pick:plan-b", "open:ISS-1"}));

  data.plan_id = "plan-a";
  // A second mount with plan_id equal to active_plan_id: the plan on show is already the active
  // one, so there is nothing to activate and the button is left out.
  Mounted shown(data);
  EXPECT_EQ(shown.rt->find_class("planactivate"), nullptr);
}

}  // namespace
