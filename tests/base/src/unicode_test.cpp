/*
 * Runs the UTF-8 and Unicode helpers over tables of inputs and expected results: trimming,
 * splitting, character properties, validation, case mapping, decoding and escaping. The tests
 * share no state and may run in any order. Malformed bytes recur throughout because the helpers
 * treat them differently: trimming, splitting and quoting carry them through, decoding turns them
 * into U+FFFD, and terminal text spells them as hex escapes. A change to the decoding rules can
 * therefore show up in several tests at once.
 */
#include "base/src/unicode.hpp"

#include <gtest/gtest.h>

namespace u = base::unicode;

TEST(Unicode, TrimsTheWhiteSpaceSet) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  a b \t\n", "a b"},
      {"\u00A0\u2003x\u3000", "x"},         // no-break space, em space, ideographic space
      {"\u0085x\u2028\u2029", "x"},         // NEL, line and paragraph separators
      {"\u200Bx\u200B", "\u200Bx\u200B"},   // zero-width space is not White_Space
      {"\uFEFFx", "\uFEFFx"},               // nor is the byte-order mark
      {" \xff ", "\xff"},                   // invalid bytes stay
      {"", ""},
      {" \u00A0 ", ""},
      {"\t\u2003 x \u00A0\r", "x"},     // ASCII and wider spaces mixed on both ends
      {"\x1f" "x\x1c", "\x1f" "x\x1c"},  // separators below the space are not White_Space
  };
  // A failing row prints its input, which tells the rows apart because the loop has no index.
  for (const auto& c : cases) EXPECT_EQ(u::trim(c.in), c.out) << c.in;
  EXPECT_TRUE(u::is_blank("\u2003\t"));
  EXPECT_FALSE(u::is_blank(" . "));
}

TEST(Unicode, AlphabeticAndNumericProperties) {
  // The property covers more than letters in the everyday sense: U+2160 is a number by category
  // and alphabetic as well, so it also appears in the numeric list below.
  for (char32_t c : {U'a', U'Z', U'\u00e9', U'\u4e2d', U'\u2160' /* Roman numeral one is Alphabetic too */}) {
    EXPECT_TRUE(u::is_alphabetic(c)) << static_cast<uint32_t>(c);
  }
  for (char32_t c : {U'1', U'_', U' ', U'$', U'\U0001F600'}) EXPECT_FALSE(u::is_alphabetic(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'7', U'\u0663' /* Arabic-Indic three */, U'\u2160', U'\u00bd'}) {
    EXPECT_TRUE(u::is_numeric(c)) << static_cast<uint32_t>(c);
  }
  for (char32_t c : {U'a', U'_', U'.'}) EXPECT_FALSE(u::is_numeric(c)) << static_cast<uint32_t>(c);
}

TEST(Unicode, ValidatesUtf8) {
  EXPECT_TRUE(u::is_valid_utf8("plain \u00e9 \u4e2d \U0001F600"));
  // In order: an overlong two-byte form, an overlong three-byte form, the surrogate U+D800,
  // U+110000 just past the last code point, a three-byte sequence cut short, a lone continuation
  // byte, and a byte that UTF-8 does not use.
  for (const char* bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80", "\xff"}) {
    EXPECT_FALSE(u::is_valid_utf8(bad)) << bad;
  }
}

TEST(Unicode, TheWellFormedRunEndsAtTheFirstByteThatBeginsNoSequence) {
  // 70 is two 32-byte steps and 6 bytes over, so the scan also has to finish a tail shorter than 8
  // bytes.
  const std::string ascii(70, 'a');  // past the 32- and 8-byte steps
  struct Row {
    std::string text;
    std::size_t from;
    std::size_t end;
  };
  // Offsets count bytes, not characters: 70 + 2 for the é + 70 gives 142. In the row that starts
  // at 71, the scan begins just after the bad byte at index 70 and runs 70 bytes to 141. A start
  // offset has to lie on a sequence boundary, as 2 does after the two-byte é.
  const std::vector<Row> rows = {
      {"", 0, 0},
      {ascii, 0, 70},
      {ascii + "\xc3\xa9" + ascii, 0, 142},
      {ascii + "\xff" + ascii, 0, 70},
      {ascii + "\xff" + ascii, 71, 141},
      {ascii + "\xf0\x9f\x98", 0, 70},  // a sequence cut short at the end
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", 2, 9},
      {"\xe0\x80\xaf", 0, 0},
  };
  for (const Row& row : rows) EXPECT_EQ(u::valid_run_end(row.text, row.from), row.end) << row.text.size() << " " << row.from;
}

