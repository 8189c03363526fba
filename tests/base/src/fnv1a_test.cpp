/*
 * Checks the hash against known values and shows that it depends only on the bytes, not on how
 * they are divided among calls to `feed`.
 */
#include "base/src/fnv1a.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fnv = base::fnv1a;

TEST(Fnv1a, KnownValuesInOnePieceAndInParts) {
  struct Case {
    std::string bytes;
    const char* hex;
  } cases[] = {
      {"", "cbf29ce484222325"},
      {"a", "af63dc4c8601ec8c"},
      {"foobar", "85944171f73967e8"},
      {std::string("\0\xff\x80", 3), "d6c4781869e88da0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fnv::hex(fnv::hash(c.bytes)), c.hex) << c.bytes;
    // Every split into two pieces, and one byte at a time, gives the same hash.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      // The cuts at 0 and at the full size feed an empty piece, which must leave the hash
      // unchanged.
      fnv::Hasher h;
      h.feed(std::string_view(c.bytes).substr(0, cut));
      h.feed(std::string_view(c.bytes).substr(cut));
      EXPECT_EQ(fnv::hex(h.finish()), c.hex) << c.bytes << " cut at " << cut;
    }
    fnv::Hasher bytewise;
    for (char ch : c.bytes) bytewise.feed(std::string_view(&ch, 1));
    EXPECT_EQ(bytewise.finish(), fnv::hash(c.bytes));
  }
  // Small values are padded with zeros to sixteen digits.
  EXPECT_EQ(fnv::hex(0), "0000000000000000");
  EXPECT_EQ(fnv::hex(0xfedcba9876543210ULL), "fedcba9876543210");
}
