/*
 * Tests the helpers for function records one at a time: sorting return types into categories,
 * counting body tokens, reading parameters, finding declarator names, collecting self fields and
 * detecting exports. Some helpers work on plain text and are checked with tables. Others need
 * syntax nodes, so their tests parse a snippet, look up a node by its type and pass it on with the
 * source. Parameter lists and parameter counts come from separate functions, and the tests fix
 * where the two differ.
 */
#include "tarnwick/src/functions/helpers.hpp"

#include <gtest/gtest.h>

#include "base/src/unicode.hpp"
#include "tarnwick/src/parsed_fixture.hpp"

namespace {

namespace h = tarnwick::functions::helpers;
using tarnwick::functions::model::ParameterDef;
using tarnwick::functions::model::ParameterKind;
using tarnwick::functions::model::ReturnCategory;
using K = ParameterKind;

std::optional<std::string> s(const char* v) { return std::string(v); }
const std::optional<std::string> none;

TEST(ReturnTypes, CategoriesAndEmptyKinds) {
  // Blank text, `()`, `void` and `Never` all mean that there is no return type. An error inside
  // parentheses outranks the tuple form, so `(int, error)` is Fallible while a bare `error` is
  // only Named. `(Vec<a, b>)` is no tuple, because its comma sits inside angle brackets.
  struct Case {
    const char* text;
    std::optional<ReturnCategory> category;  // none: no return type
  } cases[] = {
      {"   ", std::nullopt},           {"()", std::nullopt},          {"void", std::nullopt},
      {"Never", std::nullopt},        {" bool ", ReturnCategory::Bool}, {"boolean", ReturnCategory::Bool},
      {"Option<u8>", ReturnCategory::Optional}, {"String?", ReturnCategory::Optional},
      {"Result<T, E>", ReturnCategory::Fallible}, {"throws", ReturnCategory::Fallible},
      {"(int, error)", ReturnCategory::Fallible}, {"(i32, String)", ReturnCategory::Tuple},
      {"(Vec<a, b>)", ReturnCategory::Complex},   {"usize", ReturnCategory::Primitive},
      {"unknown", ReturnCategory::Primitive},     {"Self", ReturnCategory::Named},
      {"error", ReturnCategory::Named},           {"Größe", ReturnCategory::Named},
      {"Vec<u8>", ReturnCategory::Complex},       {"&str", ReturnCategory::Complex},
  };
  for (const auto& c : cases) {
    const auto r = h::make_return_type(c.text);
    if (!c.category) {
      EXPECT_FALSE(r.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_EQ(r->category, *c.category) << c.text;
    // The text is stored trimmed but otherwise unchanged: " bool " becomes "bool".
    EXPECT_EQ(r->text, std::string(base::unicode::trim_view(c.text)));
  }
  EXPECT_FALSE(h::has_top_level_comma("()"));
  EXPECT_FALSE(h::has_top_level_comma("(Map<a,b>)"));
  EXPECT_TRUE(h::has_top_level_comma("(a,b)"));
}

TEST(BodyTokens, RunsOfWordCharactersAndSingleSymbols) {
  EXPECT_EQ(h::count_body_tokens(""), 0u);
  // The underscore joins a word, so the tokens are `a_b`, `+` and `cd`.
  EXPECT_EQ(h::count_body_tokens("a_b+cd"), 3u);
  EXPECT_EQ(h::count_body_tokens("foo(bar, 1)"), 6u);
  // The no-break space separates tokens like any other space, and `größe` stays one word: `{`,
  // `größe`, `+`, `x` and `}` make five.
  EXPECT_EQ(h::count_body_tokens("{ größe\u00a0+ x }"), 5u);
  EXPECT_EQ(h::count_body_tokens("\xff\xfe"), 2u);  // invalid bytes are symbols, not a crash
}

TEST(CppParameters, SegmentRules) {
  // A default value is cut off before the name and type are split. A pointer star standing against
  // the name is lost from the type (`const char`), while a reference attached to the type stays.
  // Text made only of type words, such as `unsigned int`, has no name, and a function pointer is
  // kept whole as the type.
  struct Case {
    const char* segment;
    ParameterDef expected;
  } cases[] = {
      {"const char *p", {s("p"), s("const char"), K::Positional}},
      {"const std::string& s = def()", {s("s"), s("const std::string&"), K::Defaulted}},
      {"unsigned int", {none, s("unsigned int"), K::Positional}},
      {"int (*fp)(int)", {none, s("int (*fp)(int)"), K::Positional}},
      {"...", {none, none, K::Variadic}},
      {"Widget", {none, s("Widget"), K::Positional}},
      {"int x = 3", {s("x"), s("int"), K::Defaulted}},
  };
  for (const auto& c : cases) EXPECT_EQ(h::parse_cpp_param_segment(c.segment), c.expected) << c.segment;

  EXPECT_TRUE(h::cpp_parameters_of_text("f(void)").empty());
  EXPECT_TRUE(h::cpp_parameters_of_text("f()").empty());
  EXPECT_EQ(h::count_cpp_parameters_of_text("f(void)"), 0u);
  // Commas inside `<...>` or inner parentheses do not separate parameters, and the `const` after
  // the closing parenthesis is ignored, which leaves two.
  const auto two = h::cpp_parameters_of_text("f(std::map<int, int> m, int (*cb)(int, int)) const");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], (ParameterDef{s("m"), s("std::map<int, int>"), K::Positional}));
  // An unterminated list: the extractor drops the pending segment, the counter counts it.
  EXPECT_EQ(h::cpp_parameters_of_text("f(int a, int b").size(), 1u);
  EXPECT_EQ(h::count_cpp_parameters_of_text("f(int a, int b"), 2u);
  EXPECT_EQ(h::cpp_parameters_of_text("f(...)"), (std::vector<ParameterDef>{{none, none, K::Variadic}}));
}

// Parameter lists read from real parses, with the counts that differ from them.
TEST(Parameters, PerLanguageListsAndCounts) {
  {
    // A destructuring pattern is a single parameter named by its own text.
    auto p = parsed_fixture::parse("rs", "fn f(&mut self, (a, b): (u8, u8)) {}");
    const TSNode params = p.find("parameters");
    EXPECT_EQ(h::extract_rust_parameters(params, p.source),
              (std::vector<ParameterDef>{{s("self"), none, K::Receiver}, {s("(a, b)"), s("(u8, u8)"), K::Positional}}));
    EXPECT_EQ(h::count_rust_parameters(params), 2u);
  }
  {
    auto p = parsed_fixture::parse("go", "package p\nfunc f(a, b int, rest ...string) {}\nfunc g(int) {}\n");
    const TSNode params = p.find("parameter_list");
    EXPECT_EQ(h::extract_go_parameters(params, p.source),
              (std::vector<ParameterDef>{{s("a"), s("int"), K::Positional},
                                         {s("b"), s("int"), K::Positional},
                                         {s("rest"), s("string"), K::Variadic}}));
    // `a, b int` is one declaration with two names, so the count is 2 where the list has 3
    // entries.
    EXPECT_EQ(h::count_go_parameters(params), 2u);
    // The second argument picks a later match, counted from 0, so this is the list of `g`. Its
    // lone `int` is a type and not a name.
    const TSNode unnamed = p.find("parameter_list", 1);
    EXPECT_EQ(h::extract_go_parameters(unnamed, p.source), (std::vector<ParameterDef>{{none, s("int"), K::Positional}}));
    EXPECT_EQ(h::count_go_parameters(unnamed), 1u);
  }
  {
    auto p = parsed_fixture::parse("py", "def f(self, x: int = 3, *args, **kw): pass\ndef g(a, *, b): pass\n");
    const TSNode params = p.find("parameters");
    EXPECT_EQ(h::extract_python_parameters_typed(params, p.source),
              (std::vector<ParameterDef>{{s("self"), none, K::Positional},
                                         {s("x"), s("int"), K::Defaulted},
                                         {s("args"), none, K::Variadic},
                                         {s("kw"), none, K::Variadic}}));
    EXPECT_EQ(h::count_python_parameters(params), 4u);
    const TSNode kw = p.find("parameters", 1);
    EXPECT_EQ(h::extract_python_parameters_typed(kw, p.source).size(), 2u);
    // With a bare `*` the list and the count part ways: two entries, but a count of 1.
    EXPECT_EQ(h::count_python_parameters(kw), 1u);
  }
  {
    // An optional parameter such as `b?` stays Positional; only a default value makes one
    // Defaulted. Types are given without their colon.
    auto p = parsed_fixture::parse("ts", "function f(a: number, b?: string, c = 1, ...rest: T[]) {}\n"
                                         "function g({x, y}: Point) {}\n");
    const TSNode params = p.find("formal_parameters");
    EXPECT_EQ(h::extract_typescript_parameters(params, p.source),
              (std::vector<ParameterDef>{{s("a"), s("number"), K::Positional},
                                         {s("b"), s("string"), K::Positional},
                                         {s("c"), none, K::Defaulted},
                                         {s("rest"), s("T[]"), K::Variadic}}));
    EXPECT_EQ(h::count_generic_parameters(params), 4u);
    EXPECT_EQ(h::extract_typescript_parameters(p.find("formal_parameters", 1), p.source),
              (std::vector<ParameterDef>{{s("{x, y}"), s("Point"), K::Positional}}));
  }
  {
    auto p = parsed_fixture::parse("swift", "func f(a: Int, b: String = \"x\", c: Bool) {}\n");
    // Unlike the other languages, Swift parameters are read from the function declaration itself
    // and not from a list node.
    EXPECT_EQ(h::extract_swift_parameters(p.find("function_declaration"), p.source),
              (std::vector<ParameterDef>{{s("a"), s("Int"), K::Positional},
                                         {s("b"), s("String"), K::Defaulted},
                                         {s("c"), s("Bool"), K::Positional}}));
  }
}

TEST(Declarators, NamesAndSelfFields) {
  // The name may lie several declarators deep. `getter` returns a pointer to a function, so its
  // name is wrapped in that outer function type and must be found inside it.
  struct Case {
    const char* source;
    const char* name;
  } cases[] = {
      {"int ns::Widget::draw(int a) { return a; }", "ns::Widget::draw"},
      {"Widget::~Widget() {}", "Widget::~Widget"},
      {"bool operator==(const A& o) const { return true; }", "operator=="},
      {"int (*getter(void))(int) { return 0; }", "getter"},
  };
  for (const auto& c : cases) {
    auto p = parsed_fixture::parse("cpp", c.source);
    const TSNode def = p.find("function_definition");
    ASSERT_FALSE(ts_node_is_null(def)) << c.source;
    // The 10 is the length of the field name "declarator", which tree-sitter takes as a separate
    // argument; the two must change together.
    EXPECT_EQ(h::function_name_from_declarator(ts_node_child_by_field_name(def, "declarator", 10), p.source),
              s(c.name))
        << c.source;
  }
  auto p = parsed_fixture::parse("rs", "fn f(&mut self) { let a = self.x + self.x; self.a = 1; other.b = 2; }");
  // Reads and writes through `self` both count, sorted and without repeats. The local variable `a`
  // and the field of `other` add nothing.
  EXPECT_EQ(h::extract_self_field_accesses(p.find("block"), p.source), (std::vector<std::string>{"a", "x"}));
}

TEST(ExportTest, OnlyScriptLanguages) {
  auto p = parsed_fixture::parse("ts", "export function f() {}\nfunction g() {}\n");
  const TSNode f = p.find("export_statement");
  EXPECT_TRUE(h::node_is_exported(f, p.source, "ts", {}));
  EXPECT_FALSE(h::node_is_exported(f, p.source, "rs", {}));
  // Index 1 is `g`, because the declaration inside the export statement is found first.
  EXPECT_FALSE(h::node_is_exported(p.find("function_declaration", 1), p.source, "ts", {}));
}

}  // namespace
