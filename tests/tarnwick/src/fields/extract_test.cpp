/*
 * Runs short snippets in several languages through Facts::extract and compares the reported field
 * accesses, in order, as tuples of field name, receiver and access kind. The path's extension
 * selects the language, and the file itself need not exist because the text is passed along. A
 * second test covers which paths count as test files and that this flag reaches each extracted
 * access.
 */
#include "tarnwick/src/fields/extract.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tarnwick/src/facts.hpp"

namespace {

using A = tarnwick::fields::model::FieldAccessKind;

std::vector<std::tuple<std::string, std::optional<std::string>, A>> accesses(const char* path, const std::string& text) {
  std::vector<std::tuple<std::string, std::optional<std::string>, A>> out;
  for (const auto& a : tarnwick::facts::Facts::extract(path, text).field_accesses.accesses) {
    out.emplace_back(a.field_name, a.receiver, a.access);
  }
  return out;
}

std::optional<std::string> s(const char* v) { return std::string(v); }
const std::optional<std::string> none;

TEST(FieldAccesses, PerLanguage) {
  using R = std::vector<std::tuple<std::string, std::optional<std::string>, A>>;
  EXPECT_EQ(accesses("a.rs", "fn f() { let Point { x, y: py } = p; self.count += 1; }"),
            (R{{"x", none, A::Destructure}, {"y", none, A::Destructure}, {"count", s("self"), A::Write}}));
  // Here `o.x += 1` is expected as a Read, unlike the Rust and Python cases. In `o.p.q = 1` the
  // outer access comes first: q on receiver `o.p`, then p on `o`.
  EXPECT_EQ(accesses("a.ts", "const { a, b: c } = o;\no.p.q = 1;\no.x += 1;\n"),
            (R{{"a", none, A::Destructure}, {"b", none, A::Destructure}, {"q", s("o.p"), A::Write},
               {"p", s("o"), A::Read}, {"x", s("o"), A::Read}}));
  EXPECT_EQ(accesses("a.py", "match p:\n  case Point(x=0):\n    pass\nself.n += 1\n"),
            (R{{"x", none, A::Destructure}, {"n", s("self"), A::Write}}));
  EXPECT_EQ(accesses("a.go", "package p\nfunc f() { a.b, c.d = 1, 2\n x := s.f\n}\n"),
            (R{{"b", s("a"), A::Write}, {"d", s("c"), A::Write}, {"f", s("s"), A::Read}}));
  EXPECT_TRUE(accesses("a.cpp", "void f() { a.b = 1; }").empty());
  EXPECT_TRUE(accesses("a.swift", "a.b = 1").empty());
}

TEST(FieldAccesses, TestFiles) {
  namespace fx = tarnwick::fields::extract;
  // The words match anywhere in the path and in any letter case: `Contest.go` contains "test" and
  // `inspector.py` contains "spec".
  for (const char* p : {"tests/a.rs", "foo_spec.ts", "Contest.go", "inspector.py", "x/SPEC/a.go"}) EXPECT_TRUE(fx::is_test_file(p)) << p;
  EXPECT_FALSE(fx::is_test_file("src/main.rs"));
  const auto f = tarnwick::facts::Facts::extract("MySpec.ts", "a.b;\n");
  ASSERT_EQ(f.field_accesses.accesses.size(), 1u);
  EXPECT_TRUE(f.field_accesses.accesses[0].in_test_file);
}

}  // namespace
