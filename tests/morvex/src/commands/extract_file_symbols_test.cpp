/*
 * Feeds short sources in several languages through extract_file_facts and extract_file_symbols and
 * checks the symbol records that come out. The facts of a file are built first and serve two
 * consumers: extract_file_symbols makes the records, and file_calls makes the call list.
 * cross_reference then fills callers and callees in place, so it has to run after the records of
 * all files are in one vector. Most expectations are text lines or stable ids, where the number
 * after "@" is the start line; editing a source string shifts those ids.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/generator.hpp"

namespace gen = morvex::commands::generate_cmd;
namespace idx = morvex::index;

namespace {

// Passes an empty digest, since the record tests do not look at it.
morvex::generator::CachedFileFacts cached_facts(const std::string& path, const std::string& source) {
  return morvex::generator::extract_file_facts(path, source, {});
}

// One line per record: id, kind, lines, visibility, then what is set.
std::string describe(const idx::SymbolEntry& e) {
  using base::enum_words::word;
  // The fixed part is printed for each record, for example "fn::helper@7 Function 7-7 Private".
  std::string out =
      fmt::format("{} {} {}-{} {}", e.stable_id, word(e.kind), e.start_line, e.end_line, word(e.visibility));
  // The optional parts appear only when set, so their absence in an expected line is checked too:
  // no " cc=" means a complexity of zero, and no " doc=" means that no comment was attached.
  // Callers, callees and the guard and panic facts are not printed; other tests cover them.
  if (e.cognitive_complexity != 0) out += fmt::format(" cc={}", e.cognitive_complexity);
  if (e.signature) out += fmt::format(" sig=[{}]", *e.signature);
  if (e.doc_comment) out += fmt::format(" doc=[{}]", *e.doc_comment);
  for (const auto& m : e.members) {
    out += fmt::format(" {}:{}", word(m.kind), m.name);
    if (m.type_str) out += fmt::format("=[{}]", *m.type_str);
  }
  if (e.trait_impl) out += " trait_impl";
  return out;
}

// Hands over the path twice, once made absolute and once relative to the repository, as
// extract_file_symbols takes both.
std::vector<std::string> describe_all(const std::string& path, const std::string& source) {
  const auto cached = cached_facts(path, source);
  std::vector<std::string> out;
  for (const auto& e : gen::extract_file_symbols("/repo/" + path, path, cached)) out.push_back(describe(e));
  return out;
}

}  // namespace

// Small real files in each language through the facts bundle.
TEST(ExtractFileSymbols, PerLanguage) {
  struct Case {
    // The extension selects the language and also the signature form: the same kind of JavaScript
    // function has a signature in "lib.js" and none in "lib.mjs".
    const char* path;
    const char* source;
    std::vector<std::string> records;
  } cases[] = {
      {"src/lib.rs",
       "/// Adds two numbers.\npub fn add(a: i32, b: i32) -> i32 {\n    let inner = |x: i32| x + 1;\n    a + b\n}\n\n"
       "fn helper() {}\n\n/// A point.\npub struct Point {\n    pub x: i32,\n    pub(crate) y: i32,\n    z: i32,\n}\n\n"
       "pub enum Shape {\n    A,\n    B(u32, String),\n    C { x: i32 } = 3,\n    /// doc\n    #[serde(skip)]\n    D,\n"
       "    #[attr] E,\n    lower,\n}\n\npub trait Store { fn get(&self) -> u32; }\n\nimpl Store for Point {\n"
       "    fn get(&self) -> u32 { 1 }\n}\n\npub type Alias = u32;\npub const MAX: u32 = 3;\nstatic COUNT: u32 = 0;\n",
       {
           "fn::add@2 Function 2-5 Public sig=[fn add(a: i32, b: i32) -> i32] doc=[Adds two numbers.]",
           "fn::helper@7 Function 7-7 Private sig=[fn helper()]",
           "fn::get@30 Function 30-30 Public sig=[fn get() -> u32] trait_impl",
           "type::Point@10 Type 10-14 Public doc=[A point.] field:x=[i32] field:y=[i32]",
           "type::Shape@16 Type 16-25 Public variant:A variant:B=[(u32, String)] variant:C=[{ x: i32 }] variant:D",
           "trait::Store@27 Trait 27-27 Public",
           "const::MAX@34 Constant 34-34 Public",
           "static::COUNT@35 Static 35-35 Private",
       }},
      {"main.go",
       "package main\n\n// Add adds.\nfunc Add(a int, b int) int {\n\treturn a + b\n}\n\ntype Reader interface {\n"
       "\tRead() int\n}\n\ntype Conf struct {\n\tName string\n\tage int\n}\n\n"
       "func (c *Conf) Get() string { return c.Name }\n\nconst Limit = 3\nvar count = 0\n",
       {
           "fn::Add@4 Function 4-6 Public sig=[func Add(a int, b int) int] doc=[Add adds.]",
           "fn::Get@17 Function 17-17 Public sig=[func Get() string]",
           "interface::Reader@8 Interface 8-10 Public",
           // a lower-case Go field is package-wide, which counts as crate-wide
           "type::Conf@12 Type 12-15 Public field:Name=[string] field:age=[int]",
           "const::Limit@19 Constant 19-19 Public",
           "static::count@20 Static 20-20 Private",
       }},
      {"tool.py",
       "def run(path: str, n) -> int:\n    \"\"\"Runs it.\"\"\"\n    def inner():\n        pass\n    return 0\n\n"
       "class Box:\n    def open(self):\n        return run('x', 1)\n\nLIMIT = 3\n",
       {
           "fn::run@1 Function 1-5 Public sig=[def run(path: str, n) -> int] doc=[Runs it.]",
           // a named function inside another is listed, and private to it
           "fn::inner@3 Function 3-4 Private sig=[def inner()]",
           "fn::open@8 Function 8-9 Public sig=[def open(self)]",
           "type::Box@7 Type 7-9 Public",
           "const::LIMIT@11 Constant 11-11 Public",
       }},
      {"app.ts",
       "/** Greets. */\nexport function greet(name: string): string { return name; }\nfunction quiet() {}\n"
       "export interface Shape { area(): number }\nexport class Circle { r: number = 1 }\nexport type Id = string;\n"
       "export const N = 3;\n",
       {
           "fn::greet@2 Function 2-2 Public sig=[function greet(name: string): string] doc=[Greets.]",
           "fn::quiet@3 Function 3-3 Private sig=[function quiet()]",
           "interface::Shape@4 Interface 4-4 Public",
           "type::Circle@5 Type 5-5 Public",
           "type::Id@6 Type 6-6 Public",
           "const::N@7 Constant 7-7 Public",
       }},
      {"lib.js", "function a(x, y) { return b(x); }\nfunction b(z) { return z; }\nmodule.exports.a = a;\n",
       {
           "fn::a@1 Function 1-1 Public sig=[function a(x, y)]",
           "fn::b@2 Function 2-2 Private sig=[function b(z)]",
       }},
      // CommonJS exports count in ".mjs", which has no signature form
      {"lib.mjs", "function a(x) { return x; }\nfunction c() {}\nmodule.exports.a = a;\n",
       {
           "fn::a@1 Function 1-1 Public",
           "fn::c@2 Function 2-2 Private",
       }},
      {"geo.swift",
       "/// Area.\npublic func area(w: Int, h: Int) -> Int { return w * h }\nprotocol Shape { func draw() }\n"
       "public struct Sq { var side: Int }\n",
       {
           "fn::area@2 Function 2-2 Public sig=[func area(w: Int, h: Int) -> Int] doc=[Area.]",
           "interface::Shape@3 Interface 3-3 Private",
           "type::Sq@4 Type 4-4 Public",
       }},
      {"m.c", "/** Sum. */\nint sum(int a, int b) { return a + b; }\nstatic void quiet(void) {}\nstruct pt { int x; };\n",
       {
           "fn::sum@2 Function 2-2 Private sig=[int sum(a: int, b: int)] doc=[Sum.]",
           "fn::quiet@3 Function 3-3 Private sig=[quiet()]",
           "type::pt@4 Type 4-4 Private",
       }},
      {"m.cpp", "namespace n {\nint twice(int v) { return v * 2; }\nclass K { public: int f; void m(); };\n}\n",
       {
           "fn::twice@2 Function 2-2 Private sig=[int twice(v: int)]",
           "type::K@3 Type 3-3 Private",
       }},
      // two same-named functions of one file carry the first one's doc comment
      {"two.rs",
       "pub struct A;\nimpl A {\n    /// Makes one.\n    pub fn new() -> A { A }\n}\npub struct B;\nimpl B {\n"
       "    pub fn new() -> B { B }\n}\n",
       {
           "fn::new@4 Function 4-4 Public sig=[fn new() -> A] doc=[Makes one.]",
           "fn::new@8 Function 8-8 Public sig=[fn new() -> B] doc=[Makes one.]",
           "type::A@1 Type 1-1 Public",
           "type::B@6 Type 6-6 Public",
       }},
  };
  // Compares whole lists, so an extra, missing or reordered record fails as surely as a wrong one.
  // The path names the failing language.
  for (const auto& c : cases) EXPECT_EQ(describe_all(c.path, c.source), c.records) << c.path;
}

