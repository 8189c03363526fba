// The bounded parse: depth limit, errors, and the digits of an id too large for 64 bits.
#include "toolhost/src/json_line.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using toolhost::json_line::Json;
namespace json_line = toolhost::json_line;

// Feeds whole lines to json_line::parse and checks both its verdict and what it leaves behind. The
// result tests true on success and otherwise carries a message(). An optional third argument
// collects raw_id, the digits of a top-level id that no 64-bit integer can hold. dump_with_raw_id
// then takes the parsed value together with those digits and writes the id back unchanged.
TEST(JsonLine, NestingIsLimitedTo128Levels) {
  Json v;
  EXPECT_TRUE(json_line::parse(std::string(128, '[') + std::string(128, ']'), v));
  const auto deep = json_line::parse(std::string(129, '[') + std::string(129, ']'), v);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.message(), "nesting deeper than 128 levels");
  // A hundred thousand levels (200 KB) are refused without building them.
  EXPECT_FALSE(json_line::parse(std::string(100000, '[') + std::string(100000, ']'), v));
  // Two hundred open braces are malformed as well as too deep, so only the refusal is checked, not
  // which message wins.
  EXPECT_FALSE(json_line::parse(std::string(200, '{'), v));
  const auto broken = json_line::parse("[1,", v);
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.message().find("parse error"), std::string::npos) << broken.message();
  EXPECT_FALSE(json_line::parse("\"a\xff\"", v));  // invalid UTF-8
  // A line must hold exactly one value; text left over after the first is an error.
  EXPECT_FALSE(json_line::parse("1 2", v));
}

TEST(JsonLine, KeepsTheDigitsOfALargeTopLevelId) {
  struct Case {
    const char* line;
    const char* raw;
  };
  // 18446744073709551616 is 2^64, one past the unsigned maximum, and -9223372036854775809 is one
  // below the signed minimum, so both need raw text. Fractions and exponents leave raw_id empty.
  for (const Case c : {Case{R"({"id":18446744073709551616,"x":1})", "18446744073709551616"},
                       Case{R"({"id":-9223372036854775809})", "-9223372036854775809"},
                       Case{R"({"id":18446744073709551615})", ""},  // fits: no raw text needed
                       Case{R"({"id":1.5})", ""}, Case{R"({"id":1e300})", ""},
                       Case{R"({"a":{"id":18446744073709551616}})", ""},  // not top-level
                       Case{R"({"id":18446744073709551616,"id":3})", ""},  // the later id wins
                       Case{R"([18446744073709551616])", ""}}) {
    Json v;
    json_line::Parsed parsed;
    ASSERT_TRUE(json_line::parse(c.line, v, &parsed)) << c.line;
    EXPECT_EQ(parsed.raw_id, c.raw) << c.line;
  }
  Json v;
  json_line::Parsed parsed;
  ASSERT_TRUE(json_line::parse(R"({"z":[1],"id":18446744073709551616,"a":null})", v, &parsed));
  // The keys come out sorted, so the raw digits must land between "a" and "z", not at the end.
  EXPECT_EQ(json_line::dump_with_raw_id(v, parsed.raw_id), R"({"a":null,"id":18446744073709551616,"z":[1]})");
  EXPECT_EQ(json_line::dump_with_raw_id(v, ""), base::json::dump_compact(v));
}

}  // namespace
