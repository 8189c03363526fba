#include "tarnwick/src/body_fingerprint.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/src/function_record_fixture.hpp"
#include "tarnwick/src/lines.hpp"

namespace bf = tarnwick::body_fingerprint;
using tarnwick::function_span::FunctionSpan;

TEST(BodyFingerprint, NormalizeBody) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"let total = price * 2;", "_ _ = _ * 0;"},
      {"x1_y2 + 0x1F.5e_3", "_ + 0"},
      {"f(\"a\\\"b\", 'c', `d`)", "_(S, S, S)"},
      {"\"unterminated \\", "S"},
      {"a\tb\n\nc\r\x0b\x0c", "_ _  _ \x0b "},  // runs are not merged; vertical tab stays
      {"naïve + é", "_ + é"},  // an identifier continues with any letter, but only starts with an ASCII one
      {"9lives", "0"},
      {"", ""},
      {"\xff\xfe", "\xff\xfe"},
  };
  for (const auto& c : cases) EXPECT_EQ(bf::normalize_body(c.text), c.want) << c.text;
}

TEST(BodyFingerprint, SameShapeSameHash) {
  const std::string text =
      "fn total(price: u32) -> u32 {\n    price * 2 + \"x\".len()\n}\n"
      "fn other(cost: u64) -> u64 {\n    cost * 7 + \"long string\".len()\n}\n"
      "fn spaced(cost: u64) -> u64 {\n      cost * 7 + \"long string\".len()\n}\n";
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(text);
  const std::vector<bf::FunctionBodyFingerprint> fps = bf::body_fingerprints_from_spans(
      lines, {{"total", "total", 1, 3, 0}, {"other", "Impl::other", 4, 6, 0}, {"spaced", "spaced", 7, 9, 0},
              {"gone", "gone", 40, 44, 0}});
  ASSERT_EQ(fps.size(), 4u);
  EXPECT_EQ(fps[0].body_hash, fps[1].body_hash);
  EXPECT_NE(fps[0].body_hash, fps[2].body_hash);  // re-indented
  EXPECT_EQ(fps[0].token_count, fps[2].token_count);
  EXPECT_EQ(fps[1].symbol, "Impl::other");
  EXPECT_EQ(fps[1].start_line, 4u);
  EXPECT_EQ(fps[1].end_line, 6u);
  // Lines beyond the text: the hash of the empty text.
  EXPECT_EQ(fps[3], (bf::FunctionBodyFingerprint{"gone", "cbf29ce484222325", 40, 44, 0}));
  // "_ _ = _ * 0;" hashed with FNV-1a 64.
  const std::vector<std::string_view> one{"let total = price * 2;"};
  const auto single = bf::body_fingerprints_from_spans(one, {{"f", "f", 1, 1, 0}});
  EXPECT_EQ(single[0].body_hash.size(), 16u);
  EXPECT_EQ(single[0].token_count, 6u);
}

using Record = tarnwick::test::FunctionRecord;

TEST(BodyFingerprint, FromFunctionRecords) {
  const auto fps = bf::body_fingerprints_from_functions("fn a() { 1 }\nfn b() { 22 }\n",
                                                        std::vector<Record>{{"a", "M", 1, 1, 1}, {"b", {}, 2, 2, 1}});
  ASSERT_EQ(fps.size(), 2u);
  EXPECT_EQ(fps[0].symbol, "M::a");
  EXPECT_EQ(fps[0].body_hash, fps[1].body_hash);
}
