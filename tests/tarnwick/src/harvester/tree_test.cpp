/*
 * Checks the walk over a syntax tree and the small node helpers it is tested with: export rules,
 * node text, child lookup and import paths. Tests of collected data mostly go through walk_source;
 * those that need a certain node, a different language or another inherited flag parse first and
 * then call the tree functions themselves. The walk, the text readers and the export check take
 * the source next to a node, because a node knows just its byte range.
 */
#include "tarnwick/src/harvester/tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include "tarnwick/src/deep_trees.hpp"
#include "walk_fixture.hpp"
#include "tarnwick/src/facts.hpp"

namespace hv = tarnwick::harvester;
namespace tree = tarnwick::harvester::tree;
namespace sl = tarnwick::semantic_language;
using harvest_fixture::find_kind;
using harvest_fixture::walk_source;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Keeps the tree and its source together for as long as nodes are in use. A node from root()
// points into this tree, so it must not outlive the object.
struct Parsed {
  tarnwick::facts::SyntaxTree tree;
  std::string source;
  TSNode root() const { return ts_tree_root_node(tree.get()); }
};

Parsed parse(std::string_view ext, std::string source) {
  auto tree = tarnwick::facts::parse_tree_for_ext(ext, source);
  EXPECT_TRUE(tree.has_value()) << ext;
  // Moving the source after parsing is fine, since nodes refer to it by offset and not by address.
  return Parsed{std::move(*tree), std::move(source)};
}

}  // namespace

TEST(TreeWalk, RecordsCommentsAndStringsForEveryLanguage) {
  struct Case {
    const char* ext;
    const char* source;
    std::vector<std::string> comments;
    std::vector<std::string> strings;
  } cases[] = {
      {"go", "package p\n// note  \nvar s = \"hi\"\n", {"// note"}, {"hi"}},
      {"py", "# a\nx = 'y'\n", {"# a"}, {"y"}},
      {"ts", "/* c */ const s = `t`;\n", {"/* c */"}, {"t"}},
      {"cpp", "// c\nconst char* s = \"q\";\n", {"// c"}, {"q"}},
      {"swift", "// c\nlet s = \"q\"\n", {"// c"}, {"q"}},
      // A doc comment's marker and body are comment kinds of their own.
      {"rs", "/// doc\nfn f() {}\n", {"/// doc", "/", "doc"}, {}},
  };
  for (const auto& c : cases) {
    const auto acc = walk_source(c.ext, c.source);
    // Comments are compared in the order of the walk, a parent before its children, which puts
    // "/// doc" ahead of its marker and body. Blanks at the end are trimmed, as "// note  " shows.
    EXPECT_EQ(acc.comments, c.comments) << c.ext;
    // Strings come from a set without their delimiters, be they double quotes, single quotes or
    // backticks.
    EXPECT_EQ(std::vector<std::string>(acc.strings.begin(), acc.strings.end()), c.strings) << c.ext;
  }
}

TEST(TreeWalk, EmptyCommentsAreKept) {
  const auto acc = walk_source("py", "#\nx = 1\n#\n");
  // Two equal comments give two entries: comments are a list and are not merged like the strings.
  EXPECT_THAT(acc.comments, ElementsAre("#", "#"));
  const auto rs = walk_source("rs", "//\n");
  EXPECT_THAT(rs.comments, ElementsAre("//"));
}

TEST(TreeWalk, UnknownExtensionRecordsNothingButStrings) {
  // A walk under an extension without collector still records comments and strings.
  const Parsed p = parse("py", "# c\nimport os\ns = 'abc'\n");
  hv::HarvestAccumulator acc;
  // The tree is a real Python one and only the language passed in differs, so the import is there
  // to be found but no collector picks it up.
  tree::walk(p.root(), p.source, acc, sl::classify("java"), false);
  EXPECT_THAT(acc.imports, IsEmpty());
  EXPECT_THAT(acc.comments, ElementsAre("# c"));
  EXPECT_THAT(acc.strings, ElementsAre("abc"));
}

