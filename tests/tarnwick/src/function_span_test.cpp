/*
 * Checks the spans built from function records, the search for the innermost function around a
 * line, and the cutting of a function's text out of a list of lines. Lines are 1-based and both
 * ends belong to a range.
 */
#include "tarnwick/src/function_span.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/src/function_record_fixture.hpp"

namespace fsp = tarnwick::function_span;

using Record = tarnwick::test::FunctionRecord;

TEST(FunctionSpan, SpansAndTheInnermostFunction) {
  const std::vector<fsp::FunctionSpan> spans = fsp::spans_of(std::vector<Record>{
      {"outer", std::nullopt, 1, 50, 9}, {"check", "Parser", 10, 20, 3}, {"twin", std::nullopt, 10, 20, 1},
      {"odd", std::nullopt, 30, 25, 0}});
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[1], (fsp::FunctionSpan{"check", "Parser::check", 10, 20, 3}));
  struct Case {
    std::uint64_t line;
    std::optional<std::string> want;
  } cases[] = {
      {15, "Parser::check"},  // the smaller span; of two equal ones the first
      {10, "Parser::check"}, {20, "Parser::check"}, {21, "outer"}, {1, "outer"}, {27, "outer"}, {51, std::nullopt},
      {0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fsp::containing_declaration(spans, c.line), c.want) << c.line;
  EXPECT_EQ(fsp::containing_declaration({}, 1), std::nullopt);
}

TEST(FunctionSpan, FunctionText) {
  const std::vector<std::string_view> lines{"a", "b", "c"};
  struct Case {
    std::uint64_t start, end;
    const char* want;
  } cases[] = {{1, 1, "a"}, {2, 3, "b\nc"}, {0, 2, "a\nb"}, {2, 9, "b\nc"}, {4, 5, ""}, {3, 2, ""}};
  for (const auto& c : cases) EXPECT_EQ(fsp::function_text(lines, c.start, c.end), c.want) << c.start << "-" << c.end;
}