TEST(Unicode, FullCaseMapping) {
  // One character may become two, so the result can have more characters than the input.
  EXPECT_EQ(u::to_upper("straße"), "STRASSE");
  // The dotted capital İ lowers to an i followed by the combining dot U+0307, which is why the
  // expected text has one code point more than it seems to show.
  EXPECT_EQ(u::to_lower("İSTANBUL"), "i̇stanbul");
  // The digraph goes to its full upper case U+01C4 and not to the title-case form U+01C5.
  EXPECT_EQ(u::to_upper("ǆ"), "Ǆ");
  // Folding makes both spellings equal because ß folds to ss, which lowercasing alone would not
  // do.
  EXPECT_EQ(u::fold_case("Straße"), u::fold_case("STRASSE"));
  EXPECT_EQ(u::ascii_upper("abcé"), "ABCé");
  EXPECT_TRUE(u::ascii_iequals("Plan-A", "pLAN-a"));
}

TEST(Unicode, LowerContainsIsTheFindInTheFullLowerCase) {
  struct Row {
    const char* text;
    const char* needle;
  } rows[] = {
      {"Wheel Steps", "l st"}, {"WHEEL", "wheel"}, {"wheel", "heels"}, {"", ""},        {"abc", ""},
      {"İSTANBUL", "i̇st"},    {"STRASSE", "ß"},    {"Bär", "är"},      {"ÄR", "är"},    {"AR", "är"},
      {"x\xffY", "y"},         {"ab", "abc"},
  };
  for (const Row& row : rows) {
    // The expected answer comes from lowering the text and searching it, so the needle is taken as
    // given and has to be in lower case already. "ß" is not found in "STRASSE", since that lowers
    // to "strasse".
    EXPECT_EQ(u::lower_contains(row.text, row.needle), u::to_lower(row.text).find(row.needle) != std::string::npos)
        << row.text << " / " << row.needle;
  }
  // Two fixed answers, so that an error shared by `to_lower` and `lower_contains` cannot satisfy
  // the whole test.
  EXPECT_TRUE(u::lower_contains("Wheel Steps", "l st"));
  EXPECT_FALSE(u::lower_contains("wheel", "heels"));
}

TEST(Unicode, DecodesAndEncodes) {
  // Eight bytes make four code points: 1 for the a, 2 for the é, 4 for the emoji and 1 invalid
  // byte.
  const std::string s = "a\u00e9\U0001F600\xff";
  std::size_t pos = 0;
  std::u32string got;
  while (pos < s.size()) got += u::decode_utf8(s, pos);
  // The loop above ends because decoding moves `pos` forward even on the invalid byte, which
  // yields U+FFFD.
  EXPECT_EQ(got, U"a\u00e9\U0001F600\uFFFD");
  std::string back;
  for (char32_t c : got) u::append_utf8(back, c);
  // The round trip does not give the input back: the one bad byte has become the three bytes of
  // U+FFFD, so 8 bytes turn into 10.
  EXPECT_EQ(back, "a\u00e9\U0001F600\uFFFD");
  EXPECT_EQ(u::code_point_count(s), 4u);
}

