/*
 * Runs the export extractor on small modules and compares the result with hand-written rows,
 * language by language. The shared helper matches rows to exports by position, so the rows must
 * stand in the order in which the extractor returns them. Start lines are not part of a row; the
 * Rust and C++ tests read them from the list directly.
 */
#include "tarnwick/src/exports/extract.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace ex = tarnwick::exports::extract;
using ex::ExportDef;
using K = ex::ExportKind;

std::optional<std::string> s(const char* v) { return std::string(v); }
const std::optional<std::string> none;

struct Row {
  const char* name;
  // The name inside the module when it differs from the exported one: D as E gives name E and
  // origin D, while stop: stop gives no origin.
  std::optional<std::string> origin;
  std::optional<std::string> source;
  bool reexport;
  K kind;
};

void check(const char* path, const std::string& text, const std::vector<Row>& rows) {
  const auto list = ex::extract_exports(path, text);
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.name);
  // A fatal assertion, because the loop below indexes both lists by the same counter. In a helper
  // it returns from check alone, so the calling test goes on with its next sample.
  ASSERT_EQ(list.size(), rows.size()) << path << " " << testing::PrintToString(names);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(list[i].name, rows[i].name) << path;
    EXPECT_EQ(list[i].origin_name, rows[i].origin) << path << " " << rows[i].name;
    EXPECT_EQ(list[i].source, rows[i].source) << path << " " << rows[i].name;
    EXPECT_EQ(list[i].is_reexport, rows[i].reexport) << path << " " << rows[i].name;
    EXPECT_EQ(list[i].kind, rows[i].kind) << path << " " << rows[i].name;
  }
}

// Inside the braces, self gives no row and f::* becomes a glob whose source is a::b::f. Items
// under pub(crate) or in the private module inner are left out. Thing is both re-exported and
// declared, but has one row, that of the use.
TEST(Exports, Rust) {
  check("lib.rs",
        "pub use a::b::{C, D as E, self, f::*};\npub(crate) use x::Y;\npub(crate) mod hidden;\npub mod m;\n"
        "mod inner { pub fn deep() {} }\npub use Foo;\npub use crate::Thing;\npub struct Thing;\npub fn run() {}\n",
        {{"C", none, s("a::b"), true, K::Named},
         {"E", s("D"), s("a::b"), true, K::Named},
         {"*", none, s("a::b::f"), true, K::Glob},
         {"m", none, none, false, K::Named},
         {"Foo", none, none, true, K::Named},
         {"Thing", none, s("crate"), true, K::Named},
         {"run", none, none, false, K::Named}});
  const auto list = ex::extract_exports("lib.rs", "pub use a::b::{C, D as E};\n\npub fn run() {}\n");
  EXPECT_EQ(list[1].start_line, 1u);
  EXPECT_EQ(list[2].start_line, 3u);
}

// An upper-case first letter decides, also inside var and type groups: Grouped and T are kept,
// hidden and u are not. A method is named with its receiver type, without the star, as Repo.Save.
TEST(Exports, Go) {
  check("a.go",
        "package p\nvar a, B = 1, 2\nvar (\n  Grouped = 1\n  hidden = 2\n)\nconst C = 1\ntype (T int; u int)\n"
        "func Exported() {}\ntype Repo struct{}\nfunc (r *Repo) Save() {}\n",
        {{"Grouped", none, none, false, K::Named},
         {"C", none, none, false, K::Named},
         {"T", none, none, false, K::Named},
         {"Exported", none, none, false, K::Named},
         {"Repo", none, none, false, K::Named},
         {"Repo.Save", none, none, false, K::Named}});
}

// The two declarations of e stay two rows.
TEST(Exports, ScriptsAndCommonJs) {
  check("a.ts",
        "export default function main() {}\nexport * as ns from './m';\nexport * from \"./n\";\n"
        "export { a as b, c } from 'x';\nexport { d };\nexport = foo;\nexport const e = 1, f = 2;\nexport const e = 3;\n",
        {{"default", s("main"), none, false, K::Default},
         {"ns", s("* from ./m"), s("./m"), true, K::Glob},
         {"*", none, s("./n"), true, K::Glob},
         {"b", s("a"), s("x"), true, K::Named},
         {"c", none, s("x"), true, K::Named},
         {"d", none, none, false, K::Named},
         {"e", none, none, false, K::Named},
         {"e", none, none, false, K::Named}});
  check("b.js", "export default 42;\nmodule.exports = { run, start: begin, stop: stop };\nexports.x = x;\nfoo.bar = 1;\n",
        {{"default", none, none, false, K::Default},
         {"run", none, none, false, K::Named},
         {"start", s("begin"), none, false, K::Named},
         {"stop", none, none, false, K::Named},
         {"x", none, none, false, K::Named}});
  check("c.js", "module.exports = handler;\nmodule.exports.y = z;\n",
        {{"default", s("handler"), none, false, K::Default}, {"y", s("z"), none, false, K::Named}});
}

// A literal __all__ replaces the search for public names, so d is absent from a.py, and an empty
// list in b.py means no exports. Without it, module-level names count unless they begin with an
// underscore, and a decorated class is found too.
TEST(Exports, Python) {
  check("a.py", "__all__ = [\"a\", 'b', \"\"\"c\"\"\"]\ndef d(): pass\n",
        {{"a", none, none, false, K::Named}, {"b", none, none, false, K::Named}, {"c", none, none, false, K::Named}});
  check("b.py", "__all__ = []\ndef d(): pass\n", {});
  check("c.py", "def _private(): pass\nVALUE = 1\nx, y = 1, 2\n@dec\nclass K: pass\ndef run(): pass\n",
        {{"VALUE", none, none, false, K::Named}, {"K", none, none, false, K::Named}, {"run", none, none, false, K::Named}});
}

TEST(Exports, CppAndSwift) {
  const auto list = ex::extract_exports("w.h", "// Widget is here\nclass Widget { };\nvoid draw();\n");
  std::vector<std::pair<std::string, std::uint64_t>> got;
  for (const auto& e : list) got.emplace_back(e.name, e.start_line);
  EXPECT_THAT(got, testing::Contains(std::make_pair(std::string("Widget"), std::uint64_t{2})));
  check("a.swift", "public func f() {}\nfunc g() {}\npublic struct S {}\n",
        {{"f", none, none, false, K::Named}, {"S", none, none, false, K::Named}});
  EXPECT_TRUE(ex::extract_exports("lib.RS", "pub fn a() {}").empty());
  EXPECT_TRUE(ex::extract_exports("a.mts", "export const a = 1;").empty());
}

}  // namespace
