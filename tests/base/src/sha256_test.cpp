/*
 * Checks SHA-256 digests against known values, whole and fed in pieces, and the hex form of raw
 * bytes.
 */
#include "base/src/sha256.hpp"

#include <gtest/gtest.h>

namespace sha256 = base::sha256;

TEST(Sha256, KnownDigestsAndPiecewiseFeeding) {
  EXPECT_EQ(sha256::hex_digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256::hex_digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  sha256::Hasher h;
  h.update("a");
  h.update("");
  h.update("bc");
  EXPECT_EQ(sha256::hex(h.finish()), sha256::hex_digest("abc"));
  // The hasher starts again after finishing.
  EXPECT_EQ(sha256::hex(h.finish()), sha256::hex_digest(""));
  // 0x00 and 0x0f show that leading zeros are kept, and the initial "x" that the digits are
  // appended to existing text.
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  std::string out = "x";
  sha256::append_hex(out, bytes);
  EXPECT_EQ(out, "x000fa0ff");
}
