/*
 * Pins the rules that turn parsed source into symbol records: ids, nesting, test code, signatures,
 * enum variants, visibility and the caller and callee lists. The functions under test take plain
 * values such as line spans, text and byte offsets, so nothing here needs an index on disk.
 * Cross-referencing builds on the id rule: it links records through their ids, so a record has its
 * stable_id, name and file set before it goes in.
 */
#include "morvex/src/commands/generate_cmd.hpp"

#include <gtest/gtest.h>

namespace gen = morvex::commands::generate_cmd;
namespace idx = morvex::index;

namespace {

idx::SymbolEntry record(std::string name, std::string file, std::uint32_t line) {
  idx::SymbolEntry s;
  // The id has to come first: the next line moves name away, and an id built later would read a
  // moved-from string. The kind is fixed, so even Config gets fn::Config@1.
  s.stable_id = gen::stable_id(gen::IdKind::Function, name, line);
  s.name = std::move(name);
  s.file = std::move(file);
  s.start_line = line;
  return s;
}

}  // namespace

// An id is a kind prefix, the name and the start line. It holds no file, so symbols in two files
// share an id when kind, name and line agree.
TEST(SymbolRules, StableIds) {
  struct Case {
    gen::IdKind kind;
    const char* name;
    std::uint32_t line;
    const char* id;
  } cases[] = {
      {gen::IdKind::Function, "parse", 12, "fn::parse@12"},  {gen::IdKind::Type, "Config", 3, "type::Config@3"},
      {gen::IdKind::Interface, "Reader", 1, "interface::Reader@1"},
      {gen::IdKind::Trait, "Store", 40, "trait::Store@40"},  {gen::IdKind::Static, "COUNT", 2, "static::COUNT@2"},
      {gen::IdKind::Constant, "MAX", 7, "const::MAX@7"},
  };
  for (const auto& c : cases) EXPECT_EQ(gen::stable_id(c.kind, c.name, c.line), c.id);
}

TEST(SymbolRules, OnlyFunctionsThatNoOtherEncloses) {
  const std::vector<gen::LineSpan> spans = {
      {1, 10},   // outer
      {2, 10},   // nested, ends on the outer's last line
      {3, 5},    // nested
      {1, 5},    // same start as the outer: not nested
      {8, 12},   // overlaps the outer's end: kept
      {20, 30},  // identical spans both stay
      {20, 30},
      {21, 21},  // nested in both
  };
  // A span is dropped when another starts strictly earlier and ends on the same line or later. The
  // strict start keeps identical spans from removing each other. The result holds indexes into the
  // input, in input order.
  EXPECT_EQ(gen::filter_nested_functions(spans), (std::vector<std::size_t>{0, 3, 4, 5, 6}));
  EXPECT_TRUE(gen::filter_nested_functions({}).empty());
}

TEST(SymbolRules, TestCodeByLinesBoundsIncluded) {
  const std::vector<gen::LineSpan> tests = {{10, 20}};
  EXPECT_TRUE(gen::in_test_code({20, 25}, tests));
  EXPECT_TRUE(gen::in_test_code({5, 10}, tests));
  EXPECT_TRUE(gen::in_test_code({12, 13}, tests));
  EXPECT_FALSE(gen::in_test_code({21, 30}, tests));
  EXPECT_FALSE(gen::in_test_code({1, 9}, tests));
  EXPECT_FALSE(gen::in_test_code({1, 9}, {}));
}

