/*
 * Checks what the walk collects per language: imports, re-exports, annotations and the parameter
 * and return types of exported functions. Most tests run a whole source through walk_source and
 * compare the sets of the accumulator; the last calls the decorator helper directly. Signatures
 * are recorded only where a node counts as exported, by itself or by inheritance from a node
 * around it, so the sources mix exported and hidden functions and the expected lists show which
 * were let through.
 */
#include "tarnwick/src/harvester/tree/lang.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../walk_fixture.hpp"

namespace hv = tarnwick::harvester;
using harvest_fixture::walk_source;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Copies a set into a vector in the set's byte order, so expected lists have to be written sorted,
// with punctuation and upper case before lower case.
std::vector<std::string> v(const std::set<std::string>& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(GoCollector, ImportsTagsAndExportedSignatures) {
  const auto acc = walk_source("go",
                               "package p\n"
                               "import (\n\t\"fmt\"\n\tstr \"strings\"\n\t`raw/path`\n)\n"
                               "type T struct {\n\tID int `json:\"id\" db:\"id\"`\n\tname string\n}\n"
                               "func Exported(a int) error { return nil }\n"
                               "func (t *T) Method(b string) (bool, error) { return false, nil }\n"
                               "func hidden(c float64) uint { return 0 }\n"
                               "func (t *T) lower(d byte) {}\n");
  // An aliased import is recorded by its path: "strings" appears here and the alias "str" does
  // not. The backticks of a raw path are stripped like double quotes.
  EXPECT_THAT(v(acc.imports), ElementsAre("fmt", "raw/path", "strings"));
  EXPECT_THAT(v(acc.annotations), ElementsAre("`json:\"id\" db:\"id\"`"));  // expansion comes later
  // Each parameter gives its full declaration and its type, so "a int" brings "int" along. The
  // receiver "t *T" is left out, and float64 and byte are missing because hidden and lower begin
  // with a lower-case letter.
  EXPECT_THAT(v(acc.param_types), ElementsAre("a int", "b string", "int", "string"));
  // A result list is split into its members: "(bool, error)" gives two entries and no entry for
  // the list itself.
  EXPECT_THAT(v(acc.return_types), ElementsAre("bool", "error"));
  // The import paths pass through the string set too.
  EXPECT_TRUE(acc.strings.count("strings"));
}

TEST(CppCollector, IncludesAndSignatures) {
  const auto acc = walk_source("cpp",
                               "#include <vector>\n"
                               "#include \"util/io.hpp\"\n"
                               "#include\t<sys/types.h>\n"
                               "std::map<K, V> make(const Key& k, int n) { return {}; }\n");
  // Both the angle brackets and the quotes are removed, and a tab after "#include" works as well
  // as a space.
  EXPECT_THAT(v(acc.imports), ElementsAre("sys/types.h", "util/io.hpp", "vector"));
  // The declaration is kept with its parameter name, and the type inside it is added without
  // qualifiers: "const Key& k" also gives "Key".
  EXPECT_THAT(v(acc.param_types), ElementsAre("Key", "const Key& k", "int", "int n"));
  // The return type stays one text. Unlike in Rust or TypeScript, the inner K and V get no entries
  // of their own.
  EXPECT_THAT(v(acc.return_types), ElementsAre("std::map<K, V>"));
}

TEST(CppCollector, StaticAnywhereStopsTheExportedFlag) {
  // The file holds "static ", so only nodes free of it are exported.
  const auto acc = walk_source("c",
                               "static int counter;\n"
                               "int bump(long a) { static int c = 0; return c; }\n"
                               "int plain(double b) { return b; }\n");
  // bump is dropped because of the static variable in its body, although the function itself is
  // not static, so "long a" is missing. The "int" below therefore comes from plain alone.
  EXPECT_THAT(v(acc.param_types), ElementsAre("double", "double b"));
  EXPECT_THAT(v(acc.return_types), ElementsAre("int"));

  // Inside a namespace free of "static " everything below is exported.
  const auto ns = walk_source("hpp",
                              "static int g;\n"
                              "namespace n { int f(char c) { return c; } }\n");
  // The "static " on the first line rules out the file as a whole, but it lies outside the
  // namespace and so does not affect f.
  EXPECT_THAT(v(ns.param_types), ElementsAre("char", "char c"));
}

TEST(RustCollector, UsesAttributesAndSignatures) {
  const auto acc = walk_source("rs",
                               "use std::fmt;\n"
                               "pub use crate::model::Thing;\n"
                               "pub(crate) use crate::inner::Part;\n"
                               "#[derive(Debug, Clone, )]\n"
                               "#[serde(rename_all = \"camelCase\")]\n"
                               "#[test]\n"
                               "pub struct S;\n"
                               "pub mod api {\n    use super::S;\n}\n"
                               "pub fn shown(x: &str) -> Option<u8> { None }\n"
                               "pub(crate) fn crate_only(y: u16) -> u32 { 0 }\n"
                               "fn private(z: i64) {}\n");
  // Imports ignore visibility: the plain, "pub" and "pub(crate)" forms are all listed, and so is
  // the one nested in the module.
  EXPECT_THAT(v(acc.imports), ElementsAre("crate::inner::Part", "crate::model::Thing", "std::fmt", "super::S"));
  // A use inside a public module is exported by inheritance.
  EXPECT_THAT(v(acc.re_exports), ElementsAre("crate::model::Thing", "super::S"));
  // A derive is replaced by the names in its list, and the trailing comma adds no empty name.
  // Other attributes keep just their name, so the arguments of serde are dropped.
  EXPECT_THAT(v(acc.annotations), ElementsAre("Clone", "Debug", "serde", "test"));
  // Rust parameters give the type without the name: "x: &str" becomes "&str" and, one level in,
  // "str". The u16 of crate_only is missing, so "pub(crate)" does not count as exported.
  EXPECT_THAT(v(acc.param_types), ElementsAre("&str", "str"));
  EXPECT_THAT(v(acc.return_types), ElementsAre("Option", "Option<u8>", "u8"));
}

TEST(RustCollector, FileBeginningWithPubIsExportedThroughout) {
  // The text of the root node begins with "pub", so the root counts as exported and passes that on
  // to everything below it. That is why the type of a private function is recorded and a plain use
  // shows up as a re-export. The source in the test above begins with "use", which leaves each
  // item to be judged by itself.
  const auto acc = walk_source("rs", "pub const X: u8 = 1;\nfn private(z: i64) {}\nuse a::b;\n");
  EXPECT_THAT(v(acc.param_types), ElementsAre("i64"));
  EXPECT_THAT(v(acc.re_exports), ElementsAre("a::b"));
}

TEST(PythonCollector, ImportsDecoratorsAndSignatures) {
  const auto acc = walk_source("py",
                               "import os, sys as system\n"
                               "import a.b.c\n"
                               "from ..pkg import thing\n"
                               "from . import x\n"
                               "@app.route(\"/x\")\n"
                               "@  dataclass\n"
                               "class Service:\n"
                               "    def _helper(self, r: Request) -> Response:\n"
                               "        pass\n"
                               "def _private(q: Query) -> int:\n"
                               "    pass\n"
                               "def public(n: int = 3, m=2, *args, k: str, **kw) -> list[int]:\n"
                               "    pass\n");
  // A plain import is split at its commas, but each part stays as written, so "sys as system"
  // keeps its alias. A from-import records the module with its leading dots, not the names taken
  // from it.
  EXPECT_THAT(v(acc.imports), ElementsAre(".", "..pkg", "a.b.c", "os", "sys as system"));
  // The name ends at the opening parenthesis, and blanks after the at sign are skipped.
  EXPECT_THAT(v(acc.annotations), ElementsAre("app.route", "dataclass"));
  // A method of a public class is exported by inheritance; `_private` is not.
  EXPECT_THAT(v(acc.param_types), ElementsAre("Request", "int = 3", "str"));
  // Python types are not taken apart: "list[int]" brings neither "list" nor "int". A separate
  // "int" here would mean that _private had been let through.
  EXPECT_THAT(v(acc.return_types), ElementsAre("Response", "list[int]"));
}

TEST(TypeScriptCollector, ImportsReExportsAndSignatures) {
  const auto acc = walk_source("ts",
                               "import { a } from \"./double\";\n"
                               "import b from './single';\n"
                               "import './side';\n"
                               "export { c } from './re';\n"
                               "export * from \"./all\";\n"
                               "export { local };\n"
                               "@Component({})\n"
                               "export class Widget {\n"
                               "  @Input() name: string;\n"
                               "  render(p: Props): Node { return p; }\n"
                               "}\n"
                               "export function make(n: number): Box<T> { return n; }\n"
                               "function hidden(s: Secret): void {}\n");
  // Named, default and bare imports are all recorded, with either kind of quote. The sources of
  // "export ... from" go to the re-exports only.
  EXPECT_THAT(v(acc.imports), ElementsAre("./double", "./side", "./single"));
  EXPECT_THAT(v(acc.re_exports), ElementsAre("./all", "./re"));
  EXPECT_THAT(v(acc.annotations), ElementsAre("Component", "Input"));
  // The annotation is recorded with its colon and the type inside it without. render is reached
  // because its class is exported; the Secret of hidden stays out.
  EXPECT_THAT(v(acc.param_types), ElementsAre(": Props", ": number", "Props", "number"));
  // A generic is opened up as well: ": Box<T>" leads to "Box<T>", then "Box" and "T".
  EXPECT_THAT(v(acc.return_types), ElementsAre(": Box<T>", ": Node", "Box", "Box<T>", "Node", "T"));
}

TEST(TypeScriptCollector, FileBeginningWithExportIsExportedThroughout) {
  for (const char* ext : {"ts", "js", "mjs", "tsx", "jsx"}) {
    const auto acc = walk_source(ext, "  export const x = 1;\nfunction hidden(s) { return s; }\n");
    EXPECT_TRUE(acc.param_types.empty()) << ext;  // no type annotations in plain JS
    // Class A is not exported by itself, so finding Q shows that the flag came down from the
    // file's first statement. Only ts and tsx are checked for it, since type annotations are not
    // part of JavaScript.
    const auto typed = walk_source(ext, "export const x = 1;\nclass A { m(s: Q) {} }\n");
    if (std::string_view(ext) == "ts" || std::string_view(ext) == "tsx") {
      EXPECT_THAT(v(typed.param_types), ElementsAre(": Q", "Q")) << ext;
    }
  }
}

TEST(TypeScriptCollector, TsxComponentFile) {
  const auto acc = walk_source("tsx",
                               "import React from 'react';\n"
                               "export function View(p: ViewProps): JSX.Element { return <div>{p.x}</div>; }\n");
  EXPECT_THAT(v(acc.imports), ElementsAre("react"));
  EXPECT_THAT(v(acc.param_types), ElementsAre(": ViewProps", "ViewProps"));
  // A qualified type gives the whole annotation and then its last part, without an entry for
  // "JSX.Element" free of the colon.
  EXPECT_THAT(v(acc.return_types), ElementsAre(": JSX.Element", "Element"));
}

TEST(SwiftCollector, Imports) {
  const auto acc = walk_source("swift",
                               "import Foundation\n"
                               "@testable import MyApp\n"
                               "import struct Swift.Array\n"
                               "public func greet(name: String) -> String { return name }\n");
  // An import that begins with an attribute records nothing; a kind keyword is skipped.
  EXPECT_THAT(v(acc.imports), ElementsAre("Foundation", "Swift.Array"));
  // Swift signatures are not collected, so even a public function leaves this empty.
  EXPECT_THAT(acc.param_types, IsEmpty());
}

TEST(Collectors, DecoratorNames) {
  struct Case {
    const char* text;
    std::vector<std::string> out;
  } cases[] = {
      {"@app.route('/x')", {"app.route"}},
      {"  @@twice  ", {"twice"}},
      {"@ spaced (1)", {"spaced"}},
      {"@", {}},
      {"@(x)", {}},
  };
  // Each row gets a new accumulator, because the set would otherwise carry names from one row to
  // the next. Blanks and repeated at signs in front are dropped, and text with no name before the
  // parenthesis, such as "@(x)", adds nothing.
  for (const auto& c : cases) {
    hv::HarvestAccumulator acc;
    tarnwick::harvester::tree::lang::collect_decorator(c.text, acc);
    EXPECT_EQ(v(acc.annotations), c.out) << c.text;
  }
}
