#include "tarnwick/src/facts.hpp"

#include <string>

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

namespace facts = tarnwick::facts;

namespace {

// Copies of one parse share their nodes; a new parse has new ones.
const void* root_id(const facts::SyntaxTree& tree) { return ts_node_child(ts_tree_root_node(tree.get()), 0).id; }

bool has_error(const facts::SyntaxTree& tree) { return ts_node_has_error(ts_tree_root_node(tree.get())); }

std::string root_kind(const facts::SyntaxTree& tree) { return ts_node_type(ts_tree_root_node(tree.get())); }

}  // namespace

// Every grammar loads into the runtime and parses a small sample cleanly, so a
// grammar that fails to load is a red test rather than silently empty results.
TEST(Grammars, EveryGrammarLoadsAndParsesItsLanguage) {
  struct Sample {
    const char* ext;
    const char* source;
    const char* root;
  } samples[] = {
      {"rs", "pub fn add(a: i32, b: i32) -> i32 { a + b }\n", "source_file"},
      {"go", "package main\n\nvar (\n\tx = 1\n)\n\nfunc main() { println(x) }\n", "source_file"},
      {"py", "def f(x):\n    try:\n        return x\n    except* ValueError:\n        pass\n", "module"},
      {"ts", "export const f = function (a: number): number { return a; };\n", "program"},
      {"tsx", "export const C = () => <div className=\"x\">hi</div>;\n", "program"},
      {"cpp", "#include <vector>\nnamespace n { template <class T> T id(T v) { return v; } }\n", "translation_unit"},
      {"swift", "public func greet(name: String) -> String { return \"hi \\(name)\" }\n", "source_file"},
  };
  for (const auto& s : samples) {
    const TSLanguage* grammar = facts::grammar_for_ext(s.ext);
    ASSERT_NE(grammar, nullptr) << s.ext;
    TSParser* parser = ts_parser_new();
    EXPECT_TRUE(ts_parser_set_language(parser, grammar)) << s.ext << " ABI " << ts_language_version(grammar);
    ts_parser_delete(parser);
    auto tree = facts::parse_tree_for_ext(s.ext, s.source);
    ASSERT_TRUE(tree.has_value()) << s.ext;
    EXPECT_EQ(root_kind(*tree), s.root) << s.ext;
    EXPECT_FALSE(has_error(*tree)) << s.ext << ": " << ts_node_string(ts_tree_root_node(tree->get()));
  }
}

// Swift's scanner on a compiler directive cut off by the end of the file or a NUL
// byte: it must stop at the directive (the sanitized run reports a read past it).
TEST(Grammars, SwiftDirectiveAtEndOfText) {
  using namespace std::string_literals;
  const std::string texts[] = {"#if",       "#else",         "#elseif",         "#endif",  "#if\0"s,
                               "#endif\0x"s, "let a = 1\n#if", "#if os(Linux)\n#el", "#i",     "#"};
  for (const std::string& text : texts) {
    auto tree = facts::parse_tree_for_ext("swift", text);
    ASSERT_TRUE(tree.has_value()) << text;
    EXPECT_EQ(root_kind(*tree), "source_file") << text;
  }
}

TEST(TreeParsing, ExtensionTable) {
  struct Case {
    const char* ext;
    const char* same_as;  // nullptr: no grammar
  } cases[] = {
      {"c", "cpp"},  {"h", "cpp"},   {"cc", "cpp"},  {"hh", "cpp"},   {"cxx", "cpp"}, {"hpp", "cpp"},
      {"hxx", "cpp"}, {"js", "ts"},  {"mjs", "ts"},  {"jsx", "tsx"},  {"CPP", nullptr}, {"cjs", nullptr},
      {"mts", nullptr}, {"pyi", nullptr}, {"", nullptr}, {"RS", nullptr},
  };
  for (const auto& c : cases) {
    if (c.same_as) {
      EXPECT_EQ(facts::grammar_for_ext(c.ext), facts::grammar_for_ext(c.same_as)) << c.ext;
    } else {
      EXPECT_EQ(facts::grammar_for_ext(c.ext), nullptr) << c.ext;
      EXPECT_FALSE(facts::parse_tree_for_ext(c.ext, "x").has_value()) << c.ext;
    }
  }
}