TEST(SymbolRules, SignaturesByExtension) {
  // The entry flagged true is left out of signatures, as is the one with neither name nor type. A
  // parameter lacking one of the two shows the other alone, which gives a: u32, b, int.
  const std::vector<gen::SignatureParameter> params = {
      {"self", std::nullopt, true}, {"a", "u32", false}, {"b", std::nullopt, false},
      {std::nullopt, "int", false}, {std::nullopt, std::nullopt, false}};
  const std::optional<std::string> ret = "bool";
  const std::optional<std::string> none;
  // An empty return type counts as absent; otherwise the rs signature would end in a dangling
  // arrow.
  const std::optional<std::string> empty = "";
  struct Case {
    const char* ext;
    const std::optional<std::string>* ret;
    std::optional<std::string> want;
  } cases[] = {
      {"rs", &ret, "fn f(a: u32, b, int) -> bool"},
      {"rs", &empty, "fn f(a: u32, b, int)"},
      {"go", &ret, "func f(a u32, b, int) bool"},
      {"go", &none, "func f(a u32, b, int)"},
      {"py", &ret, "def f(a: u32, b, int) -> bool"},
      {"ts", &ret, "function f(a: u32, b, int): bool"},
      {"tsx", &none, "function f(a: u32, b, int)"},
      {"js", &ret, "function f(a: u32, b, int)"},
      {"jsx", &ret, "function f(a: u32, b, int)"},
      {"swift", &ret, "func f(a: u32, b, int) -> bool"},
      {"cpp", &ret, "bool f(a: u32, b, int)"},
      {"h", &none, "f(a: u32, b, int)"},
      {"mjs", &ret, std::nullopt},
      {"java", &ret, std::nullopt},
      {"hh", &ret, std::nullopt},
      {"RS", &ret, std::nullopt},
  };
  // Go puts a space between name and type, cpp puts the return type in front, and js and jsx leave
  // it out even when one is given. Extensions match by exact case, so RS gives no signature
  // although rs does.
  for (const auto& c : cases) EXPECT_EQ(gen::build_signature(c.ext, "f", params, *c.ret), c.want) << c.ext;
  EXPECT_EQ(gen::build_signature("rs", "main", {}, none), "fn main()");
}

TEST(SymbolRules, RustEnumerationVariants) {
  const std::string text =
      "// lead\npub enum E {\n    A,\n    B(u32, String),\n    C { x: i32 } = 3,\n    /// doc line\n"
      "    #[serde(rename = \"d\")]\n    D,\n    #[cfg(test)] Gone,\n    lower,\n    Ünï(Ä),\n}\n";
  // The span is in byte offsets: it starts after the lead comment and stops before the final
  // newline.
  const std::size_t begin = text.find("pub enum");
  // Commas inside a payload do not split a variant, so B keeps (u32, String). The discriminant is
  // cut from C, and the doc line above D is skipped without filling doc_comment. lower yields
  // nothing while Ünï is kept, so the check for a capital must reach beyond ASCII.
  const auto members = gen::enum_variants(text, begin, text.size() - 1);
  std::vector<std::pair<std::string, std::optional<std::string>>> got;
  for (const auto& m : members) {
    EXPECT_EQ(m.kind, idx::MemberKind::Variant);
    EXPECT_FALSE(m.doc_comment);
    got.emplace_back(m.name, m.type_str);
  }
  const std::vector<std::pair<std::string, std::optional<std::string>>> want = {
      {"A", std::nullopt}, {"B", "(u32, String)"}, {"C", "{ x: i32 }"}, {"D", std::nullopt}, {"Ünï", "(Ä)"}};
  EXPECT_EQ(got, want);

  struct Case {
    const char* name;
    std::string text;
    std::size_t begin;
    std::size_t end;
    std::size_t count;
  } cases[] = {
      {"no braces", "enum E;", 0, 7, 0},
      {"empty body", "enum E {}", 0, 9, 0},
      {"a span past the end", "enum E { A }", 0, 40, 0},
      {"a span inside a character", "enum \xC3\x89 { A }", 6, 13, 0},
      {"a reversed span", "enum E { A }", 5, 2, 0},
      {"a payload left open", "enum E { A(u32 }", 0, 16, 1},
      {"no trailing comma", "enum E { A, B }", 0, 15, 2},
  };
  // A span that does not fit the text gives no variants rather than a clamped read: 40 lies past
  // the 12 bytes, and offset 6 is the second byte of É. Broken text within a valid span is treated
  // more gently, and the open payload still yields its variant.
  for (const auto& c : cases) EXPECT_EQ(gen::enum_variants(c.text, c.begin, c.end).size(), c.count) << c.name;
  std::vector<idx::SymbolMember> open;
  // An unclosed payload is kept as far as it goes, and the variant is appended to the vector
  // passed in.
  gen::push_enum_variant("A(u32", open);
  ASSERT_EQ(open.size(), 1U);
  EXPECT_EQ(open[0].type_str, "(u32");
}