TEST(Unicode, UppercaseProperty) {
  for (char32_t c : {U'A', U'\u00C9' /* É */, U'\u0394' /* Δ */, U'\u2160' /* Ⅰ is Other_Uppercase */}) {
    EXPECT_TRUE(u::is_uppercase(c)) << static_cast<unsigned>(c);
    EXPECT_FALSE(u::is_lowercase(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'\u00DF' /* ß */, U'\u03B4' /* δ */, U'\u2170' /* ⅰ */, U'\u00AA' /* ª is Other_Lowercase */}) {
    EXPECT_TRUE(u::is_lowercase(c)) << static_cast<unsigned>(c);
    EXPECT_FALSE(u::is_uppercase(c)) << static_cast<unsigned>(c);
  }
  // Not upper case does not mean lower case: the title-case digraph has neither property, and
  // characters without case have neither.
  for (char32_t c : {U'_', U'1', U'\u01C5' /* title-case ǅ */, U'\u4e2d'}) {
    EXPECT_FALSE(u::is_uppercase(c)) << static_cast<unsigned>(c);
    EXPECT_FALSE(u::is_lowercase(c)) << static_cast<unsigned>(c);
  }
}

TEST(Unicode, LossyDecodingReplacesEachMaximalInvalidSubsequenceOnce) {
  // The UTF-8 bytes of U+FFFD. A broken sequence gets one of them for as long as its bytes could
  // still begin a valid one: E2 82 counts once, while ED A0 80 counts three times because A0
  // cannot follow ED.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain é ✓ 😀", "plain é ✓ 😀"},
      {"", ""},
      {"a\xFF" "b", "a" + r + "b"},
      {"a\xE2\x82" "b", "a" + r + "b"},            // truncated three-byte sequence: one replacement
      {"a\xF0\x9F\x98", "a" + r},                  // truncated four-byte sequence at the end
      {"\xFF\xFE", r + r},                         // bytes that never start a sequence
      {"\xC0\xAF", r + r},                         // overlong lead byte, then a stray continuation
      {"\xED\xA0\x80", r + r + r},                 // a surrogate is not a prefix of anything valid
      {"\xE0\x80\x80", r + r + r},                 // overlong three-byte form
      {"\xF4\x90\x80\x80", r + r + r + r},         // past U+10FFFF
      {"x\xE2\x82\xE2\x82\xAC", "x" + r + "€"},    // a valid sequence right after a broken one
  };
  for (const auto& c : cases) EXPECT_EQ(u::to_valid_utf8(c.in), c.out) << c.in;
}

TEST(Unicode, QuotedForErrorMessages) {
  struct Case {
    // The row that starts with a NUL gives its length, since a view built from the bare literal
    // would end at that NUL and be empty.
    std::string_view text;
    std::string_view want;
  } cases[] = {
      {"", R"("")"},
      {"plain ü", R"("plain ü")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string_view("\0\x01\x1f\x7f", 4), R"("\u{0}\u{1}\u{1f}\u{7f}")"},
      {"\xff", "\"\xff\""},  // bytes past ASCII pass through as they are
  };
  for (const auto& c : cases) EXPECT_EQ(u::quoted(c.text), c.want) << c.want;
}

TEST(Unicode, SplitsAtWhiteSpace) {
  using V = std::vector<std::string_view>;
  const std::pair<std::string_view, V> cases[] = {
      {"", V{}},
      {" \t\n ", V{}},
      {"a", V{"a"}},
      {"  Parse the\tconfig\r\n", V{"Parse", "the", "config"}},
      {"x\u00A0y\u3000z", V{"x", "y", "z"}},        // no-break and ideographic spaces
      {"a\x1f" "b", V{"a\x1f" "b"}},                // unit separator: not White_Space
      {"\xff \xe2\x82", V{"\xff", "\xe2\x82"}},     // invalid bytes stay in their words
  };
  // White space at either end or in a run yields no empty words, so blank text gives an empty
  // list.
  for (const auto& [text, words] : cases) EXPECT_EQ(u::split_white_space(text), words) << text;
}

TEST(Unicode, CollapsesWhiteSpace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"  Parse the\tconfig\r\n", "Parse the config"},
      {"x\u00A0\u00A0y\u3000z", "x y z"},
      {"a\x1f" "b  \xff", "a\x1f" "b \xff"},
  };
  // A run becomes one ASCII space whatever characters it held, and runs at the ends vanish.
  for (const auto& [text, want] : cases) EXPECT_EQ(u::collapse_white_space(text), want) << text;
}