TEST(TreeParsing, MemoKeepsTheLastParseOfTheThread) {
  facts::tree_memo().reset();
  const std::string text = "fn a() {}\n";
  auto first = facts::parse_tree_for_ext("rs", text);
  ASSERT_TRUE(first);
  ASSERT_TRUE(facts::tree_memo().has_value());
  auto second = facts::parse_tree_for_ext("rs", text);
  ASSERT_TRUE(second);
  EXPECT_NE(first->get(), second->get());  // independent copies of one parse
  EXPECT_EQ(root_id(*first), root_id(*second));
  EXPECT_EQ(facts::tree_memo()->source, text);

  // An unknown extension leaves the memo alone.
  EXPECT_FALSE(facts::parse_tree_for_ext("txt", "hello"));
  EXPECT_EQ(facts::tree_memo()->extension, "rs");
  auto after_unknown = facts::parse_tree_for_ext("rs", text);
  ASSERT_TRUE(after_unknown);
  EXPECT_EQ(root_id(*after_unknown), root_id(*first));
  // The same text under another extension is parsed again.
  auto as_go = facts::parse_tree_for_ext("go", text);
  ASSERT_TRUE(as_go);
  EXPECT_NE(root_id(*as_go), root_id(*first));
  EXPECT_EQ(facts::tree_memo()->extension, "go");

  // One changed byte parses again and replaces the memo.
  auto again = facts::parse_tree_for_ext("rs", text);
  auto changed = facts::parse_tree_for_ext("rs", "fn b() {}\n");
  ASSERT_TRUE(changed);
  ASSERT_TRUE(again);
  EXPECT_NE(root_id(*changed), root_id(*again));
  EXPECT_EQ(facts::tree_memo()->source, "fn b() {}\n");

  // Errors still give a tree.
  auto broken = facts::parse_tree_for_ext("rs", "fn (");
  ASSERT_TRUE(broken);
  EXPECT_TRUE(has_error(*broken));
}

// Broken TypeScript on which tree-sitter's error recovery never ends: the parse is
// abandoned and gives no tree, leaving the memo as it was. Long real code parses, also
// where the parser works longest without getting further (a long chain of sums).
TEST(TreeParsing, ARunawayParseGivesNoTree) {
  facts::tree_memo().reset();
  ASSERT_TRUE(facts::parse_tree_for_ext("rs", "fn a() {}\n"));
  const std::string runaway = "[}" + std::string(17, '\n') + ")\x0f";
  std::string long_runaway = runaway;
  while (long_runaway.size() < 5000) long_runaway += "\nexport const f = (a: number) => a + 1;";
  for (const std::string& text : {runaway, long_runaway}) {
    for (const char* ext : {"ts", "tsx"}) {
      EXPECT_FALSE(facts::parse_tree_for_ext(ext, text).has_value()) << ext << " " << text.size();
      EXPECT_EQ(facts::tree_memo()->extension, "rs") << ext;
    }
  }

  std::string dense;
  for (int i = 0; dense.size() < 400000; ++i) {
    dense += "export const f" + std::to_string(i) +
             " = <T,>(a: T[], b?: {k: [number, string]}): T | undefined => a.length ? a[0] : (b ? void 0 : a?.[1]);\n";
  }
  std::string sums = "x = a";
  while (sums.size() < 100000) sums += "+a";
  for (const std::string& text : {dense, sums}) {
    for (const char* ext : {"ts", "tsx"}) {
      auto tree = facts::parse_tree_for_ext(ext, text);
      ASSERT_TRUE(tree.has_value()) << ext << " " << text.size();
      EXPECT_FALSE(has_error(*tree)) << ext;
    }
  }
}

TEST(TreeParsing, PathGivesTreeAndExtension) {
  auto lib = facts::parse_tree_for_path("crates/core/src/lib.rs", "pub struct S;\n");
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib->second, "rs");
  EXPECT_FALSE(facts::parse_tree_for_path("Makefile", "all:\n"));
  auto empty = facts::parse_tree_for_path("pkg/__init__.py", "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->second, "py");
  EXPECT_EQ(ts_node_child_count(ts_tree_root_node(empty->first.get())), 0u);
}

TEST(FirstBranchOnly, KeepsOffsetsAndTheFirstLiveBranch) {
  struct Case {
    const char* source;
    const char* kept;
  } cases[] = {
      {"a\n#ifdef X\nb {\n#else\nc {\n#endif\nd\n", "a\n        \nb {\n     \n   \n      \nd\n"},
      {"#if 0\nold\n#else\nnew\n#endif\n", "     \n   \n     \nnew\n      \n"},
      {"#if A\n#if B\nx\n#elif C\ny\n#endif\n#elif D\nz\n#endif\n",
       "     \n     \nx\n       \n \n      \n       \n \n      \n"},
      // A directive continued over two lines; other directives stay where code stays.
      {"#if defined(A) \\\n  && B\n#define K 1\nk\n#else\n#define K 2\n#endif\n",
       "                \n      \n#define K 1\nk\n     \n           \n      \n"},
      {"no directives\n", "no directives\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(tarnwick::facts::first_branch_only(c.source), c.kept) << c.source;
}
