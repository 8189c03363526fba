/*
 * Pins down the JSON value type: members are dumped in the byte order of their names whatever the
 * order of insertion, a parse failure comes back as a value, and invalid UTF-8 is replaced on
 * dumping.
 */
#include "base/src/json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

// 'A' is 0x41 and 'a' is 0x61, so "Alpha" precedes "alpha".
TEST(Json, ObjectsKeepByteOrderOfMemberNames) {
  base::json::Json v;
  v["zeta"] = 1;
  v["Alpha"] = 2;
  v["\xc3\xa9t\xc3\xa9"] = 3;  // bytes above ASCII sort last
  v["alpha"] = nullptr;
  EXPECT_EQ(base::json::dump_compact(v), "{\"Alpha\":2,\"alpha\":null,\"zeta\":1,\"\xc3\xa9t\xc3\xa9\":3}");
  EXPECT_EQ(base::json::dump_pretty(base::json::Json{{"b", 1}, {"a", 2}}), "{\n  \"a\": 2,\n  \"b\": 1\n}");
}

TEST(Json, ParseErrorsAndInvalidUtf8AreValues) {
  auto bad = base::json::parse("{\"a\":");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.message().find("invalid JSON"), std::string::npos);
  auto good = base::json::parse("[1,\"x\"]");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ((*good)[1], "x");
  base::json::Json s = std::string("a\xff");
  EXPECT_EQ(base::json::dump_compact(s), "\"a\xef\xbf\xbd\"");
}
