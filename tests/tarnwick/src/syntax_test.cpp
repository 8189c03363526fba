#include "tarnwick/src/syntax.hpp"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include "base/src/unicode.hpp"
#include "tarnwick/src/deep_trees.hpp"
#include "tarnwick/src/facts.hpp"

namespace syntax = tarnwick::syntax;
using Spans = std::vector<syntax::SyntaxErrorSpan>;

namespace {

Spans errors_of(const std::string& ext, const std::string& source, const std::string& path = "") {
  auto tree = tarnwick::facts::parse_tree_for_ext(ext, source);
  EXPECT_TRUE(tree.has_value()) << ext;
  if (!tree) return {};
  return syntax::syntax_errors_from_root(ts_tree_root_node(tree->get()), source, ext,
                                         path.empty() ? "src/file." + ext : path);
}

// Every error and missing node, by plain recursion over the whole tree.
void naive_collect(TSNode node, Spans& out) {
  if (ts_node_is_error(node) || ts_node_is_missing(node)) {
    out.push_back({"", ts_node_start_point(node).row + 1, ts_node_start_point(node).column + 1,
                   ts_node_end_point(node).row + 1, ts_node_end_point(node).column + 1, ts_node_is_missing(node)});
  }
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) naive_collect(ts_node_child(node, i), out);
}

syntax::SyntaxErrorSpan error_span(std::string text, std::uint64_t line) {
  return syntax::SyntaxErrorSpan{std::move(text), line, 1, line, 2, false};
}

}  // namespace

TEST(SyntaxErrors, OnlyRustPythonScriptsAndCppAreChecked) {
  EXPECT_TRUE(errors_of("go", "package main\nfunc f( {\n").empty());
  EXPECT_TRUE(errors_of("swift", "func f( {\n").empty());
  // C and C++: an error within one line (a macro the grammar does not know) is dropped;
  // a missing node, or an error over several lines, which can hide definitions, is kept.
  EXPECT_TRUE(errors_of("cpp", "NORETURN void Fatal(const char* msg, ...);\nint f() { return 0; }\n").empty());
  const Spans c = errors_of("c", "int main() { return 0 }\n");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_TRUE(c[0].missing);
  const Spans broken = errors_of("cc", "class A {\n  void f() {\n    x = [&](int\n      y) { ;\n  }\n};\n");
  ASSERT_FALSE(broken.empty());
  EXPECT_EQ(broken[0].start_line, 1u);
  EXPECT_EQ(broken[0].end_line, 6u);
  // A definition split by conditional compilation is read in its first branches: no error.
  EXPECT_TRUE(errors_of("cc", "int f() {\n#ifdef A\n  if (a) {\n#else\n  if (b) {\n#endif\n    g();\n  }\n"
                              "  return 0;\n}\nint h() { return 1; }\n")
                  .empty());

  const Spans py = errors_of("py", "def f():\n    return [1, 2\n");
  ASSERT_EQ(py.size(), 1u);
  EXPECT_EQ(py[0], (syntax::SyntaxErrorSpan{"return [1, 2", 2, 5, 2, 17, false}));

  const Spans missing = errors_of("py", "def f(:\n    pass\nx = (1,\n");
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_TRUE(missing[0].missing);
  EXPECT_EQ(missing[0].text, "");
  EXPECT_FALSE(missing[1].missing);
  EXPECT_EQ(missing[1].text, "x = (1,");
}