TEST(SymbolRules, CommonJsExports) {
  EXPECT_TRUE(gen::uses_cjs_exports("js"));
  EXPECT_TRUE(gen::uses_cjs_exports("mjs"));
  EXPECT_FALSE(gen::uses_cjs_exports("ts"));
  // Declaring hidden is not enough to export it; run counts because it is assigned to
  // module.exports.
  const auto names = gen::cjs_exported_names("lib/a.js", "function run() {}\nfunction hidden() {}\nmodule.exports.run = run;\n");
  EXPECT_TRUE(names.contains("run"));
  EXPECT_FALSE(names.contains("hidden"));

  using tarnwick::visibility::Visibility;
  // The last argument is the set of exported names, or null where there is none. Membership lifts
  // even a Private symbol to Public.
  EXPECT_EQ(gen::symbol_visibility(Visibility::Public, "x", nullptr), idx::SymbolVisibility::Public);
  EXPECT_EQ(gen::symbol_visibility(Visibility::Internal, "x", nullptr), idx::SymbolVisibility::Private);
  EXPECT_EQ(gen::symbol_visibility(Visibility::Private, "run", &names), idx::SymbolVisibility::Public);
  EXPECT_EQ(gen::symbol_visibility(Visibility::Internal, "hidden", &names), idx::SymbolVisibility::Private);
}

TEST(SymbolRules, CrossReferences) {
  std::vector<idx::SymbolEntry> records = {
      record("f", "a.rs", 1),       // 0
      record("g", "a.rs", 5),       // 1
      record("g", "b.rs", 1),       // 2: a second g, in another file
      record("h", "b.rs", 3),       // 3
      record("f", "a.rs", 9),       // 4: the last f of a.rs is the caller of a.rs's calls from f
      record("Config", "c.rs", 1),  // 5
  };
  // A call is a pair of names, caller first. A caller without a record (nobody) and a callee
  // without one (missing) add nothing.
  const std::vector<gen::FileCalls> files = {
      {"a.rs", {{"f", "g"}, {"f", "g"}, {"f", "f"}, {"f", "Config"}, {"nobody", "g"}, {"f", "missing"}}},
      {"b.rs", {{"h", "g"}, {"h", "f"}, {"h", "h"}}},
  };
  // A callee is looked up in the caller's file first, then in the whole list, taking the first
  // match. The link is stored on both records, so callers and callees must agree.
  gen::cross_reference(records, files);
  // f@9 calls its own file's g, once; calling f resolves to the first f of a.rs, not itself.
  EXPECT_EQ(records[4].callees, (std::vector<std::string>{"fn::g@5", "fn::f@1", "fn::Config@1"}));
  EXPECT_EQ(records[1].callers, (std::vector<std::string>{"fn::f@9"}));
  EXPECT_EQ(records[0].callers, (std::vector<std::string>{"fn::f@9", "fn::h@3"}));
  EXPECT_TRUE(records[0].callees.empty());
  // h in b.rs calls b.rs's g; f is not in b.rs, so the first f of the list; h to itself adds nothing.
  EXPECT_EQ(records[3].callees, (std::vector<std::string>{"fn::g@1", "fn::f@1"}));
  EXPECT_EQ(records[2].callers, (std::vector<std::string>{"fn::h@3"}));
  EXPECT_TRUE(records[3].callers.empty());
  // No calls are listed for c.rs, yet Config is found there through the whole list.
  EXPECT_EQ(records[5].callers, (std::vector<std::string>{"fn::f@9"}));

  // A recursive call alone gives nothing.
  std::vector<idx::SymbolEntry> one = {record("f", "a.rs", 1)};
  // Self is judged by record, not by name: here f resolves to the calling record, whereas f@9
  // above reached the separate f@1.
  gen::cross_reference(one, std::vector<gen::FileCalls>{{"a.rs", {{"f", "f"}}}});
  EXPECT_TRUE(one[0].callers.empty());
  EXPECT_TRUE(one[0].callees.empty());
}
