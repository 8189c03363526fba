// The hero band and the rail switcher in a real window: every state with and without a
// task and a plan, the tiles, and clicks through the bridge.

#include "src/ui/home/hero.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/src/ui/home/window/page_facts.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace {

namespace hero = olvet::ui::home::hero;
using hero::LeftPanelMode;
using hero::V3HeroState;
using home_window_test::attrs;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::texts;
using ui_host_test::mount;
using ui_host_test::Recorder;

// Sets the inputs that choose the hero's texts and its block; the record line stays the same for
// every case, at 1 task in 7 days.
hero::HeroProps props(const Recorder& rec, V3HeroState state, std::uint64_t plan_total, bool active_plan,
                      std::optional<std::string> next_id, std::optional<std::string> focus_id,
                      std::optional<std::string> focus_title = std::nullopt) {
  hero::HeroProps p;
  p.hero_state = state;
  p.stats.plan_total = plan_total;
  p.stats.viewing_active_plan = active_plan;
  p.stats.completed = 1;
  p.stats.window_days = 7;
  p.next_id = std::move(next_id);
  // A next task has a title whenever it has an id. The focus title is passed separately, so that a
  // case can leave it out and expect the id in its place.
  p.next_title = p.next_id ? std::optional<std::string>("Next task") : std::nullopt;
  p.focus_id = std::move(focus_id);
  p.focus_title = std::move(focus_title);
  p.on_open = rec.with_text("open");
  p.on_plan = rec.call("plan");
  return p;
}

TEST(HeroWindowTest, StatesTasksAndPlans) {
  Recorder rec;
  // The cases pin which task wins. Calm offers the next task and ignores the focus; Active,
  // Checking, Waiting and Attention show the focus. Active without a focus does not fall back to
  // the next task, and Syncing and Ready show no task even when both ids are set. With no task to
  // show, a plan total of 0 gives "start" and a larger one gives "plan".
  struct Case {
    const char* name;
    hero::HeroProps props;
    std::string title, guidance, block;  // block: "task LABEL NAME", "plan" or "start"
  } cases[] = {
      {"calm, empty plan", props(rec, V3HeroState::Calm, 0, true, std::nullopt, "ISS-1"), "Start with your idea",
       "Ask your connected coding agent to help you make a small plan.", "start"},
      {"calm, next in the plan", props(rec, V3HeroState::Calm, 3, true, "ISS-2", "ISS-1"), "Your next step",
       "Keep the conversation with your agent. Olvet keeps the plan and the record of your work here.",
       "task NEXT IN YOUR PLAN Next task"},
      {"calm, another plan", props(rec, V3HeroState::Calm, 3, false, "ISS-2", std::nullopt), "Exploring a plan",
       "You are viewing another plan. Viewing it does not change the project\u2019s active plan.",
       "task NEXT IN THIS PREVIEW Next task"},
      {"calm, no next", props(rec, V3HeroState::Calm, 3, true, std::nullopt, std::nullopt), "Your next step",
       "Keep the conversation with your agent. Olvet keeps the plan and the record of your work here.", "plan"},
      {"working, focus without title", props(rec, V3HeroState::Active, 3, true, "ISS-2", "ISS-1"), "Work in progress",
       "Continue the conversation with your agent, or review the task in focus.", "task TASK IN FOCUS ISS-1"},
      {"working, no focus, empty plan", props(rec, V3HeroState::Active, 0, true, "ISS-2", std::nullopt),
       "Work in progress", "Continue the conversation with your agent, or review the task in focus.", "start"},
      {"checking", props(rec, V3HeroState::Checking, 3, true, std::nullopt, "ISS-1", "Fix <it>"), "Checking",
       "A check is in progress. Its result will appear when it is recorded.", "task TASK IN FOCUS Fix <it>"},
      {"saving shows no task", props(rec, V3HeroState::Syncing, 3, true, "ISS-2", "ISS-1", "Focus"), "Saving updates",
       "Olvet is sharing recorded updates. Open Backup below for the details.", "plan"},
      {"waiting", props(rec, V3HeroState::Waiting, 0, true, std::nullopt, "ISS-1", "Focus"), "Work is waiting",
       "Open the task or Backup details to understand what is holding things up.", "task TASK IN FOCUS Focus"},
      {"ready shows no task", props(rec, V3HeroState::Ready, 0, true, "ISS-2", "ISS-1"), "Ready to hand over",
       "Your agent is ready to hand over. Return to the conversation to review its response.", "start"},
      {"attention", props(rec, V3HeroState::Attention, 1, false, std::nullopt, "ISS-1", "Focus"),
       "Needs your attention", "Open the current task to see what needs your decision.", "task TASK IN FOCUS Focus"},
  };
  // The window is mounted once and each case replaces the props, so every state is also reached by
  // an update from the state before it.
  auto m = mount(&hero::Hero, cases[0].props);
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  for (const Case& c : cases) {
    m.set(c.props);
    EXPECT_EQ(classes(w, "section"), "instr beginner-hero") << c.name;
    EXPECT_EQ(texts(w, ".hero-label"), "ONE STEP AT A TIME") << c.name;
    EXPECT_EQ(texts(w, "h1.beginner-title"), c.title) << c.name;
    EXPECT_EQ(texts(w, "p.beginner-guidance"), c.guidance) << c.name;
    // Stays empty if the page shows none of the three blocks, and the comparison after the
    // branches then fails with the case's name.
    std::string block;
    if (count(w, ".beginner-task") == 1) {
      block = "task " + texts(w, ".beginner-task-label") + " " + texts(w, "p.beginner-task-name");
      EXPECT_EQ(texts(w, ".beginner-task button.beginner-open"), "View task →") << c.name;
    } else if (count(w, "section > button.beginner-open") == 1) {
      // The task button has the same class; being a direct child of the section is what marks the
      // plan button.
      block = "plan";
      EXPECT_EQ(texts(w, "section > button.beginner-open"), "View your plan →") << c.name;
    } else if (count(w, ".beginner-start") == 1) {
      block = "start";
      // The three children are the lead-in, the sentence to tell the agent and the hint.
      EXPECT_EQ(texts(w, ".beginner-start > *"),
                "Start with an idea. Tell your connected coding agent: | Use Olvet to make a small plan for my project. "
                "Ask me what I want to create. | Your agent creates the tasks. You review the plan.");
      // The joined text does not show which element holds the sentence for the agent, so the quote
      // is checked by its tag.
      EXPECT_EQ(count(w, ".beginner-start blockquote"), 1);
      EXPECT_EQ(classes(w, ".beginner-start > p:last-child"), "beginner-hint");
    }
    EXPECT_EQ(block, c.block) << c.name;
    EXPECT_EQ(texts(w, ".beginner-record > span"), "1 tasks completed in 7 days") << c.name;
    // Keeps pictures of six cases: the four calm ones, saving and attention. The case name becomes
    // the file label.
    if (c.props.hero_state == V3HeroState::Calm || c.props.hero_state == V3HeroState::Syncing ||
        c.props.hero_state == V3HeroState::Attention) {
      w.snapshot(home_window_test::file_label(c.name));
    }
  }
  // Rendering all the states must not call anything by itself; this also leaves the recorder empty
  // for the clicks below.
  EXPECT_TRUE(rec.seen().empty());
  // Picked by index: case 4 shows the focus ISS-1 and case 3 the plan button. A case inserted
  // before them shifts both.
  m.set(cases[4].props);
  w.click(".beginner-task button.beginner-open");
  m.set(cases[3].props);
  w.click("section > button.beginner-open");
  // The plan link is a second way to the plan beside the button, so "plan" is recorded twice.
  w.click(".beginner-plan-link");
  w.drain();
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"open:ISS-1", "plan", "plan"}));
}

