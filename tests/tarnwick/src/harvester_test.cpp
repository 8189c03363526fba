/*
 * Checks how a file's text and extension become a semantic fingerprint: lists of imports,
 * annotations, types, strings, comment nouns and exports, plus a word count. Some tests run the
 * whole path through harvest; the others call single helpers such as normalize_string,
 * filter_strings, top_comment_nouns or finish on prepared input to pin down their edge cases. A
 * file without a syntax tree still gets its word count. ElementsAre compares order and duplicates
 * as well as content, so these tests also fix the sorting.
 */
#include "tarnwick/src/harvester.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hv = tarnwick::harvester;
namespace sl = tarnwick::semantic_language;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Leaves out word_count, because files without a tree still get one. A list added to the
// fingerprint has to be added here too, or the test below would not notice it being filled.
bool all_lists_empty(const hv::SemanticFingerprint& fp) {
  return fp.imports.empty() && fp.annotations.empty() && fp.param_types.empty() && fp.return_types.empty() &&
         fp.strings.empty() && fp.comment_nouns.empty() && fp.exports.empty() && fp.import_aliases.empty() &&
         fp.re_exports.empty();
}

}  // namespace

TEST(Harvest, FilesWithoutTreeGetOnlyTheWordCount) {
  struct Case {
    const char* ext;
    const char* source;
    // Words are runs between white space, so punctuation stays attached: the Java text splits into
    // "import", "x.y;", "class", "A" and "{}", which makes 5.
    std::uint64_t words;
  } cases[] = {
      {"rs", "", 0},                                   // empty file with a grammar
      {"java", "import x.y;\nclass A {}\n", 5},        // no grammar
      {"RS", "pub fn f() {}", 4},                      // upper case is not recognised
      {"", "one two", 2},
  };
  for (const auto& c : cases) {
    const auto fp = hv::harvest("f", c.source, c.ext);
    EXPECT_TRUE(all_lists_empty(fp)) << c.ext;
    EXPECT_EQ(fp.word_count, c.words) << c.ext;
  }
}

TEST(Harvest, ParsedFileFillsTheFingerprint) {
  const auto fp = hv::harvest("src/lib.rs",
                              "//! Parser cache for the parser.\n"
                              "use std::fmt as f;\n"
                              "#[derive(Debug)]\n"
                              "pub struct P;\n"
                              "pub fn get(x: u8) -> String { \"https://a.b\".into() }\n",
                              "rs");
  EXPECT_THAT(fp.imports, ElementsAre("std::fmt as f"));
  EXPECT_THAT(fp.annotations, ElementsAre("Debug"));
  EXPECT_THAT(fp.param_types, ElementsAre("u8"));
  EXPECT_THAT(fp.return_types, ElementsAre("String"));
  EXPECT_THAT(fp.strings, ElementsAre("https://a.b"));
  // "parser" occurs twice once lower-cased and "cache" once, so the higher count comes first
  // although "cache" is earlier in the alphabet.
  EXPECT_THAT(fp.comment_nouns, ElementsAre("parser", "cache"));
  // The public names of the file's facts bundle.
  EXPECT_THAT(fp.exports, ElementsAre("P", "get"));
  EXPECT_THAT(fp.import_aliases, ElementsAre(hv::ImportAlias{"f", "std::fmt"}));
  EXPECT_THAT(fp.re_exports, IsEmpty());
  // By source line: 6 + 4 + 1 + 3 + 9 = 23. Comment markers, "->" and lone braces count as words.
  EXPECT_EQ(fp.word_count, 23u);
}

// The broken def stands between the import and the string, so harvesting has to work on both sides
// of the error. The string has only 9 bytes and is kept because it is a web address.
TEST(Harvest, SyntaxErrorsStillGiveAFingerprint) {
  const auto fp = hv::harvest("broken.py", "import os\ndef (:\n  'https://x'\n", "py");
  EXPECT_THAT(fp.imports, ElementsAre("os"));
  EXPECT_THAT(fp.strings, ElementsAre("https://x"));
}

