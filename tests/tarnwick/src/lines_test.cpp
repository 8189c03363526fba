/*
 * Pins how text is cut into lines and checks that the search for lines with a needle agrees with
 * that cut. The first test fixes split_lines by a table; the second uses split_lines as the
 * reference for lines_containing, so a fault in the cut shows up in the first test.
 */
#include "tarnwick/src/lines.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarnwick::lines::split_lines;

TEST(Lines, CutsAfterEachLineFeed) {
  using V = std::vector<std::string_view>;
  struct Case {
    // A std::string with an explicit length, since a plain literal would end at the zero byte of
    // the last case.
    std::string text;
    V want;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},                    // no empty line after a final line feed
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},        // the carriage return before a line feed goes
      {"a\rb\r", {"a\rb\r"}},            // a lone carriage return stays
      {"a\r\r\nb", {"a\r", "b"}},        // only the one just before the line feed goes
      {std::string("x\0y\n", 4), {std::string_view("x\0y", 3)}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.want) << c.text;
}

TEST(Lines, TheLinesContainingANeedleAreThoseOfTheCut) {
  const std::string texts[] = {"",       "\n",           "ab\nxab\r\nab",  "a\rb\r",        "abab\n\nb ab\r",
                               "a\nb\n", "ab\r\nab\n\n", std::string("a\0b\nab", 6), "xx\nab"};
  for (const std::string& text : texts) {
    // The empty needle hits every line and "\n" hits none, as no line keeps its feed. "b\r" must
    // miss "xab\r\n", whose carriage return is cut off, yet hit the unended "b ab\r".
    for (std::string_view needle : {"ab", "b", "\r", "b\r", "\n", "", "zz"}) {
      std::vector<std::pair<std::string_view, std::uint64_t>> want, got;
      std::uint64_t number = 0;
      for (std::string_view line : split_lines(text)) {
        ++number;
        if (line.find(needle) != std::string_view::npos) want.emplace_back(line, number);
      }
      for (const auto& hit : tarnwick::lines::lines_containing(text, needle)) got.emplace_back(hit.text, hit.number);
      EXPECT_EQ(got, want) << testing::PrintToString(text) << " " << testing::PrintToString(needle);
    }
  }
}
