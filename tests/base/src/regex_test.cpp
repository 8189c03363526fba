#include "base/src/regex.hpp"

#include <gtest/gtest.h>

#include <chrono>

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
  // Catastrophic backtracking stops at the match limit instead of hanging: a
  // full search of this subject takes about 2^40 steps.
  re::Regex evil = re::must_compile(R"(^(a+)+$)");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(re::is_match(evil, std::string(40, 'a') + "!"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Invalid UTF-8 in the subject is matched around, not rejected.
  EXPECT_TRUE(re::is_match(re::must_compile("ok"), "\xff ok \xfe"));

  // The checked search tells the runaway match from no match, on either kind of subject.
  const std::string runaway = std::string(40, 'a') + "!";
  for (const std::string& subject : {runaway, runaway + "\xff"}) {
    const re::Searched searched = re::search_checked(evil, re::check_text(subject));
    EXPECT_FALSE(searched.match.has_value());
    EXPECT_TRUE(searched.too_complex);
  }
  const re::Searched none = re::search_checked(evil, re::check_text("aab"));
  EXPECT_FALSE(none.match.has_value());
  EXPECT_FALSE(none.too_complex);
  const re::Regex groups = re::must_compile("(x)(y)?(z)");
  const re::Searched found = re::search_checked(groups, re::check_text("--xz"), 1);
  ASSERT_TRUE(found.match.has_value());
  EXPECT_EQ(found.match->start(), 2u);
  EXPECT_EQ(found.match->groups.size(), 4u);
  EXPECT_FALSE(found.match->has(2));
  EXPECT_EQ(found.match->text("--xz", 3), "z");
}

TEST(Regex, UnicodeClassesFollowUnicodeProperties) {
  re::Options words;
  words.unicode_classes = true;
  struct Case {
    const char* pattern;
    const char* subject;
    bool plain;    // PCRE2's own classes
    bool unicode;  // with unicode_classes
  } cases[] = {
      {R"(^\w+$)", "cafe\u0301", false, true},         // combining mark
      {R"(^\w+$)", "a\u203Fb", false, true},           // connector punctuation
      {R"(^\w+$)", "x\u00B2", true, false},            // superscript two is No
      {R"(^\w+$)", "\u0663\u0661", true, true},        // Arabic-Indic digits are Nd
      {R"(^[\w$]+$)", "$el\u0301", false, true},       // \w inside a class
      {R"(^\W$)", "\u0301", true, false},
      {R"(e\b)", "cafe\u0301", true, false},           // no boundary before a mark
      {R"(^a\B)", "a\u0301", false, true},
      {R"(\bx\b)", "(x)", true, true},
      {R"(^[\]\w]+$)", "]a", true, true},              // escaped ] stays in the class
      {R"(^[]a]+$)", "]a", true, true},                // leading ] is literal
      {R"(^[[:alpha:]\w]+$)", "a\u0301", false, true},
      {R"(^\Q\w\E$)", "\\w", true, true},               // quoted text is literal
      {R"(^[\b]$)", "\b", true, true},                 // backspace in a class
      {R"(^\s$)", "\u180E", true, false},             // not White_Space since Unicode 6.3
      {R"(^\s+$)", "\t\n\r \u0085\u00A0\u2003\u2028\u3000", true, true},
      {R"(^\S$)", "\u180E", false, true},
      {R"(^[\s,]+$)", ", \u2029", true, true},
      {R"(^\s$)", "\u200B", false, false},
  };
  for (const auto& c : cases) {
    auto plain = re::compile(c.pattern);
    auto unicode = re::compile(c.pattern, words);
    ASSERT_TRUE(plain.ok()) << c.pattern;
    ASSERT_TRUE(unicode.ok()) << c.pattern << ": " << unicode.message();
    EXPECT_EQ(re::is_match(*plain, c.subject), c.plain) << c.pattern;
    EXPECT_EQ(re::is_match(*unicode, c.subject), c.unicode) << c.pattern;
  }
  EXPECT_FALSE(re::compile(R"([\W])", words).ok());
  EXPECT_FALSE(re::compile(R"([\S])", words).ok());
}

TEST(Regex, MatchAtIsAnchoredButSeesTheTextBefore) {
  re::Regex r = re::must_compile(R"(\b[a-z]+)");
  const std::string subject = "ab cd";
  EXPECT_FALSE(re::match_at(r, subject, 1).has_value());  // no boundary inside "ab"
  EXPECT_FALSE(re::match_at(r, subject, 2).has_value());  // a space does not start a word
  auto m = re::match_at(r, subject, 3);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->text(subject), "cd");
  EXPECT_FALSE(re::match_at(r, subject, 9).has_value());
}

TEST(Regex, ManyMatchesInALargeSubjectStayLinear) {
  // Each search once re-checked the whole subject's UTF-8, so find_all was
  // quadratic in the size of a text with many matches.
  std::string big;
  for (int i = 0; i < 50000; ++i) big += "name" + std::to_string(i) + " é\n";
  re::Regex word = re::must_compile(R"(\bname\d+)");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(re::find_all(word, big).size(), 50000u);
  const re::CheckedText checked = re::check_text(big);
  std::size_t found = 0;
  for (std::size_t pos = 0; pos < big.size(); pos += 997) found += re::match_at(word, checked, pos).has_value();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_GT(found, 0u);
}

TEST(Regex, CheckedAndUncheckedSubjectsAgree) {
  re::Regex r = re::must_compile(R"(\w+)");
  const std::string valid = "héllo wörld";
  const std::string invalid = "h\xffllo w\xc3rld";
  for (const std::string* s : {&valid, &invalid}) {
    const re::CheckedText checked = re::check_text(*s);
    EXPECT_EQ(checked.valid_utf8, s == &valid);
    auto a = re::search(r, *s, 0);
    auto b = re::search(r, checked, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->text(*s), b->text(*s));
    EXPECT_EQ(re::find_all(r, *s).size(), s == &valid ? 2u : 4u);
  }
  // A start inside a multi-byte character never matches.
  EXPECT_FALSE(re::match_at(r, valid, 2).has_value());
  EXPECT_TRUE(re::match_at(r, valid, 3).has_value());
  // Anchored matches stay anchored when invalid bytes follow the start.
  const re::Regex call = re::must_compile(R"(([a-z]+)\()");
  EXPECT_FALSE(re::match_at(call, std::string_view("\xff" "f("), 0).has_value());
  EXPECT_FALSE(re::match_at(call, std::string_view("x\xff" "f("), 0).has_value());
  EXPECT_TRUE(re::match_at(call, std::string_view("x\xff" "f("), 2).has_value());
  EXPECT_FALSE(re::full_match(re::must_compile("ab"), std::string_view("\xff" "ab")));
}
