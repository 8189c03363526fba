#include "base/src/result.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

base::Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return base::error(std::string("not a digit: ") + c);
  return c - '0';
}

TEST(Result, CarriesValueOrMessage) {
  auto good = parse_digit('7');
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  auto bad = parse_digit('x');
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(), "not a digit: x");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, MovesOnlyValuesAndVoid) {
  base::Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 3);

  base::Status fine = base::ok();
  base::Status failed = base::error("disk full");
  EXPECT_TRUE(fine.ok());
  EXPECT_EQ(failed.message(), "disk full");
  // A string result must not confuse its value with an error.
  base::Result<std::string> text = std::string("hello");
  EXPECT_TRUE(text.ok());
}

}  // namespace