TEST(Unicode, TerminalTextShowsControlsAsEscapes) {
  struct Case {
    std::string in;
    bool keep_line_breaks;
    std::string out;
  } cases[] = {
      {"plain title, with \\ and \"", false, "plain title, with \\ and \""},
      {"\x1b[2J\x1b]0;owned\x07title", false, "\\u{1b}[2J\\u{1b}]0;owned\\u{7}title"},
      {"two\nlines\r\tand\x7f", false, "two\\nlines\\r\\tand\\u{7f}"},
      {"keeps\r\nline\nbreaks\tand tabs\rbut not a lone CR", true, "keeps\r\nline\nbreaks\tand tabs\\rbut not a lone CR"},
      {"C1 \xc2\x9b" "31m and NEL \xc2\x85", false, "C1 \\u{9b}31m and NEL \\u{85}"},
      {"not UTF-8: \x9b\xff end", false, "not UTF-8: \\x{9b}\\x{ff} end"},
      {"ünïcödé — ok 🎉", false, "ünïcödé — ok 🎉"},
      {"cut short \xe2\x82", false, "cut short \\x{e2}\\x{82}"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::unicode::terminal_text(c.in, c.keep_line_breaks), c.out) << c.in;
}

// One scanner, three written forms: the same bytes through each style.
TEST(Unicode, EscapedWritesEachStyleFromOneScan) {
  const std::string in = std::string("a\\`\"\n\r\t\x01\x7f") + "\xc2\x85" + "\xff" + "é";
  struct Case {
    base::unicode::EscapeStyle style;
    std::string out;
  } cases[] = {
      {{}, "a\\`\"\\n\\r\\t\\u{1}\\u{7f}\xc2\x85\xff" "é"},
      {{.utf8 = true}, "a\\`\"\\n\\r\\t\\u{1}\\u{7f}\\u{85}\\x{ff}é"},
      {{.backslashed = "\\`", .controls = base::unicode::EscapeStyle::Controls::Hex}, "a\\\\\\`\"\\n\\r\\t\\x01\\x7f\xc2\x85\xff" "é"},
      {{.backslashed = "\"\\"}, "a\\\\`\\\"\\n\\r\\t\\u{1}\\u{7f}\xc2\x85\xff" "é"},
  };
  for (const Case& c : cases) EXPECT_EQ(base::unicode::escaped(in, c.style), c.out);
  EXPECT_EQ(base::unicode::escaped("plain text", {.backslashed = "`"}), "plain text");

  // TOML's strings (a record's, a multi-line one's, a draft's) and Rust's debug form.
  using Controls = base::unicode::EscapeStyle::Controls;
  // The ten bytes are the 8 of the literal, a NUL and an x. The NUL is appended apart because a
  // plain C string would end there.
  const std::string controls = std::string("\"\\\b\f\r\n\t\x01", 8) + std::string(1, '\0') + "x";
  const Case forms[] = {
      {{.backslashed = "\"\\", .controls = Controls::Toml, .toml_letters = true},
       R"(\"\\\b\f\r\n\t\u0001\u0000x)"},
      {{.backslashed = "\"\\", .controls = Controls::Toml, .toml_letters = true, .raw = "\n"},
       std::string(R"(\"\\\b\f\r)") + "\n" + R"(\t\u0001\u0000x)"},
      {{.backslashed = "\"\\", .controls = Controls::Toml, .raw = "\n\t", .dropped = "\r"},
       std::string(R"(\"\\\u0008\u000C)") + "\n\t" + R"(\u0001\u0000x)"},
      {{.backslashed = "\"\\", .nul_as_zero = true}, R"(\"\\\u{8}\u{c}\r\n\t\u{1}\0x)"},
  };
  for (const Case& c : forms) EXPECT_EQ(base::unicode::escaped(controls, c.style), c.out);
  EXPECT_EQ(base::unicode::escaped("a\rb", {.dropped = "\r"}), "ab") << "a dropped character alone";
}
