/*
 * Pins the exact text that a command's JSON envelope and an error's display give, so that a reader
 * parsing either can rely on it byte by byte. Envelopes are compared as whole strings, and one is
 * also parsed back to show that replaced bytes still make valid JSON.
 */
#include "morvex/src/json_output.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/src/json.hpp"
#include "morvex/src/error.hpp"

namespace {

using morvex::json_output::JsonEnvelope;
using morvex::json_output::serialize;

TEST(JsonEnvelope, MembersInTheirOrderCompactWithTheStandardEscapes) {
  EXPECT_EQ(serialize(JsonEnvelope{"1", "find", ""}), R"({"morvex_schema_version":"1","command":"find","text":""})");
  EXPECT_EQ(serialize(JsonEnvelope{"1", "summary", "a \"b\" \\ c\n\td\x01\x1f é ✓\n"}),
            "{\"morvex_schema_version\":\"1\",\"command\":\"summary\",\"text\":"
            "\"a \\\"b\\\" \\\\ c\\n\\td\\u0001\\u001f é ✓\\n\"}");
  // Bytes that are not UTF-8 never make the line invalid.
  const std::string line = serialize(JsonEnvelope{"1", "cat", "x\xff\xc3y"});
  // 0xC3 opens a two-byte sequence that "y" cannot finish, so it alone is replaced and the "y"
  // survives.
  EXPECT_EQ(line, "{\"morvex_schema_version\":\"1\",\"command\":\"cat\",\"text\":\"x\xEF\xBF\xBD\xEF\xBF\xBDy\"}");
  auto parsed = base::json::parse(line);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ((*parsed)["text"], "x\uFFFD\uFFFDy");
}

TEST(MorvexError, DisplayTexts) {
  namespace e = morvex::error;
  // An issue shows only its severity and message: "a.rs" and 3 are left out.
  const std::pair<e::MorvexError, std::string> rows[] = {
      {e::Io{"No such file or directory (os error 2)"}, "IO error: No such file or directory (os error 2)"},
      {e::Parse{7, "missing title"}, "Parse error at line 7: missing title"},
      {e::Validation{{{e::Severity::Warning, "stale entry", "a.rs", 3, {}}}},
       "Validation failed with 1 issues:\n  Warning: stale entry\n"},
      {e::Validation{{{e::Severity::Error, "one", {}, {}, {}}, {e::Severity::Warning, "two", "b.rs", {}, 1}}},
       "Validation failed with 2 issues:\n  Error: one\n  Warning: two\n"},
      {e::Validation{}, "Validation failed with 0 issues:\n"},
  };
  for (const auto& [error, text] : rows) EXPECT_EQ(e::display(error), text);
}

}  // namespace
