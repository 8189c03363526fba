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

base::Status refuse_stale() { return base::error(base::ErrorKind::stale, "stale store write: reload"); }

// A caller that passes a failure up as usual: unchanged, through another result type,
// and with context added.
base::Result<int> as_count() {
  if (auto s = refuse_stale(); !s) return s.error();
  return 1;
}
base::Status with_context() {
  auto counted = as_count();
  if (!counted) return base::reworded(counted.error(), "Failed to save: " + counted.message());
  return base::ok();
}

TEST(Result, KindSurvivesPropagation) {
  const base::Status failed = with_context();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, base::ErrorKind::stale);
  EXPECT_TRUE(failed.failed_with(base::ErrorKind::stale));
  EXPECT_FALSE(failed.failed_with(base::ErrorKind::conflict));
  EXPECT_EQ(failed.message(), "Failed to save: stale store write: reload");
  base::Result<std::string> copied = failed.error();
  EXPECT_TRUE(copied.failed_with(base::ErrorKind::stale));

  // A plain error is `other`; a success has no kind at all.
  EXPECT_EQ(base::error("disk full").kind, base::ErrorKind::other);
  EXPECT_FALSE(base::ok().failed_with(base::ErrorKind::other));
  EXPECT_FALSE(base::Result<int>(3).failed_with(base::ErrorKind::other));
  // Two failures with the same text but different kinds are different failures.
  EXPECT_NE(base::error(base::ErrorKind::stale, "x"), base::error("x"));
}

}  // namespace