TEST(HeroWindowTest, RailSwitcherTiles) {
  Recorder rec;
  // Declared before the window because the callback writes to it by reference and must not outlive
  // it.
  std::vector<std::string> chosen;
  // Starts without a plan label, which the tile shows as a dash, and with Activity as the mode, so
  // the middle tile is on.
  hero::RailSwitcherProps p{std::nullopt, "Backed up 5m ago", 3, LeftPanelMode::Activity,
                            [&chosen](LeftPanelMode mode) { chosen.push_back(std::to_string(static_cast<int>(mode))); }};
  auto m = mount(&hero::RailSwitcher, p);
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  EXPECT_EQ(classes(w, ".hero-tiles > button"), "hero-tile | hero-tile on | hero-tile");
  EXPECT_EQ(attrs(w, ".hero-tiles > button", "title"), "Show the plan | Show sync activity | Show people");
  // The people tile puts its value before its label, the other two the label first; the texts
  // below follow that order.
  EXPECT_EQ(classes(w, ".hero-meta > div"),
            "hero-tile-label | hero-tile-value | hero-tile-label | hero-tile-value | hero-tile-value | hero-tile-label");
  EXPECT_EQ(texts(w, ".hero-meta > div"), "Your plan | \u2014 | Backup | Backed up 5m ago | 3 | People");
  // Checks that the icons are real SVG elements and tells them apart by their number of shapes: 5,
  // 1 and 4.
  EXPECT_EQ(w.eval("Array.from(document.querySelectorAll('.hero-chip svg')).map(s => s.namespaceURI + ' ' + "
                   "s.getAttribute('viewBox') + ' ' + s.children.length).join(' | ')"),
            "http://www.w3.org/2000/svg 0 0 24 24 5 | http://www.w3.org/2000/svg 0 0 24 24 1 | "
            "http://www.w3.org/2000/svg 0 0 24 24 4");
  p.plan_label = "Launch · 2/5";
  p.mode = LeftPanelMode::Plan;
  m.set(p);
  EXPECT_EQ(classes(w, ".hero-tiles > button"), "hero-tile on | hero-tile | hero-tile");
  // The new label replaces the dash, while the backup text and the number of people stay as they
  // were.
  EXPECT_EQ(texts(w, ".hero-tile-value"), "Launch · 2/5 | Backed up 5m ago | 3");
  w.snapshot("tiles");
  w.click(".hero-tiles > button:nth-child(3)");
  // This click and the next land on elements inside a tile and must still count as clicks on its
  // button.
  w.click(".hero-tiles > button:nth-child(1) .hero-chip");
  w.click(".hero-tiles > button:nth-child(2) .hero-tile-value");
  w.drain();
  // The modes are logged as numbers, so this also pins the enum values: third tile 2, first 0,
  // second 1. The mode prop stays at Plan throughout, as a click only reports the choice.
  EXPECT_EQ(chosen, (std::vector<std::string>{"2", "0", "1"}));
}

}  // namespace