TEST(Harvest, WordCountSplitsAtUnicodeWhiteSpace) {
  EXPECT_EQ(hv::count_words(""), 0u);
  EXPECT_EQ(hv::count_words(" \t\n "), 0u);
  // Eleven letters with ten different separators between them; a separator that was not recognised
  // would lower the count by one.
  EXPECT_EQ(hv::count_words("a\u00A0b\u2003c\u3000d\u0085e\u2028f\u202Fg\u205Fh\u1680i\vj\fk"), 11u);
  EXPECT_EQ(hv::count_words("a\u200Bb"), 1u);  // zero-width space is not White_Space
  EXPECT_EQ(hv::count_words("  lead and trail  "), 3u);
}

// White space around the literal goes before the quotes do. When nothing is left the result is
// nullopt, so callers never see an empty string for these inputs.
TEST(Harvest, NormalizeString) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"\"hello\"", "hello"},
      {"  'x'  ", "x"},
      {"`tpl`", "tpl"},
      {"\"'mixed'\"", "mixed"},
      {"'\"kept order\"'", "\"kept order\""},  // quotes go double first, then single
      {"r\"raw\"", "r\"raw"},                   // a prefix keeps the opening quote
      {"b'x'", "b'x"},
      {"\"a\\n\"", "a\\n"},                     // escapes stay as written
      {"\"\"", std::nullopt},
      {"   ", std::nullopt},
      {"``", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hv::normalize_string(c.in), c.out) << c.in;
}

TEST(Harvest, NormalizeTypeText) {
  // Each line feed and each tab becomes its own space and runs are not merged, hence two spaces
  // before K and V.
  EXPECT_EQ(hv::normalize_type_text("Map<\n\tK,\n\tV>"), "Map<  K,  V>");
  EXPECT_EQ(hv::normalize_type_text(" ,int,, "), "int");
  // Trimming gives ", ,int,", dropping the commas at both ends gives " ,int", and a second trim
  // gives ",int". The inner comma was shielded by the space.
  EXPECT_EQ(hv::normalize_type_text(" , ,int, "), ",int");  // only the outermost commas go
  EXPECT_EQ(hv::normalize_type_text(", , "), "");
  EXPECT_EQ(hv::normalize_type_text("a\r\nb"), "a\r b");  // carriage returns stay
}

TEST(Harvest, StringFilter) {
  struct Case {
    const char* s;
    bool kept;
  } cases[] = {
      {"0123456789", false},           // 10 bytes, no pattern
      {"01234567890", true},           // 11 bytes
      {"http://a", true},              // short web address
      {"https://x", true},
      {"HKLM\\Soft", true},
      {"xHKEY_", false},               // registry key only at the start
      {"~/.cfg", true},
      {"/etc/hosts", true},
      {"C:\\tmp", true},
      {"C:tmp", false},                // drive letter needs the backslash
      {"%APPDATA%", true},
      {"a/api/b", true},
      {"/v2/x", true},
      {"/v/x", false},
      {"/repos/", true},
      {"select *", true},
      {"reselect", false},             // whole words only
      {"CREATE TABLE", true},
      {"bearer t", true},
      {"auth: x", false},
      {"client_secret", true},
  };
  std::set<std::string> input;
  std::vector<std::string> expected;
  for (const auto& c : cases) input.insert(c.s);
  // The set sorts the inputs, so the expected list is built by walking the set and not the table.
  // That gives it the order in which filter_strings returns its strings.
  for (const std::string& s : input) {
    for (const auto& c : cases) {
      if (s == c.s && c.kept) expected.push_back(s);
    }
  }
  EXPECT_EQ(hv::filter_strings(input), expected);
}

