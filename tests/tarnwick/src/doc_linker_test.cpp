/*
 * Checks which declaration a doc comment is attached to, and what the resulting link carries.
 * Blocks come from the real extractor, while the symbols are written by hand with their line
 * ranges, so these ranges must match the snippet's text. A comment can end in three ways: linked
 * to a symbol, kept as unattached, or dropped without a result. The last test covers the separate
 * search for a comment that describes a whole file.
 */
#include "tarnwick/src/doc_linker.hpp"
#include "tarnwick/src/lines.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dl = tarnwick::doc_linker;
namespace dc = tarnwick::doc_comment;
using dl::DocSymbolKind;
using dl::Symbol;

namespace {

// The part of a linked comment that the table compares; text and annotations have a test of their
// own.
struct Link {
  // Empty exactly when the expected kind is Unattached.
  std::optional<std::string> symbol;
  // The line where the comment starts, even though the distance to a symbol is measured from its
  // last line.
  std::uint64_t line;
  DocSymbolKind kind;
  bool operator==(const Link&) const = default;
};

// Runs extraction and linking in the order real input takes. The linker also gets the source split
// into lines, besides the blocks and symbols.
std::vector<Link> links(std::string_view ext, std::string_view text, std::vector<Symbol> symbols) {
  std::vector<Link> out;
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(text);
  for (const dc::LinkedDocComment& c :
       dl::link_blocks(ext, dl::extract::doc_blocks(ext, text), std::move(symbols), lines)) {
    out.push_back({c.symbol_name, c.line, c.symbol_kind});
  }
  return out;
}

std::string blank_lines(int n) { return std::string(static_cast<std::size_t>(n), '\n'); }

// Has to share the unnamed namespace with Link, or GoogleTest would not find it and would print
// raw bytes.
void PrintTo(const Link& l, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(l.symbol) << ", " << l.line << ", " << static_cast<int>(l.kind) << "}";
}

}  // namespace

