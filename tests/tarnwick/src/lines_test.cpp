#include "tarnwick/src/lines.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarnwick::lines::split_lines;

TEST(Lines, CutsAfterEachLineFeed) {
  using V = std::vector<std::string_view>;
  struct Case {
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
