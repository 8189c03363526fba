/*
 * Checks which file-level and static declarations are extracted from source text, and with which
 * flags, visibility and kind. Each language has a test that hands a snippet and its expected rows
 * to check, which runs extract_statics and compares the two lists in order. The path matters for
 * its extension, which selects the language. The last test feeds extracted lists on to
 * behavior_badges_from_statics.
 */
#include "tarnwick/src/statics/extract.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace sx = tarnwick::statics::extract;
using tarnwick::statics::model::behavior_badges_from_statics;
using K = tarnwick::statics::model::StaticKind;
using V = tarnwick::visibility::Visibility;

// One expected static. The two flags are not opposites: a plain Rust static is neither mutable nor
// const, so both are given in each row.
struct Row {
  const char* name;
  bool is_mutable;
  bool is_const;
  V visibility;
  K kind;
};

// Compares position by position, so rows must be listed in the order in which the extractor
// returns them.
void check(const char* path, const std::string& text, const std::vector<Row>& rows) {
  const auto list = sx::extract_statics(path, text);
  std::vector<std::string> names;
  for (const auto& st : list) names.push_back(st.name);
  // The loop below indexes list by the rows, so the sizes must agree first. A failure leaves just
  // this helper, and prints the names found to show which one is extra or lacking.
  ASSERT_EQ(list.size(), rows.size()) << path << " " << testing::PrintToString(names);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(list[i].name, rows[i].name) << path;
    EXPECT_EQ(list[i].is_mutable, rows[i].is_mutable) << path << " " << rows[i].name;
    EXPECT_EQ(list[i].is_const, rows[i].is_const) << path << " " << rows[i].name;
    EXPECT_EQ(list[i].visibility, rows[i].visibility) << path << " " << rows[i].name;
    EXPECT_EQ(list[i].kind, rows[i].kind) << path << " " << rows[i].name;
  }
}

// Constants in an impl block and statics in a function body give no row, while a static inside a
// module does. The visibility follows the keyword: pub is Public, pub(crate) is Internal, none is
// Private.
TEST(Statics, Rust) {
  check("a.rs",
        "pub static mut COUNTER: u32 = 0;\nstatic NAME: &str = \"n\";\npub(crate) const MAX: usize = 8;\n"
        "impl S { const C: u8 = 1; }\nfn f() { static IN_FN: u8 = 1; }\nmod m { static V: Vec<u8> = vec![1]; }\n"
        "static L: Lazy<X> = Lazy::new(f);\n",
        {{"COUNTER", true, false, V::Public, K::Numeric},
         {"NAME", false, false, V::Private, K::String},
         {"MAX", false, true, V::Internal, K::Numeric},
         {"V", false, false, V::Private, K::Collection},
         {"L", false, false, V::Private, K::Other}});
}

// Names in capitals count as const, and a leading underscore makes a name Private. The local x and
// the tuple target give no row, and the chain A = B = 1 gives one, for A.
TEST(Statics, Python) {
  check("a.py", "MAX_RETRIES = 3\n_cache = {}\ndef f():\n  x = 1\na, b = 1, 2\nA = B = 1\nMAX_2: int = -1\n",
        {{"MAX_RETRIES", false, true, V::Public, K::Numeric},
         {"_cache", true, false, V::Private, K::Other},
         {"A", false, true, V::Public, K::Numeric},
         {"MAX_2", false, true, V::Public, K::Numeric}});
}

// Grammars from 0.21 put the specs of a grouped `var ( ... )` in a list of their own.
TEST(Statics, GoGroupedDeclarations) {
  check("a.go",
        "package p\nconst (\n  A = 1\n  b = \"s\"\n)\nvar X, Y int\nvar (\n  Grouped = \"g\"\n  other = 2\n)\n"
        "func f() { var local = 1 }\n",
        {{"A", false, true, V::Public, K::Other},
         {"b", false, true, V::Internal, K::String},
         {"X", true, false, V::Public, K::Other},
         {"Grouped", true, false, V::Public, K::String},
         {"other", true, false, V::Internal, K::Other}});
}

// A const bound to a function is left out, as are destructured names and locals. An exported name
// is Public, any other Internal. The sign does not keep -5 from being Numeric.
TEST(Statics, TypeScript) {
  check("a.ts",
        "export const A = \"a\";\nexport const handler = () => {};\nexport let count = 0;\nconst { a, b } = obj;\n"
        "const O = { a: 1 };\nconst N = -5;\nconst T = `t`;\nvar v;\nfunction f() { let x = 1; }\n",
        {{"A", false, true, V::Public, K::String},
         {"count", true, false, V::Public, K::Numeric},
         {"O", false, true, V::Internal, K::Collection},
         {"N", false, true, V::Internal, K::Numeric},
         {"T", false, true, V::Internal, K::String},
         {"v", true, false, V::Internal, K::Other}});
}

TEST(Statics, CAndDefines) {
  // All of the header sits inside its include guard. The guard's own define has no value and gives
  // no row; VERSION has one and does.
  check("a.h",
        "#ifndef CONFIG_H\n#define CONFIG_H\n#define VERSION \"1.0\"\nstatic const int LIMIT = 10;\nint counter;\n"
        "static int (*fp)(void);\nstatic const char *greeting = \"hi\";\nint f(void);\nconst int a = 1, b;\n#endif\n",
        {{"VERSION", false, true, V::Public, K::String}});
  check("a.c",
        "static const int LIMIT = 10;\nint counter;\nstatic int (*fp)(void);\nstatic const char *greeting = \"hi\";\n"
        "int f(void);\nconst int a = 1, b;\nstatic int arr[3];\n",
        {{"LIMIT", false, false, V::Internal, K::Other},
         {"*greeting", false, false, V::Internal, K::String},
         {"a", false, true, V::Internal, K::Other},
         {"b", false, true, V::Internal, K::Other}});
}

// Static members of a class count, but the instance property x of the struct does not. The keyword
// sets the flags: let gives const, var gives mutable.
TEST(Statics, Swift) {
  check("a.swift",
        "let apiKeyName = \"k\"\nclass C {\n  static var shared = Foo()\n  private static let LIMIT = 5\n}\n"
        "struct S { var x = 0 }\n",
        {{"apiKeyName", false, true, V::Internal, K::String},
         {"shared", true, false, V::Internal, K::Other},
         {"LIMIT", false, true, V::Private, K::Numeric}});
}

TEST(Statics, BadgesAndUnknownExtensions) {
  EXPECT_EQ(behavior_badges_from_statics(sx::extract_statics("a.rs", "const A: u8 = 1;\n")),
            (std::vector<std::string>{"owns-const-state"}));
  // One mutable static is enough for owns-state, and the const badge is then not given beside it.
  EXPECT_EQ(behavior_badges_from_statics(sx::extract_statics("a.rs", "const A: u8 = 1;\nstatic mut B: u8 = 1;\n")),
            (std::vector<std::string>{"owns-state"}));
  // A plain static has neither flag set, so it earns no badge.
  EXPECT_TRUE(behavior_badges_from_statics(sx::extract_statics("a.rs", "static A: u8 = 1;\n")).empty());
  // Extensions match by exact case, and an unknown one yields an empty list, not an error.
  EXPECT_TRUE(sx::extract_statics("a.RS", "const A: u8 = 1;").empty());
  EXPECT_TRUE(sx::extract_statics("a.pyi", "A = 1").empty());
}

}  // namespace