TEST(ExtractFileSymbols, RecordsOfOneFileShareItsFacts) {
  // Guard coverage and panic sites belong to the file and are copied onto each of its records. In
  // the second case even the struct S carries the guard and the one panic site found in f. The
  // unwrap inside the test module is left out, so the count is 1 and not 2.
  struct Case {
    const char* name;
    const char* source;
    bool guard;
    std::uint32_t panics;
  } cases[] = {
      {"guard and assert only inside the test module",
       "pub fn f() {}\n#[cfg(test)]\nmod tests {\n    #[test]\n    fn t() {\n        assert!(true);\n"
       "        let x: Option<u8> = None;\n        x.unwrap();\n    }\n}\n",
       false, 0},
      {"one unwrap and one guard outside test code",
       "pub struct S;\npub fn f(x: Option<u8>) -> u8 {\n    if let Some(v) = x {\n        return v;\n    }\n"
       "    x.unwrap()\n}\n#[cfg(test)]\nmod tests {\n    #[test]\n    fn t() { None::<u8>.unwrap(); }\n}\n",
       true, 1},
  };
  for (const auto& c : cases) {
    const auto records = gen::extract_file_symbols("/r/lib.rs", "lib.rs", cached_facts("lib.rs", c.source));
    // Stops an empty result from passing the loop below without a single check.
    ASSERT_FALSE(records.empty()) << c.name;
    for (const auto& r : records) {
      EXPECT_EQ(r.has_guard_coverage, c.guard) << c.name << " " << r.stable_id;
      EXPECT_EQ(r.panic_sites, c.panics) << c.name << " " << r.stable_id;
      // Extraction alone makes no links; they stay empty until cross_reference runs.
      EXPECT_TRUE(r.callers.empty() && r.callees.empty());
    }
  }
}

