/*
 * Fixes which comments count as documentation in each language and what text and line range they
 * yield. Nearly all checks go through one entry point that picks the comment syntax by file
 * extension; two helpers behind line comments and docstrings are also called directly. A last test
 * feeds broken input and only asks that the calls return.
 */
#include "tarnwick/src/doc_linker/extract.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ex = tarnwick::doc_linker::extract;
using tarnwick::doc_linker::DocBlock;
using Blocks = std::vector<DocBlock>;

namespace tarnwick::doc_linker {
// Lets GoogleTest print a readable block when a comparison fails. It has to stand in the namespace
// of DocBlock, because the lookup goes by the argument's type.
void PrintTo(const DocBlock& b, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(b.text) << ", " << b.start_line << ", " << b.end_line << ", " << b.is_inner
      << "}";
}
}  // namespace tarnwick::doc_linker

// An extension without a known syntax yields no blocks, even for text that looks like a doc
// comment. A run of line comments becomes one block until another kind of line breaks it, and its
// first line decides whether the block is inner.
TEST(DocBlocks, PerSyntax) {
  struct Case {
    const char* what;
    const char* ext;
    // Line comments keep their bare lines: "/// One", "///   two" and "///" give "One\ntwo\n",
    // with the last newline coming from the empty third line. In a starred block a line holding
    // only the star is dropped instead. Text from a Rust doc attribute is kept raw, with its
    // leading space and its escapes.
    std::string text;
    // Lines count from 1 and both ends are included, so a block's range covers its opening and
    // closing marker lines. A block comment or docstring that never closes yields nothing.
    Blocks want;
  } cases[] = {
      {"no extension", "", "/// x\nfn f() {}\n", {}},
      {"java", "java", "/** x */\nclass A {}\n", {}},
      // Rust
      {"rust outer run", "rs", "/// One\n///   two  \n///\nfn f() {}\n", {{"One\ntwo\n", 1, 3, false}}},
      {"rust blank line splits", "rs", "/// a\n\n/// b\n", {{"a", 1, 1, false}, {"b", 3, 3, false}}},
      {"rust inner then outer is one inner run", "rs", "//! crate\n/// more\n", {{"crate\nmore", 1, 2, true}}},
      {"rust four slashes are ordinary", "rs", "/// a\n//// b\n/// c\n", {{"a", 1, 1, false}, {"c", 3, 3, false}}},
      {"rust outer attribute", "rs", "#[doc = \" x\"]\n", {{" x", 1, 1, false}}},
      {"rust attribute without spaces", "rs", "#[doc=\"x\"]\n", {}},
      {"rust inner attribute", "rs", "#![doc = \"crate \\\"docs\\\"\"]\n", {{"crate \\\"docs\\\"", 1, 1, true}}},
      {"rust block comments are no docs", "rs", "/** x */\n", {}},
      {"rust CRLF", "rs", "/// a\r\n/// b\r\n", {{"a\nb", 1, 2, false}}},
      // Block comments
      {"ts one-line block", "ts", "/** Summary */\nclass A {}\n", {{"Summary", 1, 1, false}}},
      {"ts empty one-line block", "ts", "/***/\n", {{"", 1, 1, false}}},
      {"ts multi-line block", "tsx", "  /**\n   * First\n   *\n   ** Second\n   */\n",
       {{"First\nSecond", 1, 5, false}}},
      {"ts text on the opening and closing lines", "js", "/*! Head\n * body\n * tail */\n",
       {{"Head\nbody\ntail", 1, 3, false}}},
      {"ts code after the closing marker opens a block", "ts", "/** x */ let a = 1;\nline\n end */\n",
       {{"x */ let a = 1;\nline\nend", 1, 3, false}}},
      {"ts unclosed block is dropped", "mjs", "/**\n * never closed\n", {}},
      {"ts plain comments are no docs", "ts", "/* x */\n// y\n", {}},
      {"ts triple slash is no doc", "ts", "/// <reference />\n", {}},
      // C and C++
      {"cpp triple-slash run", "cpp", "/// a\n///\n/// b\nint f();\n", {{"a\n\nb", 1, 3, false}}},
      {"cpp four slashes end a run", "h", "/// a\n//// b\n/// c\n", {{"a", 1, 1, false}, {"c", 3, 3, false}}},
      {"cpp run then block", "cc", "/// run\n/** block */\n", {{"run", 1, 1, false}, {"block", 2, 2, false}}},
      {"cpp triple slash inside a block is content", "hpp", "/**\n/// x\n*/\n", {{"/// x", 1, 3, false}}},
      {"cpp //! is no doc", "c", "//! x\n", {}},
      // Go and Swift line runs
      {"go line comments", "go", "// Package x does\n//   things\n\n//no space\nfunc f() {}\n",
       {{"Package x does\nthings", 1, 2, false}, {"no space", 4, 4, false}}},
      {"go four slashes count", "go", "//// x\n", {{"// x", 1, 1, false}}},
      {"swift triple slash", "swift", "/// a\n// plain\n///\n////b\n", {{"a", 1, 1, false}, {"\n/b", 3, 4, false}}},
      // Python
      {"python one-line", "py", "def f():\n    \"\"\"Does f.\"\"\"\n", {{"Does f.", 2, 2, false}}},
      {"python multi-line", "py", "'''\nTitle\n\n  body\nend'''\n", {{"Title\n\nbody\nend", 1, 5, false}}},
      {"python text after the opening", "py", "\"\"\"Head\n  more \"\"\"\"\"\"\n", {{"Head\nmore", 1, 2, false}}},
      {"python prefixes", "py", "r\"\"\"raw\"\"\"\nf'''fmt'''\nrb\"\"\"b\"\"\"\nBR'''no'''\nu\"\"\"no\"\"\"\n",
       {{"raw", 1, 1, false}, {"fmt", 2, 2, false}, {"b", 3, 3, false}}},
      {"python empty docstring", "py", "\"\"\"\"\"\"\n", {{"", 1, 1, false}}},
      {"python code after opening runs to the next close", "py", "x = \"\"\"a\ny\"\"\"\n\"\"\" b\nc \"\"\"\n",
       {{" b\nc", 3, 4, false}}},  // the first line keeps its leading space
      {"python unclosed is dropped", "py", "\"\"\"\nnever\n", {}},
      {"python other delimiter does not close", "py", "'''\n\"\"\"\n'''\n", {{"\"\"\"", 1, 3, false}}},
  };
  // A one-line block must close at the end of its line; with code after the marker, the block runs
  // on to a later line that ends with one. A docstring opens only where the line starts with the
  // quotes, after indentation and an accepted prefix, so `x = """a` opens none.
  for (const auto& c : cases) {
    EXPECT_EQ(ex::doc_blocks(c.ext, c.text), c.want) << c.what;
  }
}

