#include "tarnwick/src/calls/extract.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tarnwick/src/calls/languages.hpp"
#include "tarnwick/src/facts.hpp"

namespace {

namespace cx = tarnwick::calls::extract;
namespace cl = tarnwick::calls::languages;
using tarnwick::calls::model::CallSite;
using K = tarnwick::calls::model::CallSiteKind;
using E = tarnwick::calls::model::EffectKind;

std::optional<std::string> s(const char* v) { return std::string(v); }
const std::optional<std::string> none;

// caller, callee, receiver, target, has_receiver, kind
struct Row {
  const char* caller;
  const char* callee;
  std::optional<std::string> receiver;
  std::optional<std::string> target;
  bool has_receiver;
  K kind;
};

void check(const char* path, const std::string& text, const std::vector<Row>& rows) {
  const auto ex = cx::extract_calls(path, text);
  std::vector<std::string> got;
  for (const auto& c : ex.calls) got.push_back(c.caller + " " + c.callee + " " + std::to_string(int(c.kind)));
  ASSERT_EQ(ex.calls.size(), rows.size()) << path << " " << testing::PrintToString(got);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CallSite& c = ex.calls[i];
    EXPECT_EQ(c.caller, rows[i].caller) << path << " #" << i;
    EXPECT_EQ(c.callee, rows[i].callee) << path << " #" << i;
    EXPECT_EQ(c.receiver, rows[i].receiver) << path << " #" << i << " " << c.callee;
    EXPECT_EQ(c.target, rows[i].target) << path << " #" << i << " " << c.callee;
    EXPECT_EQ(c.has_receiver, rows[i].has_receiver) << path << " #" << i << " " << c.callee;
    EXPECT_EQ(c.kind, rows[i].kind) << path << " #" << i << " " << c.callee;
    EXPECT_EQ(c.unresolved, !c.target.has_value());
  }
}

TEST(CalleeSplitting, SeparatorsAndCleaning) {
  struct Case {
    const char* text;
    const char* name;
    std::optional<std::string> receiver;
    bool has_receiver;
  } cases[] = {
      {"a.b::c", "c", s("a.b"), true}, {"x->y.z", "z", s("x->y"), true}, {"::new", "new", s(""), true},
      {"a::::b", "b", s("a"), true},   {"foo", "foo", none, false},      {"(*handler)", "handler", none, false},
  };
  for (const auto& c : cases) {
    const auto parts = cl::split_callee_text(c.text);
    ASSERT_TRUE(parts.has_value()) << c.text;
    EXPECT_EQ(*parts, (cl::CalleeParts{c.name, c.receiver, c.has_receiver})) << c.text;
  }
  EXPECT_EQ(cl::clean_segment("Vec<u8>"), "Vec");
  EXPECT_EQ(cl::clean_segment("<T>"), "");
  EXPECT_EQ(cx::format_names("\"{} {name} {:>w$}\""), (std::vector<std::string>{"name", "w"}));
  EXPECT_EQ(cx::format_names("\"{total} of {:>width$}\""), (std::vector<std::string>{"total", "width"}));
  EXPECT_TRUE(cx::format_names("\"{{x}} {0} {:1$}\"").empty());
  EXPECT_EQ(cx::format_names("\"{a}{a}{b}{a}\""), (std::vector<std::string>{"a", "b", "a"}));
}

TEST(CallSites, RustMethodsMacrosAndSerde) {
  check("a.rs",
        "struct Foo { inner: Bar }\nstruct Bar;\nimpl Foo {\n  fn a(&self) { b(); Foo::c(); }\n  fn c() {}\n}\nfn b() {}\n"
        "fn m() { println!(\"{} {name} {:>w$}\", x); assert!(check(1)); my_macro!(zz()); }\n"
        "#[derive(Deserialize)]\nstruct Cfg { #[serde(default = \"defaults::port\", skip_serializing_if = \"Option::is_none\")] port: u16 }\n",
        {
            {"Foo", "Bar", none, s("Bar"), false, K::TypeReference},
            {"Foo::a", "b", none, s("b"), false, K::Call},
            {"Foo::a", "c", s("Foo"), s("Foo::c"), true, K::Call},
            {"Foo::a", "Foo", none, none, false, K::DataValueUse},
            {"m", "name", none, none, false, K::DataValueUse},
            {"m", "w", none, none, false, K::DataValueUse},
            {"m", "check", none, none, false, K::Call},
            {"Cfg", "port", none, none, false, K::ValueUse},
            {"Cfg", "is_none", none, none, false, K::ValueUse},
        });
  const auto ex = cx::extract_calls("a.rs", "fn m() { my_macro!(zz()); }\n");
  ASSERT_EQ(ex.opaque_sites.size(), 1u);
  EXPECT_EQ(ex.opaque_sites[0].kind, "macro_invocation");
  EXPECT_EQ(ex.opaque_sites[0].function, s("m"));
  EXPECT_FLOAT_EQ(ex.opaque_surface.opacity, 1.0f);
  EXPECT_TRUE(cx::extract_calls("a.rs", "fn top() {}\nconst X: u8 = f();\n").calls.empty());
}