TEST(SyntaxErrors, NestedErrorsComeOuterFirstAndMatchAFullWalk) {
  const std::string src = "fn f(] { x(} ) ) }\n";
  const Spans spans = errors_of("rs", src);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].text, "fn f(] { x(} ) ) }");
  EXPECT_EQ(spans[1].text, "] {");
  EXPECT_EQ(spans[2].text, "}");

  // The walk skips subtrees without errors; it must still find exactly what a full
  // recursive walk finds.
  for (const auto& [ext, text] : std::vector<std::pair<std::string, std::string>>{
           {"rs", src},
           {"rs", "mod m { fn f( { } } )\nfn g() { let x = 1 }\n"},
           {"py", "def f(:\n    pass\nx = (1,\nclass :\n"},
           {"ts", "let x = (1 + );\nfoo(..);\nclass { ] }\n"},
           {"tsx", "const a = <div>{</span>;\n"}}) {
    auto tree = tarnwick::facts::parse_tree_for_ext(ext, text);
    ASSERT_TRUE(tree);
    Spans naive;
    naive_collect(ts_tree_root_node(tree->get()), naive);
    Spans fast;
    syntax::collect_errors(ts_tree_root_node(tree->get()), text, fast);
    ASSERT_EQ(fast.size(), naive.size()) << text;
    EXPECT_FALSE(naive.empty()) << text;
    for (std::size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i].start_line, naive[i].start_line);
      EXPECT_EQ(fast[i].start_column, naive[i].start_column);
      EXPECT_EQ(fast[i].end_column, naive[i].end_column);
      EXPECT_EQ(fast[i].missing, naive[i].missing);
    }
  }
}

TEST(SyntaxErrors, InvalidUtf8TextIsEmpty) {
  const Spans spans = errors_of("py", "x = (1,\xff\n");
  ASSERT_FALSE(spans.empty());
  for (const auto& s : spans) EXPECT_TRUE(base::unicode::is_valid_utf8(s.text));
  EXPECT_EQ(spans.back().text, "");
}

TEST(SyntaxErrors, RealGrammarLimitationsAreDropped) {
  // Attributes stacked on a parameter: the grammar rejects the first one.
  EXPECT_TRUE(errors_of("rs", "fn g(#[a] #[b] x: u8) {}\n").empty());
  // Variance annotations on type parameters.
  EXPECT_TRUE(errors_of("ts", "interface P<out T> { make(): T; }\n").empty());
  EXPECT_TRUE(errors_of("ts", "interface C<in T> { take(v: T): void; }\n").empty());
  EXPECT_TRUE(errors_of("ts", "interface B<in out T> { f(v: T): T; }\n").empty());
  // A real error next to them is still reported.
  EXPECT_EQ(errors_of("rs", "fn g(#[a] #[b] x: u8) {}\nfn f() { let = = ; }\n").size(), 1u);
}

TEST(SyntaxErrors, MissingNodesAreAlwaysKept) {
  // The comment holds an unclosed inner attribute, so every span below it passes the
  // Rust limitation test; the missing semicolon is reported all the same, the error
  // node is dropped.
  const std::string src = "// #![allow(\nfn f() { let x = 1 }\nfn g() { let = = ; }\n";
  const Spans spans = errors_of("rs", src);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_TRUE(spans[0].missing);
  EXPECT_EQ(spans[0].start_line, 2u);
  EXPECT_TRUE(syntax::is_rust_grammar_limitation(spans[0], src));
  EXPECT_EQ(errors_of("rs", "fn f() { let x = 1 }\nfn g() { let = = ; }\n").size(), 2u);
}

TEST(RustLimitations, Texts) {
  struct Case {
    const char* text;
    bool limitation;
  } cases[] = {
      {"c\"hello\"", true},
      {"c'x'", true},
      {"cr\"raw\"", true},
      {"cr#\"raw\"#", true},
      {"cr", false},
      {"0..", true},
      {"1u8..", true},
      {"  1_000usize ..  ", true},
      {"..", true},
      {"abc..", false},
      {"10_000u64", true},
      {"7i128", true},
      {"1.5f64", false},
      {"u64", false},
      {"x8u8", false},
      {"#![allow(dead_code)]", true},
      {"raw const x", true},
      {"raw mut y", true},
      {"#[a]", true},
      {"#[cfg(feature = \"x\")]", true},
      {"#[cfg(x]", false},
      {"unsafe extern \"C\"", true},
      {"let = =", false},
  };
  const std::string src = "fn f() {}\n";
  for (const auto& c : cases) {
    EXPECT_EQ(syntax::is_rust_grammar_limitation(error_span(c.text, 1), src), c.limitation) << c.text;
  }
}

