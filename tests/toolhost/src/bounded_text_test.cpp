// The limits of what a tool server says: quoted arguments, lines and whole answers, in
// characters (a multi-byte character counts once and is never split).
#include "toolhost/src/bounded_text.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace {

namespace bt = toolhost::bounded_text;
using Json = nlohmann::json;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(BoundedText, QuotesAtMost200CharactersAndSaysTheLength) {
  EXPECT_EQ(bt::quote("ISS-1"), "ISS-1");
  EXPECT_EQ(bt::quote(repeat("x", 200)), repeat("x", 200));
  EXPECT_EQ(bt::quote(repeat("x", 201)), repeat("x", 200) + "\u2026 (201 characters)");
  // Characters, not bytes: 300 three-byte characters keep 200 whole ones.
  EXPECT_EQ(bt::quote(repeat("\u20ac", 300)), repeat("\u20ac", 200) + "\u2026 (300 characters)");
}

TEST(BoundedText, EchoesOfLongArgumentsAreQuotedWhereverTheyStand) {
  const std::string big(1000000, 'x');
  const std::string padded = "  " + repeat("y", 300) + "  ";
  const Json args{{"id", big}, {"list", Json::array({"short", padded})}, {"nested", {{"k", "kept"}}}};
  const std::string quoted = bt::quote(big);
  EXPECT_EQ(bt::bound_echoes(fmt::format("issue '{}' not found; also '{}'", big, big), args),
            fmt::format("issue '{}' not found; also '{}'", quoted, quoted));
  // A message that repeats a value trimmed is bounded as well; short values stay.
  EXPECT_EQ(bt::bound_echoes(fmt::format("ref '{}' of short in kept", repeat("y", 300)), args),
            fmt::format("ref '{}' of short in kept", bt::quote(repeat("y", 300))));
  EXPECT_EQ(bt::bound_echoes("nothing echoed", args), "nothing echoed");
  // An object key is an argument text too.
  EXPECT_EQ(bt::bound_echoes("unsupported field(s): " + big, Json{{big, 1}}), "unsupported field(s): " + quoted);
}

TEST(BoundedText, AnswersCutLongLinesAndStopAtTheLimitSayingWhatIsLeft) {
  const std::string narrow = "pass `file`";
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string line_1000 = repeat("a", 1000);
  const std::string long_line = repeat("\u00e9", 81234);
  const std::vector<Case> cases{
      {"short\n", "short\n"},
      {line_1000 + "\n" + line_1000, line_1000 + "\n" + line_1000},
      {"head\n" + long_line + "\ntail",
       "head\n" + repeat("\u00e9", 1000) + "\u2026 [line cut: 80234 more characters]\ntail"},
  };
  for (const Case& c : cases) EXPECT_EQ(bt::bound_answer(c.text, narrow), c.expected) << c.text.substr(0, 40);

  // 1,500 lines of 99 characters and a line feed: 600 fit in 60,000 characters.
  std::string hits;
  for (int i = 0; i < 1500; ++i) hits += fmt::format("{:<98}h\n", i);
  const std::string cut = bt::bound_answer(hits, narrow);
  EXPECT_EQ(cut.substr(0, 60000), hits.substr(0, 60000));
  EXPECT_EQ(cut.substr(60000),
            "[answer cut at 60000 characters: 900 more lines (90000 characters) not shown; pass `file`]");
  // Within the limit a text comes back as it is, a last line without a line feed too.
  EXPECT_EQ(bt::bound_answer(hits.substr(0, 59999), narrow), hits.substr(0, 59999));
}

}  // namespace