TEST(CallSites, AmbiguousNamesStayUnresolved) {
  const std::string text = "struct A;\nstruct B;\nimpl A { fn run() {} }\nimpl B { fn run() {} }\nfn go() { run(); }\n";
  const auto ex = cx::extract_calls("a.rs", text);
  ASSERT_FALSE(ex.calls.empty());
  EXPECT_EQ(ex.calls.back().callee, "run");
  EXPECT_TRUE(ex.calls.back().unresolved);
  EXPECT_FLOAT_EQ(ex.resolution_rate, 0.0f);
  EXPECT_EQ(ex.unresolved_count, ex.calls.size());
}

TEST(CallSites, PythonAndScripts) {
  check("a.py", "import pkg\nfrom pkg import name\nif x in ITEMS:\n  f(g)\n",
        {{"<module>", "pkg", none, none, false, K::DataValueUse},
         {"<module>", "name", none, none, false, K::DataValueUse},
         {"<module>", "ITEMS", none, none, false, K::DataValueUse},
         {"<module>", "f", none, none, false, K::Call},
         {"<module>", "g", none, none, false, K::ValueUse}});
  check("a.ts", "const x = f();\nnew Foo(y);\nobj.prop();\ng(obj.prop);\n",
        {{"x", "f", none, none, false, K::Call},
         {"<module>", "Foo", none, none, false, K::Call},
         {"<module>", "y", none, none, false, K::ValueUse},
         {"<module>", "prop", s("obj"), none, true, K::Call},
         {"<module>", "obj", none, none, false, K::DataValueUse},
         {"<module>", "g", none, none, false, K::Call},
         {"<module>", "obj", none, none, false, K::DataValueUse},
         {"<module>", "prop", none, none, false, K::DataValueUse}});
  const auto jsx = cx::extract_calls("a.tsx", "const A = () => <div><B/></div>;\nconst q = sql`x`;\n");
  std::vector<std::string> kinds;
  for (const auto& o : jsx.opaque_sites) kinds.push_back(o.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"jsx_element", "jsx_self_closing_element", "tagged_template_expression"}));
  EXPECT_EQ(jsx.opaque_surface.kinds.size(), 3u);
}

TEST(CallSites, GoCppSwiftTypeReferences) {
  check("a.go", "package p\ntype S struct { t T; u pkg.U }\ntype T int\nfunc f() { x := S{}; g(x) }\n",
        {{"S", "T", none, s("T"), false, K::TypeReference},
         {"S", "U", none, none, false, K::TypeReference},
         {"f", "S", none, s("S"), false, K::TypeReference},
         {"f", "g", none, none, false, K::Call},
         {"f", "x", none, none, false, K::ValueUse}});
  check("a.cpp", "struct W { Item i; };\nvoid W::f(Item a) { g(a); }\n",
        {{"W", "Item", none, none, false, K::TypeReference},
         {"f", "Item", none, none, false, K::TypeReference},
         {"f", "g", none, none, false, K::Call}});
  const auto empty = cx::extract_calls("a.cpp", "");
  EXPECT_FLOAT_EQ(empty.resolution_rate, 0.0f);
  EXPECT_FLOAT_EQ(empty.opaque_surface.opacity, 0.0f);
  EXPECT_TRUE(cx::extract_calls("a.cjs", "f();").calls.empty());
}

TEST(EffectCalls, ClassesAndTestSpans) {
  const std::string text =
      "fn w(p: &str, d: &str) { fs::write(p, d); client.get(); }\n#[cfg(test)]\nmod tests {\n  #[test]\n  fn t() { std::fs::remove_file(\"x\"); }\n}\n";
  const auto f = tarnwick::facts::Facts::extract("src/a.rs", text);
  ASSERT_EQ(f.effect_calls.size(), 2u);
  EXPECT_EQ(f.effect_calls[0].kind, E::FileSystem);
  EXPECT_EQ(f.effect_calls[0].callee, "write");
  EXPECT_FALSE(f.effect_calls[0].in_test);
  EXPECT_TRUE(f.effect_calls[1].in_test);
  const auto py = tarnwick::facts::Facts::extract("src/a.py", "requests.get(u)\nconsole.log(1)\n");
  ASSERT_EQ(py.effect_calls.size(), 2u);
  EXPECT_EQ(py.effect_calls[0].kind, E::Network);
  EXPECT_EQ(py.effect_calls[1].kind, E::Console);
  EXPECT_TRUE(tarnwick::facts::Facts::extract("test_a.py", "requests.get(u)\n").effect_calls[0].in_test);
}

}  // namespace