TEST(DocLinker, LinksByGapPerLanguage) {
  // Start and end are lines counted from 1, both included, and the end decides whether a comment
  // lies inside the body.
  const auto fn = [](std::string name, std::uint64_t start, std::uint64_t end) {
    return Symbol{std::move(name), start, end, DocSymbolKind::Function};
  };
  struct Case {
    const char* what;
    const char* ext;
    std::string text;
    // Order matters for symbols that start on the same line: the first one given takes the
    // comment, which is why "b" stands before "a" in that row.
    std::vector<Symbol> symbols;
    // An empty list means the comment was dropped, which is not the same as an Unattached entry. A
    // stray comment inside a body is dropped, while one too far from any symbol is kept as
    // unattached. An inner comment stays unattached even with a function on the next line.
    std::vector<Link> want;
  } cases[] = {
      {"rust comment, attribute, function", "rs", "/// Doc\n#[inline]\nfn f() {}\n", {fn("f", 3, 3)},
       {{"f", 1, DocSymbolKind::Function}}},
      {"rust five lines below links", "rs", "/// Doc\n" + blank_lines(4) + "fn f() {}\n", {fn("f", 6, 6)},
       {{"f", 1, DocSymbolKind::Function}}},
      {"rust six lines below stays unattached", "rs", "/// Doc\n" + blank_lines(5) + "fn f() {}\n", {fn("f", 7, 7)},
       {{std::nullopt, 1, DocSymbolKind::Unattached}}},
      {"cpp four lines below links", "cpp", "/// Doc\n" + blank_lines(3) + "int f();\n", {fn("f", 5, 5)},
       {{"f", 1, DocSymbolKind::Function}}},
      {"cpp five lines below stays unattached", "cpp", "/// Doc\n" + blank_lines(4) + "int f();\n", {fn("f", 6, 6)},
       {{std::nullopt, 1, DocSymbolKind::Unattached}}},
      {"a comment inside a body is dropped", "rs", "fn f() {\n    /// stray\n    x();\n}\n", {fn("f", 1, 4)}, {}},
      {"a comment far after a body is unattached", "rs", "fn f() {}\n" + blank_lines(6) + "/// late\n",
       {fn("f", 1, 1)}, {{std::nullopt, 8, DocSymbolKind::Unattached}}},
      {"an inner block is unattached", "rs", "//! Crate\nfn f() {}\n", {fn("f", 2, 2)},
       {{std::nullopt, 1, DocSymbolKind::Unattached}}},
      {"no symbols", "go", "// Package x\npackage x\n", {}, {{std::nullopt, 1, DocSymbolKind::Unattached}}},
      {"the next declaration wins over the enclosing one", "ts", "class A {\n  /** m */\n  m() {}\n}\n",
       {Symbol{"A", 1, 4, DocSymbolKind::Type}, fn("m", 3, 3)}, {{"m", 2, DocSymbolKind::Function}}},
      {"ties in start line keep their order", "go", "// Both\nvar a, b = 1, 2\n",
       {Symbol{"b", 2, 2, DocSymbolKind::Static}, Symbol{"a", 2, 2, DocSymbolKind::Static}},
       {{"b", 1, DocSymbolKind::Static}}},
      {"the closing line counts for the distance", "ts", "/**\n * a\n * b\n */\nfunction g() {}\n", {fn("g", 5, 5)},
       {{"g", 1, DocSymbolKind::Function}}},
      // A member's comment never documents what follows its type; a decorator or a
      // template header between a comment and its declaration keeps them together.
      {"a field's comment is not the next declaration's", "ts",
       "interface C {\n  /** Localized error map. */\n  localeError?: Map;\n}\n\nexport const globalConfig = {};\n",
       {Symbol{"C", 1, 4, DocSymbolKind::Type}, Symbol{"globalConfig", 6, 6, DocSymbolKind::Static}}, {}},
      {"a decorator between", "ts", "/** Runs it. */\n@logged\nfunction run() {}\n", {fn("run", 3, 3)},
       {{"run", 1, DocSymbolKind::Function}}},
      {"a template header between", "hpp", "/// Sums.\ntemplate <typename T>\nT sum(T a);\n", {fn("sum", 3, 3)},
       {{"sum", 1, DocSymbolKind::Function}}},
      // In a header a plain "//" run documents the declaration right below it only.
      {"a header's plain comment above a declaration", "h", "// Closes the file.\nvoid close();\n",
       {fn("close", 2, 2)}, {{"close", 1, DocSymbolKind::Function}}},
      {"a header's plain comment with a blank line after it", "h", "// Notes.\n\nvoid close();\n",
       {fn("close", 3, 3)}, {}},
      {"a source file's plain comment", "cc", "// Closes the file.\nvoid close() {}\n", {fn("close", 2, 2)}, {}},
      // Python: a docstring documents the declaration it lies in or just after.
      {"python function docstring", "py", "def f():\n    \"\"\"Does f.\"\"\"\n    return 1\n", {fn("f", 1, 3)},
       {{"f", 2, DocSymbolKind::Function}}},
      {"python class docstring", "py", "class C:\n    '''A C.'''\n    x = 1\n",
       {Symbol{"C", 1, 3, DocSymbolKind::Type}}, {{"C", 2, DocSymbolKind::Type}}},
      {"python module docstring far from the first function", "py",
       "\"\"\"Module.\"\"\"\n" + blank_lines(19) + "def f():\n    pass\n", {fn("f", 21, 22)},
       {{std::nullopt, 1, DocSymbolKind::Unattached}}},
      {"python module docstring just above a function is dropped", "py",
       "\"\"\"Module\ntext\"\"\"\n\n\ndef f():\n    pass\n", {fn("f", 5, 6)}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(links(c.ext, c.text, c.symbols), c.want) << c.what;
  }
}

// An annotation line is recorded twice: it stays in the text and also becomes an annotation. Prose
// such as "Frees it." stays in the text only.
TEST(DocLinker, CarriesTextAndAnnotations) {
  const auto linked = dl::link_blocks(
      "rs", dl::extract::doc_blocks("rs", "/// Frees it.\n/// # Safety\n///   TODO: later\nfn free() {}\n"),
      {Symbol{"free", 4, 4, DocSymbolKind::Function}});
  // Guards the indexing below, which needs one element.
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(linked[0].text, "Frees it.\n# Safety\nTODO: later");
  // Annotations keep the order of their lines; the heading keeps its own text as content, while
  // the keyword line keeps only what follows the colon.
  EXPECT_EQ(linked[0].annotations,
            (std::vector<dc::DocAnnotation>{{"Safety", dc::Safety{}}, {"later", dc::Todo{}}}));
  EXPECT_EQ(linked[0].symbol_name, "free");
  EXPECT_EQ(linked[0].line, 1u);
}

// In Rust only an inner comment describes the file, and it may stand after items; an outer comment
// is never used in its place. In Python the first docstring is taken, even when it belongs to a
// function.
TEST(DocLinker, FileDocComment) {
  struct Case {
    const char* path;
    std::string text;
    // Go files give nothing even with a package comment. Neither does a path without an extension,
    // and "dir/.rs" counts as one because its name starts with the dot.
    std::optional<std::string> want;
  } cases[] = {
      {"src/lib.rs", "/// item\nfn f() {}\n//! Crate docs\n//! more\n", "Crate docs\nmore"},
      {"src/lib.rs", "/// item only\n", std::nullopt},
      {"tool.py", "import x\n\ndef f():\n    \"\"\"First docstring.\"\"\"\n", "First docstring."},
      {"tool.py", "x = 1\n", std::nullopt},
      {"main.go", "// Package main\npackage main\n", std::nullopt},
      {"README", "//! x\n", std::nullopt},
      {"dir/.rs", "//! hidden name, no extension\n", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dl::extract_file_doc_comment(c.path, c.text), c.want) << c.path << ": " << c.text;
  }
}
