/*
 * Two small enums are given word tables through EnumWords specialisations, and the test checks
 * lookup from value to word, from word to value, and from value to label.
 */
#include "base/src/enum_words.hpp"

#include <gtest/gtest.h>

namespace {

enum class Colour { Red, DarkGreen, Blue };
enum class Plain { One, Two };

}  // namespace

// The specialisation sits outside the unnamed namespace because it must be declared in a namespace
// that encloses the primary template. Entries follow the enumerator order, so DarkGreen, value 1,
// pairs with "dark_green".
template <>
struct base::enum_words::EnumWords<Colour> {
  static constexpr std::string_view name = "Colour";
  static constexpr std::array<std::string_view, 3> words = {"red", "dark_green", "blue"};
  static constexpr std::array<std::string_view, 3> labels = {"Red", "DarkGreen", "Blue"};
};

// Leaving out labels is what makes Labelled false for this enum.
template <>
struct base::enum_words::EnumWords<Plain> {
  static constexpr std::string_view name = "Plain";
  static constexpr std::array<std::string_view, 2> words = {"one", "two"};
};

namespace ew = base::enum_words;

TEST(EnumWords, WordsLabelsAndExactMatches) {
  static_assert(ew::Labelled<Colour> && !ew::Labelled<Plain> && !ew::Worded<int>);
  const std::pair<Colour, const char*> colours[] = {
      {Colour::Red, "red"}, {Colour::DarkGreen, "dark_green"}, {Colour::Blue, "blue"}};
  for (const auto& [value, word] : colours) {
    EXPECT_EQ(ew::word(value), word);
    EXPECT_EQ(ew::from_word<Colour>(word), value);
  }
  EXPECT_EQ(ew::label(Colour::DarkGreen), "DarkGreen");
  EXPECT_EQ(ew::word(Plain::Two), "two");
  // Matching is exact: case, spaces and dashes count, and a label is not accepted as a word.
  for (const char* other : {"Red", "RED", " red", "dark-green", "DarkGreen", ""}) {
    EXPECT_EQ(ew::from_word<Colour>(other), std::nullopt) << other;
  }
  // A stray value cast from an integer reads as the first word, never past the table.
  EXPECT_EQ(ew::word(static_cast<Colour>(7)), "red");
  // A negative value takes the same fallback to the first entry.
  EXPECT_EQ(ew::label(static_cast<Colour>(-1)), "Red");
}