TEST(DocBlocks, LineBlocksAndDocstringsDirectly) {
  // The marker is a plain argument here, so "--" works although no extension in the table uses it;
  // the line "x" ends the run.
  EXPECT_EQ(ex::line_blocks("-- a\n-- b\nx\n", "--"), (Blocks{{"a\nb", 1, 2, false}}));
  // The text has no final newline, and the closing quotes must still be found.
  EXPECT_EQ(ex::python_docstrings("\"\"\"x\"\"\""), (Blocks{{"x", 1, 1, false}}));
  EXPECT_TRUE(ex::doc_blocks("rs", "").empty());
}

// Any bytes: invalid UTF-8, lone carriage returns, unclosed comments, long lines.
TEST(DocBlocks, AnyBytes) {
  // Leaves a block comment, a docstring and a doc attribute open at once, around bytes that are
  // not UTF-8 and a line of over 100000 characters.
  const std::string junk = std::string("/**\xff\xfe\r\r\"\"\"\x80 ///") + std::string(100000, '*') + "\n#[doc = \"";
  // Each syntax gets the text twice, first unclosed and then with closing markers added, so both
  // ways out of a block are run. The results are dropped on purpose: the test fails only if a call
  // crashes, throws or hangs.
  for (const char* ext : {"rs", "py", "ts", "cpp", "go", "swift"}) {
    (void)ex::doc_blocks(ext, junk);
    (void)ex::doc_blocks(ext, junk + "*/\n\"\"\"\n");
  }
  SUCCEED();
}
