/*
 * Checks that random hex tokens have the right length and alphabet and do not repeat, and that a
 * large buffer gets random content.
 */
#include "base/src/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace {

TEST(Random, HexHasTwoLowerCaseDigitsPerByteAndDiffers) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto token = base::random::hex(32);
    ASSERT_TRUE(token.ok()) << token.message();
    EXPECT_EQ(token->size(), 64u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(*base::random::hex(0), "");
}

TEST(Random, FillsLargeBuffers) {
  // More than one getrandom call may return at once.
  std::vector<std::uint8_t> bytes(1 << 20, 0);
  ASSERT_TRUE(base::random::fill(bytes).ok());
  std::array<int, 256> counts{};
  for (std::uint8_t b : bytes) ++counts[b];
  // The 1048576 bytes give each of the 256 values about 4096 hits, so random output practically
  // never lacks one.
  for (int c : counts) EXPECT_GT(c, 0);
}

}  // namespace