TEST(TreeWalk, DeepTreesOnASmallStack) {
  using deep_trees::nest;
  struct Case {
    const char* ext;
    std::string source;
    std::vector<std::string> imports;
    std::vector<std::string> annotations;
    std::vector<std::string> param_types;
    std::vector<std::string> strings;
  } cases[] = {
      {"py", "import os\nx = " + nest("[", "'https://deep'", "]") + "\n", {"os"}, {}, {}, {"https://deep"}},
      {"rs", "use std::fmt;\n#[cfg(" + nest("any(", "test", ")") + ")]\nfn t() {}\n", {"std::fmt"}, {"cfg"}, {}, {}},
      // The parameter list of an exported function is walked for its types.
      {"ts", "import x from 'm';\nexport function f(a: number = " + nest("(", "1", ")") + ") {}\n", {"m"}, {},
       {": number", "number"}, {"m"}},
      {"go", "package p\nimport \"fmt\"\nvar x = " + nest("(", "1", ")") + "\n", {"fmt"}, {}, {}, {"fmt"}},
      {"cpp", "#include <vector>\nint x = " + nest("(", "1", ")") + ";\n", {"vector"}, {}, {}, {"<vector>"}},
      {"swift", "import Foundation\nlet v = " + nest("[", "1", "]") + "\n", {"Foundation"}, {}, {}, {}},
  };
  // Parsing and walking both run on the small stack, because walk_source is called inside the
  // lambda. Code that spends native stack on each nesting level risks overflowing it here.
  deep_trees::on_small_stack([&] {
    for (const auto& c : cases) {
      const auto acc = walk_source(c.ext, c.source);
      // The deep part must not cost the walk its ordinary results, such as the imports in front of
      // it.
      EXPECT_EQ(std::vector<std::string>(acc.imports.begin(), acc.imports.end()), c.imports) << c.ext;
      EXPECT_EQ(std::vector<std::string>(acc.annotations.begin(), acc.annotations.end()), c.annotations) << c.ext;
      EXPECT_EQ(std::vector<std::string>(acc.param_types.begin(), acc.param_types.end()), c.param_types) << c.ext;
      // The Python string sits at the very bottom of the nesting, so finding it shows that the
      // walk got all the way down. For C++ the include path appears here with its angle brackets,
      // although the import list has it without them.
      EXPECT_EQ(std::vector<std::string>(acc.strings.begin(), acc.strings.end()), c.strings) << c.ext;
    }
  });
}

TEST(TreeWalk, InheritedFlagComesFromTheCaller) {
  // `_hidden` is not exported by its own name, but a caller may walk it as exported.
  const Parsed p = parse("py", "def _hidden(x: int) -> str:\n    pass\n");
  hv::HarvestAccumulator plain;
  tree::walk(p.root(), p.source, plain, sl::classify("py"), false);
  EXPECT_THAT(plain.param_types, IsEmpty());
  hv::HarvestAccumulator inherited;
  tree::walk(p.root(), p.source, inherited, sl::classify("py"), true);
  // The flag given for the root reaches the function below it, whose leading underscore no longer
  // matters.
  EXPECT_THAT(inherited.param_types, ElementsAre("int"));
  EXPECT_THAT(inherited.return_types, ElementsAre("str"));
}

TEST(NodeIsExported, RulesPerLanguage) {
  struct Case {
    const char* ext;
    const char* source;
    const char* kind;  // first node of this kind is tested
    bool exported;
  } cases[] = {
      {"go", "package p\nfunc Run() {}\n", "function_declaration", true},
      {"go", "package p\nfunc run() {}\n", "function_declaration", false},
      {"go", "package p\nfunc Ärger() {}\n", "function_declaration", true},  // Unicode upper case
      {"go", "package p\nfunc _X() {}\n", "function_declaration", false},
      {"go", "package p\nfunc Run() {}\n", "block", false},                  // no name child
      {"rs", "pub fn f() {}\n", "function_item", true},
      {"rs", "pub(crate) fn f() {}\n", "function_item", false},
      {"rs", "fn f() {}\n", "function_item", false},
      {"py", "def f(): pass\n", "function_definition", true},
      {"py", "def _f(): pass\n", "function_definition", false},
      {"py", "x = 1\n", "module", false},                                    // no name child
      {"ts", "export function f() {}\n", "export_statement", true},
      {"ts", "export function f() {}\n", "function_declaration", true},      // parent is export_statement
      {"ts", "@d export class A {}\n", "class_declaration", true},
      {"ts", "function f() {}\n", "function_declaration", false},
      {"cpp", "int f() { return 0; }\n", "function_definition", true},
      {"cpp", "int f() { static int c; return c; }\n", "function_definition", false},
      {"cpp", "static int f() { return 0; }\n", "translation_unit", false},
      {"cpp", "int staticx() { return 0; }\n", "function_definition", true},  // needs "static " with the space
      {"swift", "public func f() {}\n", "function_declaration", false},
  };
  // This asks about one node alone, with no flag inherited. Go looks for an upper-case first
  // letter in the name, Python for a name without a leading underscore, Rust for "pub" without a
  // restriction, and TypeScript for an export statement as the node or its parent. C++ rejects a
  // node with "static " anywhere in its text, even in a function body. Swift gives false even for
  // a public function.
  for (const auto& c : cases) {
    const Parsed p = parse(c.ext, c.source);
    TSNode node = find_kind(p.root(), c.kind);
    // Stops the test before a null node, which find_kind returns when the kind does not occur, can
    // reach the calls below.
    ASSERT_FALSE(ts_node_is_null(node)) << c.source << " " << c.kind;
    EXPECT_EQ(tree::node_is_exported(node, tree::node_text(node, p.source), p.source, sl::classify(c.ext)), c.exported)
        << c.ext << ": " << c.source << " " << c.kind;
  }
}