// At most five nouns come back, the most frequent first and ties in alphabetical order: of six
// words seen once each, "zeta" is the one cut. Pieces shorter than three characters, such as the
// "t" of "don't" and "ab", are dropped.
TEST(Harvest, CommentNouns) {
  struct Case {
    std::vector<std::string> comments;
    std::vector<std::string> nouns;
  } cases[] = {
      {{"Testing the parsed parser", "parser cache cache"}, {"cache", "parser"}},
      {{"zeta beta alpha delta gamma omega"}, {"alpha", "beta", "delta", "gamma", "omega"}},
      {{"___ don't ab"}, {"___", "don"}},               // underscores are word characters; ' splits
      {{"HTTP http Http"}, {"http"}},                     // counted after lower-casing
      {{"ÉCOLE école"}, {"école"}},
      {{"for from into that this with"}, {}},             // stop words
      {{"", "  "}, {}},
      {{"x::y->z", "foo-bar"}, {"bar", "foo"}},
  };
  for (const auto& c : cases) EXPECT_EQ(hv::top_comment_nouns(c.comments), c.nouns) << c.comments[0];
}

TEST(Harvest, GoTagExpansion) {
  // The whole tag stays in the result beside its keys. The backtick sorts before lower-case
  // letters, so the tag comes first.
  EXPECT_THAT(hv::expand_go_tags({"`json:\"id\" db:\"id\"`"}),
              ElementsAre("`json:\"id\" db:\"id\"`", "db", "json"));
  EXPECT_THAT(hv::expand_go_tags({"`plain`"}), ElementsAre("`plain`"));
  EXPECT_THAT(hv::expand_go_tags({"`:x`"}), ElementsAre("", "`:x`"));  // an empty key is kept

  const char* go = "package p\ntype T struct {\n\tID int `json:\"id\" db:\"id\"`\n\tName string\n}\n";
  EXPECT_THAT(hv::harvest("t.go", go, "go").annotations,
              ElementsAre("`json:\"id\" db:\"id\"`", "db", "json"));
}

TEST(Harvest, GoTagExpansionOnlyForGo) {
  hv::HarvestAccumulator acc;
  acc.annotations.insert("`json:\"id\"`");
  // Passes a copy because the same accumulator is moved into the second call. Only the language
  // differs between the two, so the extra "json" comes from the Go step alone.
  EXPECT_THAT(hv::finish(hv::HarvestAccumulator(acc), "", sl::classify("rs")).annotations, ElementsAre("`json:\"id\"`"));
  EXPECT_THAT(hv::finish(std::move(acc), "", sl::classify("go")).annotations, ElementsAre("`json:\"id\"`", "json"));
}

TEST(Harvest, WithExportsReplacesTheListAsGiven) {
  hv::SemanticFingerprint fp;
  fp.imports = {"a"};
  fp.exports = {"old"};
  fp.word_count = 7;
  // The given list is neither sorted nor freed of duplicates; a caller that wants either must do
  // it first.
  const hv::SemanticFingerprint copy = fp.with_exports({"b", "a", "b"});
  EXPECT_THAT(copy.exports, ElementsAre("b", "a", "b"));
  EXPECT_THAT(fp.exports, ElementsAre("old"));  // the const overload leaves the source alone
  const hv::SemanticFingerprint moved = std::move(fp).with_exports({});
  EXPECT_THAT(moved.exports, IsEmpty());
  EXPECT_THAT(moved.imports, ElementsAre("a"));
  EXPECT_EQ(moved.word_count, 7u);
}

// Aliases form a plain list with one entry per statement, while the imports list holds each
// distinct text once.
TEST(Harvest, IdenticalAliasesAreKeptTwice) {
  const auto fp = hv::harvest("a.py", "import os as o\nimport os as o\n", "py");
  EXPECT_THAT(fp.import_aliases, ElementsAre(hv::ImportAlias{"o", "os"}, hv::ImportAlias{"o", "os"}));
  EXPECT_THAT(fp.imports, ElementsAre("os as o"));
}