TEST(RustLimitations, RulesThatReadLines) {
  // Raw borrow: "raw" alone only on a line that borrows raw.
  const std::string raw = "fn f() {\n    let p = &raw const x;\n    let raw = 1;\n}\n";
  EXPECT_TRUE(syntax::is_rust_grammar_limitation(error_span("raw", 2), raw));
  EXPECT_FALSE(syntax::is_rust_grammar_limitation(error_span("raw", 3), raw));

  // An inner attribute left open above the error.
  const std::string open_attr = "#![cfg_attr(feature = \"x\",\n    allow(dead_code)\nfn f() {}\n";
  EXPECT_TRUE(syntax::is_rust_grammar_limitation(error_span("fn", 3), open_attr));
  const std::string closed_attr = "#![allow(dead_code)]\nfn f() {}\n";
  EXPECT_FALSE(syntax::is_rust_grammar_limitation(error_span("fn", 2), closed_attr));
  // Only the last inner attribute above counts, and only up to the error line.
  EXPECT_FALSE(syntax::is_rust_grammar_limitation(error_span("fn", 3), "#![a(\n#![b]\nfn f() {}\n"));
  EXPECT_FALSE(syntax::is_rust_grammar_limitation(error_span("fn", 2), "#![a()\nfn f() { ( #![c(\n"));
  EXPECT_TRUE(syntax::is_rust_grammar_limitation(error_span("fn", 3), "#![a(\r\n\r\nfn f() {}"));
  // Past the end of the text, the whole text is read.
  EXPECT_TRUE(syntax::is_rust_grammar_limitation(error_span("fn", 40), open_attr));

  // Unsafe extern blocks: the opening brace on its line, the closing brace anywhere below.
  const std::string ext = "unsafe extern \"C\" {\n    fn sqrt(x: f64) -> f64;\n\n\n\n}\n}\n";
  EXPECT_TRUE(syntax::is_unsafe_extern_block("{", ext, 1));
  EXPECT_FALSE(syntax::is_unsafe_extern_block("{", ext, 2));
  EXPECT_TRUE(syntax::is_unsafe_extern_block("}", ext, 6));
  EXPECT_TRUE(syntax::is_unsafe_extern_block("}", ext, 7));
  EXPECT_FALSE(syntax::is_unsafe_extern_block("}", ext, 1));   // nothing above line 1
  EXPECT_FALSE(syntax::is_unsafe_extern_block("}", ext, 99));  // no such line
  EXPECT_FALSE(syntax::is_unsafe_extern_block("}", "fn f() {\n}\n}\n", 3));
  EXPECT_TRUE(syntax::is_stacked_parameter_attribute("#[a(b)]"));
  EXPECT_FALSE(syntax::is_stacked_parameter_attribute("#[a(b]"));

  // A real unsafe extern block, with a `safe` item that the grammar rejects, reports nothing;
  // `safe` elsewhere is an error.
  EXPECT_TRUE(errors_of("rs",
                        "unsafe extern \"C\" {\n    fn sqrt(x: f64) -> f64;\n    pub safe fn abs(x: i32) -> i32;\n}\n")
                  .empty());
  EXPECT_EQ(errors_of("rs", "extern \"C\" {\n    pub safe fn abs(x: i32) -> i32;\n}\n").size(), 1u);
}