TEST(ExtractFileSymbols, CrossReferencesFromTheFilesCallSites) {
  // Map order: a.rs, then b.rs. f calls g twice and itself; g calls h, which only b.rs
  // defines; b.rs's own g is preferred by its caller k.
  const std::string a = "fn f() {\n    g();\n    g();\n    f();\n}\nfn g() {\n    h();\n}\n";
  const std::string b = "fn h() {}\nfn g() {}\nfn k() {\n    g();\n}\n";
  const auto ca = cached_facts("a.rs", a);
  const auto cb = cached_facts("b.rs", b);
  std::vector<idx::SymbolEntry> records = gen::extract_file_symbols("/r/a.rs", "a.rs", ca);
  // Both files must be in the vector before linking, or the call from g in a.rs to h in b.rs would
  // have no record to point at.
  for (auto& r : gen::extract_file_symbols("/r/b.rs", "b.rs", cb)) records.push_back(std::move(r));
  const std::vector<gen::FileCalls> calls = {gen::file_calls("a.rs", ca), gen::file_calls("b.rs", cb)};
  // Fills callers and callees of the records in place. The two calls from f to g become one link,
  // the call from f to itself becomes none, and k is linked to g@2 of its own file rather than to
  // g@6 of a.rs.
  gen::cross_reference(records, calls);

  std::vector<std::string> links;
  for (const auto& r : records) {
    links.push_back(fmt::format("{}:{} callers=[{}] callees=[{}]", r.file, r.stable_id, fmt::join(r.callers, ","),
                                fmt::join(r.callees, ",")));
  }
  EXPECT_EQ(links, (std::vector<std::string>{
                       "a.rs:fn::f@1 callers=[] callees=[fn::g@6]",
                       "a.rs:fn::g@6 callers=[fn::f@1] callees=[fn::h@1]",
                       "b.rs:fn::h@1 callers=[fn::g@6] callees=[]",
                       "b.rs:fn::g@2 callers=[fn::k@3] callees=[]",
                       "b.rs:fn::k@3 callers=[] callees=[fn::g@2]",
                   }));
}

TEST(ExtractFileSymbols, MethodCallersByTheirRecordName) {
  // The facts name a method's enclosing function by its qualified name.
  const std::string src = "struct S;\nimpl S {\n    fn run(&self) {\n        helper();\n    }\n}\nfn helper() {}\n";
  // The record carries the bare name run, so linking has to match it with the qualified name in
  // the facts. Were that match lost, both link lists checked below would be empty.
  const auto cached = cached_facts("s.rs", src);
  std::vector<idx::SymbolEntry> records = gen::extract_file_symbols("/r/s.rs", "s.rs", cached);
  const std::vector<gen::FileCalls> calls = {gen::file_calls("s.rs", cached)};
  gen::cross_reference(records, calls);
  // Guards the indexing below. Functions precede types, so the records at 0 and 1 are run and
  // helper although the struct S comes first in the source.
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0].stable_id, "fn::run@3");
  EXPECT_EQ(records[0].callees, std::vector<std::string>{"fn::helper@7"});
  EXPECT_EQ(records[1].callers, std::vector<std::string>{"fn::run@3"});
}

