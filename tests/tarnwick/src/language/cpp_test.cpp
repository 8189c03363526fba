/*
 * Pins down which names the scan of C and C++ text finds and which visibility each one gets. The
 * path counts as much as the text: a plain declaration is Public in a header and Internal in a
 * source file, and static makes it Private in both. The scan works on text patterns, so several
 * expected maps hold names taken from comments or odd fragments. The last test compares the
 * function scanner with a plain regex search on random lines.
 */
#include "tarnwick/src/language/cpp.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/src/regex.hpp"
#include "base/src/unicode.hpp"

namespace vis = tarnwick::visibility;
namespace lang = tarnwick::language;
using vis::Visibility;
using vis::VisibilityMap;
using Names = std::set<std::string>;

// In a source file a function needs its opening brace on the same line: "int main(void) {" is
// recorded, but a prototype or a brace on the next line is not. A header accepts all three forms.
// Functions inside braces are left out, as with run in namespace app, and so are lines containing
// "::" and names starting with "On", which covers "Online" too.
TEST(CppVisibility, HeaderAndSourceFiles) {
  struct Case {
    const char* path;
    const char* text;
    VisibilityMap expected;
  } cases[] = {
      {"api.h", "int add(int a, int b);\n", {{"add", Visibility::Public}}},
      {"api.h", "struct Point {\n  int x;\n};\n", {{"Point", Visibility::Public}}},
      {"api.h", "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n", {}},
      {"main.c", "int main(void) {\n  return 0;\n}\n", {{"main", Visibility::Internal}}},
      {"main.c", "int add(int a, int b);\n", {}},
      {"main.c", "static int scratch(void) {\n}\n", {{"scratch", Visibility::Private}}},
      {"main.c", "int later(void)\n{\n}\n", {}},
      {"api.hpp", "int later(void)\n{\n}\n", {{"later", Visibility::Public}}},
      {"w.cpp", "void Widget::paint() {\n}\nstd::string name() {\n}\n", {}},
      {"w.cpp", "void OnPaint() {\n}\nbool Online() {\n}\n", {}},
      {"app.cc", "namespace app {\nint run() {\n}\n}\n", {{"app", Visibility::Internal}}},
      {"api.hh", "// see parse(text)\n", {{"parse", Visibility::Public}}},
      {"api.h", "static const char *name_of(int);\n", {{"name_of", Visibility::Private}}},
      {"api.hxx", "extern \"C\" {\nint c_api(void);\n}\n", {}},
      {"t.hpp", "template <typename T> T identity(T v);\nenum class Mode { A };\nclass Fwd;\n",
       {{"identity", Visibility::Public}, {"Mode", Visibility::Public}, {"Fwd", Visibility::Public}}},
      {"k.cxx", "inline virtual foo(bar(x)) {\n", {{"bar", Visibility::Internal}}},
      {"k.cxx", "inline foo(x) {\n", {{"foo", Visibility::Internal}}},
      // A template argument list carries the match past "=": the name is "e", not "c".
      {"k.hpp", "x template<a=b c(> d e(\n", {{"e", Visibility::Public}}},
      {"k.hpp", "template<class T> foo(x)\n", {{"foo", Visibility::Public}}},
      {"k.hpp", "template<decltype(x)> y\n", {{"decltype", Visibility::Public}}},
      {"k.hpp", "inline inline 1(\n", {}},
      {"k.hpp", "virtual foo(bar(\n", {{"bar", Visibility::Public}}},
      // static followed by a tab: not skipped by the line test, but made private by the static scan.
      {"s.c", "static\tint tabbed(void) {\n}\n", {{"tabbed", Visibility::Private}}},
      // A brace in a comment throws the count off; the keyword stays in the map.
      {"x.h", "/* } */\n} else if (ready) {\n", {{"if", Visibility::Public}}},
      {"x.c", "int crlf(void) {\r\n}\r\n", {{"crlf", Visibility::Internal}}},
      // No match reaches over a byte that is not UTF-8.
      {"k.hpp", "inline \xff" "inline\t(\n", {}},
      {"k.hpp", "inline x\xff" "inline y(\n", {{"y", Visibility::Public}}},
      {"none", "int main(void) {\n}\n", {{"main", Visibility::Internal}}},
      {"x.c", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lang::cpp::extract_symbol_visibilities(c.text, c.path), c.expected) << c.path << ": " << c.text;
  }
}

