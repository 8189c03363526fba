/*
 * Checks how command cards are built and turned into text. A card starts from a title, gains
 * sections through calls that return a card, and gains recommended commands and a do-not-run block
 * through calls that change it in place. Rendering then joins the non-empty parts with blank
 * lines, in a fixed order, without a final line feed. Empty sections stay in the card's data and
 * disappear only when it is rendered.
 */
#include "src/main_dispatch/card.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace card = olvet::main_dispatch::card;

TEST(CommandCardTest, RendersByTheTable) {
  struct Case {
    const char* name;
    card::CommandCard card;
    std::string expected;
  };
  // Works on its own copy and returns it, which lets the in-place setters be used inside the
  // table's initializer.
  const auto with = [](card::CommandCard c, auto&& edit) {
    edit(c);
    return c;
  };
  const std::vector<Case> cases = {
      {"title alone", card::new_card("T"), "T"},
      {"one section and one command",
       with(card::section(card::new_card("T"), "S", {"a", "b"}), [](auto& c) { card::add_recommended(c, "c"); }),
       "T\n\nS\n  a\n  b\n\nRecommended Next Command\n  c"},
      {"a section without lines leaves nothing", card::section(card::new_card("T"), "Empty", {}), "T"},
      {"empty sections between full ones",
       card::section(card::section(card::section(card::new_card("T"), "A", {"1"}), "B", {}), "C", {"2"}),
       "T\n\nA\n  1\n\nC\n  2"},
      {"do-not-run block",
       with(card::new_card("T"), [](auto& c) { card::set_do_not_run(c, {"x"}, "r"); }),
       "T\n\nDo Not Run Yet\n  x\n  reason: r"},
      {"do-not-run block without commands keeps its reason",
       with(card::new_card("T"), [](auto& c) { card::set_do_not_run(c, {}, "r"); }), "T\n\nDo Not Run Yet\n  reason: r"},
      {"the last do-not-run block set wins",
       with(card::new_card("T"),
            [](auto& c) {
              // The second call replaces the commands and the reason together: `x` and `r` are
              // both gone from the expected text.
              card::set_do_not_run(c, {"x"}, "r");
              card::set_do_not_run(c, {"y", "z"}, "q");
            }),
       "T\n\nDo Not Run Yet\n  y\n  z\n  reason: q"},
      {"two recommended commands in order, then the block",
       with(card::new_card("T"),
            [](auto& c) {
              // Recommended commands accumulate, unlike the do-not-run block, and share one
              // heading.
              card::add_recommended(c, "first");
              card::add_recommended(c, "second");
              card::set_do_not_run(c, {"x"}, "r");
            }),
       "T\n\nRecommended Next Command\n  first\n  second\n\nDo Not Run Yet\n  x\n  reason: r"},
      {"a line holding a line feed is not indented again",
       card::section(card::new_card("T"), "S", {"a\nb"}), "T\n\nS\n  a\nb"},
      {"an empty line is still a line", card::section(card::new_card("T"), "S", {""}), "T\n\nS\n  "},
      {"empty title", card::new_card(""), ""},
  };
  for (const Case& c : cases) {
    const std::string text = card::render(c.card);
    EXPECT_EQ(text, c.expected) << c.name;
    // The empty title renders to an empty string, and calling back() on that would be undefined,
    // so the check for a trailing line feed skips it.
    if (!text.empty()) {
      EXPECT_NE(text.back(), '\n') << c.name;
    }
  }
}

// Without lines the block is the bare title, with no line feed after it; otherwise each line is
// preceded by a line feed and two spaces.
TEST(CommandCardTest, RenderBlockIndentsEveryLine) {
  EXPECT_EQ(card::render_block("Title", {}), "Title");
  EXPECT_EQ(card::render_block("Title", {"one", "two"}), "Title\n  one\n  two");
}

TEST(CommandCardTest, BuildingKeepsEverySectionInOrder) {
  // Section B has no lines, yet it must be counted below. Dropping it while building would change
  // the stored card even though the rendered text stayed the same.
  card::CommandCard c = card::section(card::section(card::new_card("T"), "A", {"1"}), "B", {});
  card::add_recommended(c, "go");
  ASSERT_EQ(c.sections.size(), 2u);
  EXPECT_EQ(c.sections[0], (card::Section{"A", {"1"}}));
  EXPECT_EQ(c.sections[1], (card::Section{"B", {}}));
  EXPECT_EQ(c.recommended, std::vector<std::string>{"go"});
  EXPECT_FALSE(c.do_not_run.has_value());
}

}  // namespace
