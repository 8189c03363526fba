#include "base/src/toml/toml_guard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <toml++/toml.h>

// The lines at which hostile documents are refused are in toml_value_test.cpp.

namespace tg = base::toml::toml_guard;

namespace {

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// How deep the parser really nests the document: entries of the root are at 1.
std::size_t real_depth(const toml::node& node, std::size_t depth) {
  std::size_t deepest = depth;
  if (const toml::table* t = node.as_table()) {
    for (auto&& [key, child] : *t) deepest = std::max(deepest, real_depth(child, depth + 1));
  } else if (const toml::array* a = node.as_array()) {
    for (const toml::node& child : *a) deepest = std::max(deepest, real_depth(child, depth + 1));
  }
  return deepest;
}

}  // namespace

TEST(TomlGuard, OrdinaryDocumentsPass) {
  const char* docs[] = {
      "[package.metadata.morvex]\ninclude_exts = [\"rs\"]\n",
      "a.b.c = 1\n[x.y]\nz.w = { p.q = 1, r.s = [1.5, 2.5] }\n",
      "floats = [1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5]\n",
      "\"a.b.c.d\" = 1\n'e.f.g' = 2\n",
      "s = \"\"\"\nmany.dots.in.a.string\n\"\"\"\nt = '''x.y''' # c.o.m.m.e.n.t\n",
      "[[architecture.flow]]\nid = \"a\"\n[[architecture.flow.step]]\nsubsystem = \"x\"\n",
  };
  for (const char* doc : docs) EXPECT_EQ(tg::first_too_deep(doc, 256), std::nullopt) << doc;
  // Dots inside values never count, however many there are.
  EXPECT_EQ(tg::first_too_deep("v = [" + repeat("1.5, ", 5000) + "]\n", 256), std::nullopt);
  EXPECT_EQ(tg::first_too_deep("v = \"" + repeat(".", 5000) + "\"\n", 256), std::nullopt);
  EXPECT_EQ(tg::first_too_deep("v = \"\"\"\n" + repeat("a.\"", 5000) + "\"\"\"\n", 256), std::nullopt);
  // Each header starts again from the root.
  EXPECT_EQ(tg::first_too_deep("[" + repeat("a.", 60) + "a]\n[" + repeat("b.", 60) + "b]\n", 100), std::nullopt);
}

// The count never falls below the nesting the parser builds, and matches it
// except below arrays of tables, where it may be a little above.
TEST(TomlGuard, CountMatchesTheParsersNesting) {
  struct Case {
    std::string text;
    std::size_t depth;  // what the guard counts
    std::size_t line;   // where one level less is exceeded
  } cases[] = {
      {"a = 1\n", 1, 1},
      {"a.b.c = 1\n", 3, 1},
      {"a . b . c = 1\n", 3, 1},
      {"[a.b]\nc = 1\n", 3, 2},
      {"[a.b]\n", 2, 1},
      {"[a]\n[b.c.d]\n[e]\nf = 1\n", 3, 2},
      {"a = [[[1]]]\n", 4, 1},
      {"a = [[[]]]\n", 3, 1},
      {"a = [\n  [1, 2],\n  [[3], 4],\n]\n", 4, 3},
      {"a = [\"x\", ['y']]\n", 3, 1},
      {"a = { b = { c.d = 1 } }\n", 4, 1},
      {"a = [ { b = [ { c = 1 } ] } ]\n", 5, 1},
      {"a = {}\nb = { c = [], d = 1 }\n", 2, 2},
      {"[[a]]\nb = 1\n", 3, 2},
      {"[[a]]\n[[a]]\n", 2, 1},
      {"[[a]]\n[[a.b]]\nc = 1\n", 5, 3},
      {"[[a]]\n[a.b]\nc = 1\n", 4, 3},
      {"[[a.b]]\nc.d = { e = 1 }\n", 6, 2},
      {"[t]\nx = \"\"\"\n[a.b.c.d.e]\n{ [ \\\"\"\"\"\ny = '''\n{{{''\n'''\n", 2, 2},
      {"a = 1 # [b.c.d] = { e.f = [[ ]] }\n", 1, 1},
      {"'a.b'.\"c.d\" = 'e.f'\n", 2, 1},
  };
  for (const auto& c : cases) {
    toml::table doc = toml::parse(c.text);
    EXPECT_EQ(real_depth(doc, 0), c.depth) << c.text;
    EXPECT_EQ(tg::first_too_deep(c.text, c.depth), std::nullopt) << c.text;
    EXPECT_EQ(tg::first_too_deep(c.text, c.depth - 1), c.line) << c.text;
  }
  // Below an array of tables any segment may be an array: counted as one.
  const std::string below = "[[x]]\n[a.b]\nc = 1\n";
  EXPECT_EQ(real_depth(toml::parse(below), 0), 3u);
  EXPECT_EQ(tg::first_too_deep(below, 3), 3u);
  EXPECT_EQ(tg::first_too_deep(below, 4), std::nullopt);
}

// Quotes that end a string, or do not, must be read as the parser reads them:
// taking a string end too late would hide what follows from the count.
TEST(TomlGuard, StringEndsAsTheParserReadsThem) {
  const std::string deep = repeat("a.", 20) + "a = 1\n";
  const char* before[] = {
      "s = \"\\\\\"\n",          // an escaped backslash, then the end
      "s = 'C:\\'\n",            // no escapes in literal strings
      "s = \"\"\"a\"\"\"\"\"\n",  // two quotes of content before the end
      "s = '''a'''''\n",
      "s = \"\"\n",
      "s = ''''''\n",
      "s = \"unterminated\n",  // the parser stops here: whatever the count says
  };
  for (const char* b : before) {
    const std::string text = b + deep;
    EXPECT_EQ(tg::first_too_deep(text, 10), 2u) << text;
  }
}
