/*
 * Checks `total_order_less` as a sort order over floats with NaNs and signed zeros among them,
 * where plain `<` gives no strict weak ordering.
 */
#include "base/src/total_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using base::total_order::total_order_less;

TEST(TotalOrder, SortsEveryClassOfFloat) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> v = {1.0f, nan, -0.0f, -inf, 0.0f, -nan, inf, -1.0f, 0.5f};
  std::stable_sort(v.begin(), v.end(), total_order_less);
  ASSERT_EQ(v.size(), 9u);
  // The sign bit is what tells the two NaNs apart, since a NaN equals nothing; the zeros need it
  // too, because -0.0f == 0.0f.
  EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
  EXPECT_EQ(v[1], -inf);
  EXPECT_EQ(v[2], -1.0f);
  EXPECT_TRUE(v[3] == 0.0f && std::signbit(v[3]));
  EXPECT_TRUE(v[4] == 0.0f && !std::signbit(v[4]));
  EXPECT_EQ(v[5], 0.5f);
  EXPECT_EQ(v[6], 1.0f);
  EXPECT_EQ(v[7], inf);
  EXPECT_TRUE(std::isnan(v[8]) && !std::signbit(v[8]));
  EXPECT_FALSE(total_order_less(0.5f, 0.5f));
  EXPECT_FALSE(total_order_less(nan, nan));
}

}  // namespace