TEST(ScriptLimitations, Texts) {
  struct Case {
    const char* text;
    const char* source;
    const char* path;
    bool limitation;
  } cases[] = {
      {"in", "x\n", "a.ts", true},
      {"out", "x\n", "a.ts", true},
      {"out T", "x\n", "a.ts", true},
      {"in out T", "x\n", "a.ts", true},
      {"in _x", "x\n", "a.ts", true},
      {"in 1", "x\n", "a.ts", false},
      {"out", "x\n", "a.ts", true},
      {"T", "interface B<in out T> {}\n", "a.ts", true},
      {"T", "interface B<T> {}\n", "a.ts", false},
      {"\u00e9t\u00e9", "type X<in \u00e9t\u00e9> = 1;\n", "a.ts", true},
      {"T", "interface B<in out T> {}\n", "a.ts", true},
      {"type", "  export type X = 1;\n", "a.ts", true},
      {"type", "type X = 1;\n", "a.ts", false},
      {"&amp;", "<a title=\"&amp;\">\n", "src/a.tsx", true},
      {"&amp;", "<a title='&amp;'>\n", "src/a.jsx", true},
      {"&amp;", "<a title=\"&amp;\">\n", "src/a.ts", false},
      {"&amp;", "<a>&amp;</a>\n", "src/a.tsx", false},
      {"oops", "let x = oops;\n", "a.ts", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(syntax::is_ts_grammar_limitation(error_span(c.text, 1), c.source, c.path), c.limitation)
        << c.text << " in " << c.source;
  }
  // Lines end at line feeds; a carriage return before one is not part of the line, and the
  // last line needs no feed.
  EXPECT_TRUE(syntax::is_ts_grammar_limitation(error_span("T", 2), "a\r\ninterface B<in out T> {}", "a.ts"));
  EXPECT_TRUE(syntax::is_ts_grammar_limitation(error_span("T", 2), "a\r\nx in T\r\n", "a.ts"));
  EXPECT_FALSE(syntax::is_ts_grammar_limitation(error_span("T", 1), "a\r\nx in T\r\n", "a.ts"));
  // Rules that read the error line do not apply past the end of the text.
  EXPECT_FALSE(syntax::is_ts_grammar_limitation(error_span("T", 5), "interface B<in out T> {}\n", "a.ts"));
  EXPECT_FALSE(syntax::is_ts_grammar_limitation(error_span("type", 2), "export type X = 1;\n", "a.ts"));
}

TEST(ScriptLimitations, FilterAppliesPerExtension) {
  // One tree with a variance error, read under different extensions: the script
  // extensions drop it, Python keeps it, Rust's rules do not know it, Go is not checked.
  const std::string src = "interface P<out T> { make(): T; }\n";
  auto tree = tarnwick::facts::parse_tree_for_ext("ts", src);
  ASSERT_TRUE(tree);
  const TSNode root = ts_tree_root_node(tree->get());
  for (const char* ext : {"ts", "js", "mjs", "tsx", "jsx"}) {
    EXPECT_TRUE(syntax::syntax_errors_from_root(root, src, ext, "a.ts").empty()) << ext;
  }
  EXPECT_EQ(syntax::syntax_errors_from_root(root, src, "py", "a.py").size(), 1u);
  EXPECT_EQ(syntax::syntax_errors_from_root(root, src, "rs", "a.rs").size(), 1u);
  EXPECT_TRUE(syntax::syntax_errors_from_root(root, src, "go", "a.go").empty());
  EXPECT_EQ(errors_of("ts", "let x = oops oops;\n").size(), 1u);
}

TEST(SyntaxErrors, DeepTreesOnASmallStack) {
  using deep_trees::nest;
  struct Case {
    const char* ext;
    std::string source;
    std::vector<std::uint64_t> lines;  // start line of each span
  } cases[] = {
      {"py", "x = " + nest("[", "", "]") + "\ndef (:\n", {2}},
      {"py", "x = " + nest("[", "", "]") + "\n", {}},
      {"rs", "fn f() { " + nest("(", "1", ")") + "; }\nfn g() { let = = ; }\n", {2}},
      {"ts", "let x = " + nest("(", "1", ")") + ";\nlet y = (1 + );\n", {2}},
      // The error sits at the bottom of the nesting.
      {"py", "x = " + nest("[", "1 +", "]") + "\n", {1}},
  };
  deep_trees::on_small_stack([&] {
    for (const auto& c : cases) {
      std::vector<std::uint64_t> lines;
      for (const auto& span : errors_of(c.ext, c.source)) lines.push_back(span.start_line);
      EXPECT_EQ(lines, c.lines) << c.ext << " " << c.source.substr(c.source.size() - 20);
    }
  });
}