TEST(NodeText, EmptyWhenTheRangeDoesNotFit) {
  const Parsed p = parse("py", "abc = 1\n");
  TSNode id = find_kind(p.root(), "identifier");
  EXPECT_EQ(tree::node_text(id, p.source), "abc");
  // The identifier covers bytes 0 to 3, one more than this source has.
  EXPECT_EQ(tree::node_text(id, "ab"), "");                 // ends beyond the source
  EXPECT_EQ(tree::node_text(id, ""), "");
  // Byte 3 is the second byte of the two-byte character that starts at byte 2, so cutting there
  // would split it.
  EXPECT_EQ(tree::node_text(id, "ab\xc3\xa9= 1\n"), "");  // end falls inside a character
  TSNode num = find_kind(p.root(), "integer");
  EXPECT_EQ(tree::node_text(num, p.source), "1");
  // The integer starts at byte 6, here the second byte of a character that starts at byte 5.
  EXPECT_EQ(tree::node_text(num, "abc =\xc3\xa9\n"), "");  // start falls inside a character
}

TEST(NodeReaders, ChildTextAndQuotedValue) {
  const Parsed p = parse("go", "package p\nimport x \"a/b\"\ntype T struct {\n\tF int `k:\"v\"`\n}\n");
  TSNode import_node = find_kind(p.root(), "import_spec");
  EXPECT_EQ(tree::child_text(import_node, p.source, "name"), "x");
  EXPECT_EQ(tree::child_text(import_node, p.source, "nope"), std::nullopt);
  // The path is found without naming a field and comes back without its quotes.
  EXPECT_EQ(tree::quoted_child_value(import_node, p.source), "a/b");
  TSNode field = find_kind(p.root(), "field_declaration");
  EXPECT_EQ(tree::child_text(field, p.source, "tag"), "`k:\"v\"`");
  // Quote characters are stripped from both ends for as long as they occur: the backtick and then
  // the double quote before it go at the end, while the double quote in front of v is inside the
  // text and stays.
  EXPECT_EQ(tree::quoted_child_value(field, p.source), "k:\"v");  // raw string, quotes stripped at the ends
  TSNode pkg = find_kind(p.root(), "package_clause");
  EXPECT_EQ(tree::quoted_child_value(pkg, p.source), std::nullopt);
}

TEST(NodeReaders, ExtractImportPath) {
  struct Case {
    const char* text;
    std::optional<std::string> path;
  } cases[] = {
      {"import x from \"a/b\";", "a/b"},
      {"import x from 'a/b';", "a/b"},
      {"import 'a' from \"b\";", "b"},  // double quotes are looked for first
      {"import \"a';", std::nullopt},   // unclosed
      {"import x;", std::nullopt},
      {"import '';", ""},
  };
  // The path is read from the text alone. An empty pair of quotes gives an empty path, which is
  // not the same as nullopt for text without a closed pair.
  for (const auto& c : cases) EXPECT_EQ(tree::extract_import_path(c.text), c.path) << c.text;
}