TEST(CppVisibility, ExportsDropKeywords) {
  EXPECT_EQ(lang::cpp::extract_exports("/* } */\n} else if (ready) {\nstruct S;\nint f(void);\n", "x.h"),
            (Names{"S", "f"}));
  // f is only a prototype, which a source file does not export; g has its brace on the line.
  EXPECT_EQ(lang::cpp::extract_exports("int f(void);\nint g(void) {\n}\n", "x.c"), (Names{"g"}));
  EXPECT_EQ(lang::cpp::collect_matches("  class Inner;\nenum   class E {};\nnamespace n {}\n"),
            (Names{"E", "Inner", "n"}));
}

TEST(CppVisibility, HeaderExtensions) {
  for (const char* path : {"a.h", "inc/a.hh", "a.hpp", "x/y.hxx"}) EXPECT_TRUE(lang::cpp::is_header(path)) << path;
  // The comparison is case-sensitive and looks at the last path component only. In ".h" the
  // leading dot starts the file name, so there is no extension.
  for (const char* path : {"a.c", "a.cc", "a.H", "a.hpp.bak", ".h", "h", "a.h/b"}) {
    EXPECT_FALSE(lang::cpp::is_header(path)) << path;
  }
}

// The scanner skips start positions that cannot match; its first match must be the
// pattern's own leftmost match on every line that reaches it.
TEST(CppVisibility, FunctionScanAgreesWithThePlainPattern) {
  base::regex::Options words;
  words.unicode_classes = true;
  // The captured name must start at a word boundary after at least one earlier matched character.
  // So "foo(" alone gives no match, while "int foo(" gives foo.
  const base::regex::Regex plain = base::regex::must_compile(
      R"((?:inline\s+|constexpr\s+|extern\s+|virtual\s+|friend\s+|template\s*<[^>]+>\s*)*(?:[A-Za-z_]\w*|[A-Za-z_]\w*::[A-Za-z_]\w*|auto|const|unsigned|signed|short|long|void|bool|char|float|double)[^\n;{}=]*?\b([A-Za-z_]\w*)\s*\()",
      words);
  // Pieces that can start, extend or break a match, among them non-ASCII letters, a no-break space
  // and bytes that are not valid UTF-8 on their own.
  const char* tokens[] = {"inline ", "virtual ", "constexpr ", "extern ", "friend ", "template", "template<",
                          "template <", "<", ">", "> ", "int", "foo", "bar", "x1", "1", " ", "(", ")", ";", "{",
                          "}", "=", ",", "*", "const ", "long", "é", "_", "OnX", "::", "\t", "decltype(",
                          "template <int N = 1> ", "foo(", "f (", "\u00A0", "\xff", "\xc3"};
  // The fixed seed makes each run test the same lines, so a reported failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 300000; ++round) {
    std::string line;
    const int length = 1 + static_cast<int>(rng() % 10);
    for (int i = 0; i < length; ++i) line += tokens[rng() % std::size(tokens)];
    line = std::string(base::unicode::trim_view(line));
    // The agreement is required only for trimmed lines that are neither static nor preprocessor
    // lines, so the others are skipped here.
    if (line.starts_with("static ") || line.starts_with('#')) continue;
    Names expected;
    // Only the first match counts. If its name is rejected, a later candidate on the line is not
    // tried.
    auto m = base::regex::search(plain, line);
    if (m && m->has(1) && line.find("::") == std::string::npos) {
      std::string name(m->text(line, 1));
      if (!name.starts_with("On") && !name.starts_with("Dump")) expected.insert(name);
    }
    // Stops at the first line that differs, so one scanner error does not print thousands of
    // failures.
    ASSERT_EQ(lang::cpp::collect_function_exports(line, true), expected) << line;
  }
}
