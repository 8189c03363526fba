#include "base/src/regex.hpp"

#include <gtest/gtest.h>

namespace re = base::regex;

TEST(Regex, UnicodeClassesAndInlineFlags) {
  struct Case {
    const char* pattern;
    const char* subject;
    bool match;
  } cases[] = {
      {R"(^\w+$)", "naïve_ünïcode", true},
      {R"(^\s+$)", "\u00A0\u2003\t", true},
      {R"(\bcafé\b)", "un café noir", true},
      {R"(\bcaf\b)", "un café noir", false},
      {R"((?i)^HELLO$)", "hello", true},
      {R"((?m)^b$)", "a\nb\nc", true},
      {R"((?s)a.b)", "a\nb", true},
      {R"(a.b)", "a\nb", false},
      {R"(^\p{Lu}\p{Ll}+$)", "Émile", true},
      {R"((?x) a \s+ b  # comment
         )", "a   b", true},
  };
  for (const auto& c : cases) {
    auto compiled = re::compile(c.pattern);
    ASSERT_TRUE(compiled.ok()) << c.pattern << ": " << compiled.message();
    EXPECT_EQ(re::is_match(*compiled, c.subject), c.match) << c.pattern << " on " << c.subject;
  }
}

TEST(Regex, GroupsFindAllAndReplace) {
  re::Regex r = re::must_compile(R"((?<name>[a-z]+)=(\d+)?)");
  const std::string subject = "a=1 bb= ccc=33";
  auto all = re::find_all(r, subject);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].text(subject, 1), "a");
  EXPECT_FALSE(all[1].has(2));
  EXPECT_EQ(all[2].text(subject, 2), "33");
  EXPECT_EQ(*re::group_index(r, "name"), 1u);
  EXPECT_EQ(re::replace_all(r, subject, "${name}:$2$$"), "a:1$ bb:$ ccc:33$");
  EXPECT_TRUE(re::full_match(re::must_compile("a+"), "aaa"));
  EXPECT_FALSE(re::full_match(re::must_compile("a+"), "aaab"));
  // Empty matches advance by whole characters, so multi-byte text is not split.
  EXPECT_EQ(re::find_all(re::must_compile("x*"), "é").size(), 2u);
  EXPECT_TRUE(re::is_match(re::must_compile(re::escape("a.b(c)")), "xa.b(c)"));
  EXPECT_FALSE(re::is_match(re::must_compile(re::escape("a.b")), "axb"));
}

TEST(Regex, BadPatternsAndHostileInput) {
  auto bad = re::compile("(unclosed");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.message().find("(unclosed"), std::string::npos);
  // Catastrophic backtracking stops at the match limit instead of hanging.
  re::Regex evil = re::must_compile(R"(^(a+)+$)");
  EXPECT_FALSE(re::is_match(evil, std::string(40, 'a') + "!"));
  // Invalid UTF-8 in the subject is matched around, not rejected.
  EXPECT_TRUE(re::is_match(re::must_compile("ok"), "\xff ok \xfe"));
}
