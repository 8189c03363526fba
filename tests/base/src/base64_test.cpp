#include "base/src/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64, EncodesRfcVectorsAndDecodesThemBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base::base64::encode(plain), encoded);
    EXPECT_EQ(base::base64::decode(encoded), plain) << encoded;
  }
}

TEST(Base64, RefusesEveryNonCanonicalText) {
  const char* bad[] = {
      "Zg",         // no padding
      "Zg=",        // short padding
      "Zh==",       // unused bits set
      "Zm9=",       // unused bits set with one pad
      "Zg==Zg==",   // padding inside
      "Zm 9v",      // white space
      "Zm9v\n",     // line end
      "Z===",       // three pads
      "Zm9-",       // URL alphabet
      "=Zm9",       // padding first
      "Zm=v",       // padding in the middle of a group
  };
  for (const char* text : bad) EXPECT_FALSE(base::base64::decode(text).has_value()) << text;
}

}  // namespace