// struct_members cuts the type's text out of the source by byte offsets, so a span that does not
// fit the text has to give an empty list rather than a read past the end or a broken character.
TEST(ExtractFileSymbols, MembersAndBadSpans) {
  tarnwick::types::model::TypeDef e;
  e.name = "E";
  e.kind = tarnwick::types::model::TypeKind::Enum;
  const std::string src = "enum E { A, B }";
  // The span covers the whole text, so both variants, A and B, are found.
  e.span.end_byte = src.size();
  EXPECT_EQ(gen::struct_members(e, "rs", src).size(), 2u);
  EXPECT_TRUE(gen::struct_members(e, "swift", src).empty());  // enumerations outside Rust list nothing
  e.span.end_byte = src.size() + 10;                          // past the text: no members, no crash
  EXPECT_TRUE(gen::struct_members(e, "rs", src).empty());
  // The literal is split because a hex escape takes as many hex digits as follow, and the letter A
  // would join "\xA9". The text before the character is 9 bytes long, so its two bytes sit at
  // offsets 9 and 10, and an end of 10 falls between them.
  const std::string multibyte = "enum E { \xC3\xA9" "A }";
  e.span.end_byte = 10;  // inside the two-byte character
  EXPECT_TRUE(gen::struct_members(e, "rs", multibyte).empty());
}

TEST(ExtractFileSymbols, CachedFactsOfAFile) {
  std::array<unsigned char, 32> digest{};
  // Sets one byte so that a digest that was dropped and left at zero would fail the comparison
  // below.
  digest[0] = 0xab;
  // The three functions differ in one point each: a is public with a doc comment, b is public
  // without one, and c is private. Only b may be listed as undocumented. The "//!" line sets
  // has_file_doc, and the same call on a text without it gives false.
  const std::string src = "//! The crate.\n\n/// Documented.\npub fn a() {}\npub fn b() {}\nfn c() {}\n";
  const auto cached = morvex::generator::extract_file_facts("src/lib.rs", src, digest);
  EXPECT_EQ(cached.source, src);
  EXPECT_EQ(cached.digest, digest);
  EXPECT_TRUE(cached.has_file_doc);
  EXPECT_EQ(cached.undocumented, std::vector<std::string>{"b"});
  // Straight after extraction the linked docs equal the doc comments found in the facts.
  EXPECT_EQ(cached.linked_docs, cached.facts.doc_comments);
  EXPECT_FALSE(morvex::generator::extract_file_facts("src/lib.rs", "pub fn a() {}\n", digest).has_file_doc);
}

// Named functions declared inside others are definitions; closures, lambdas, function
// expressions and anonymous literals are not.
TEST(ExtractFileSymbols, NestedNamedFunctionsButNoClosures) {
  struct Case {
    const char* path;
    const char* source;
    // Holds the outer function first; the check below relies on that to tell it from the nested
    // ones.
    std::vector<std::string> names;
  } cases[] = {
      {"a.ts", "export function outer() {\n  function helper() {}\n  const f = () => 1;\n  const g = function () {};\n}\n",
       {"outer", "helper"}},
      {"a.py", "def deco(fn):\n    def wrapper(*a):\n        return fn(*a)\n    k = lambda x: x\n    return wrapper\n",
       {"deco", "wrapper"}},
      {"a.rs", "fn run() {\n    fn imp() {}\n    let c = |x: i32| x;\n}\n", {"run", "imp"}},
      {"a.go", "package a\n\nfunc Run() {\n\tf := func() {}\n\tf()\n}\n", {"Run"}},
      {"a.cc", "void sort() {\n  struct Topo {\n    void Visit() {}\n  };\n  auto l = [] {};\n}\n", {"sort", "Visit"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const auto& e : gen::extract_file_symbols(std::string("/r/") + c.path, c.path, cached_facts(c.path, c.source))) {
      // Other kinds of record are not at issue, such as one for a type declared inside the
      // function.
      if (e.kind != idx::SymbolKind::Function) continue;
      names.push_back(e.name);
      // Nested functions must be private even when the outer one is exported, as in a.ts. The
      // outer function's own visibility is not checked, since it differs between the cases. The
      // comparison is by name, so a nested function must not share the outer one's name.
      if (e.name != c.names.front()) {
        EXPECT_EQ(e.visibility, idx::SymbolVisibility::Private) << c.path << " " << e.name;
      }
    }
    EXPECT_EQ(names, c.names) << c.path;
  }
}
