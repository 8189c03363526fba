// C and C++ export macros and what a header declares: the macros are blanked before the
// parse, so classes keep their names and extents, and the methods a header declares with
// a comment right above them are documented declarations.

#include "tarnwick/src/cpp_attribute_macros.hpp"

#include <string>

#include <gtest/gtest.h>

#include "tarnwick/src/facts.hpp"
#include "tests/tarnwick/src/fmt_os_cut.hpp"

namespace macros = tarnwick::cpp_attribute_macros;

namespace {

// The text with the named pieces turned into spaces, as the blanking should give it.
std::string blanked(std::string text, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    const std::size_t at = text.find(piece);
    EXPECT_NE(at, std::string::npos) << piece;
    if (at != std::string::npos) text.replace(at, piece.size(), std::string(piece.size(), ' '));
  }
  return text;
}


}  // namespace

TEST(CppAttributeMacros, BlanksExportMacrosOnlyWhereTheyStand) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"class FMT_API file {};", blanked("class FMT_API file {};", {"FMT_API"})},
      {"class LIBNAME_EXPORT Handler : public Base {};", blanked("class LIBNAME_EXPORT Handler : public Base {};",
                                                               {"LIBNAME_EXPORT"})},
      {"class FMT_SO_VISIBILITY(\"default\") format_error {};",
       blanked("class FMT_SO_VISIBILITY(\"default\") format_error {};", {"FMT_SO_VISIBILITY(\"default\")"})},
      {"struct A_API B_API Name final {};", blanked("struct A_API B_API Name final {};", {"A_API", "B_API"})},
      {"FMT_API void close();", blanked("FMT_API void close();", {"FMT_API"})},
      {"LIBNAME_EXPORT Handler* Open(const char* n);", blanked("LIBNAME_EXPORT Handler* Open(const char* n);",
                                                               {"LIBNAME_EXPORT"})},
      {"FMT_EXPORT template <typename T> class X {};", blanked("FMT_EXPORT template <typename T> class X {};",
                                                               {"FMT_EXPORT"})},
      {"template <typename T>\nFMT_CONSTEXPR auto f() -> int;",
       blanked("template <typename T>\nFMT_CONSTEXPR auto f() -> int;", {"FMT_CONSTEXPR"})},
      // A constructor behind a macro, with its initializer list or its body.
      {"  FMT_CONSTEXPR typed_node(const Arg& arg) : value(arg) {}",
       blanked("  FMT_CONSTEXPR typed_node(const Arg& arg) : value(arg) {}", {"FMT_CONSTEXPR"})},
      {"FMT_INLINE buffer(size_t n) noexcept {}", blanked("FMT_INLINE buffer(size_t n) noexcept {}", {"FMT_INLINE"})},
      {"FMT_BEGIN_NAMESPACE\nclass A {};\nFMT_END_NAMESPACE\n",
       blanked("FMT_BEGIN_NAMESPACE\nclass A {};\nFMT_END_NAMESPACE\n", {"FMT_BEGIN_NAMESPACE", "FMT_END_NAMESPACE"})},
      // Left as written: the class's own all-caps name, a struct tag of a C variable, a
      // type before one name, a lone or last enumerator, a macro call, a line of an
      // expression, comments, literals and preprocessor lines.
      {"class FOO {};", "class FOO {};"},
      {"class FOO : public Bar {};", "class FOO : public Bar {};"},
      {"struct STAT_INFO info;", "struct STAT_INFO info;"},
      {"enum class LOG_LEVEL { A };", "enum class LOG_LEVEL { A };"},
      {"SIZE_T Compute(int x);", "SIZE_T Compute(int x);"},
      {"CHECK_OK run(x);", "CHECK_OK run(x);"},
      {"UINT_PTR handle;", "UINT_PTR handle;"},
      {"DWORD const flags = 1;", "DWORD const flags = 1;"},
      {"enum E {\n  ONLY_ONE\n};", "enum E {\n  ONLY_ONE\n};"},
      {"enum E {\n  FIRST_A,\n  LAST_ONE\n};", "enum E {\n  FIRST_A,\n  LAST_ONE\n};"},
      {"void f() {\n  EXPECT_EQ(a, b);\n}", "void f() {\n  EXPECT_EQ(a, b);\n}"},
      {"int x =\n    DEFAULT_SIZE\n    + 1;", "int x =\n    DEFAULT_SIZE\n    + 1;"},
      {"// class FMT_API file {};\n", "// class FMT_API file {};\n"},
      {"const char* s = \"class FMT_API file {\";", "const char* s = \"class FMT_API file {\";"},
      {"#define FMT_API __attribute__((visibility(\"default\")))\n",
       "#define FMT_API __attribute__((visibility(\"default\")))\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string got = macros::blank_attribute_macros(c.text);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_EQ(got.size(), c.text.size()) << c.text;
  }
}

TEST(CppAttributeMacros, ExportedClassesKeepTheirNamesExtentsAndDocumentedDeclarations) {
  const auto facts = tarnwick::facts::Facts::extract("include/fmt/os.h", tarnwick_test::kFmtOs);
  std::vector<std::string> types;
  for (const auto& t : facts.types) {
    types.push_back(t.name + " " + std::to_string(t.span.start_line) + "-" + std::to_string(t.span.end_line));
  }
  EXPECT_EQ(types, (std::vector<std::string>{"basic_cstring_view 17-24", "file 27-44", "pipe 46-53",
                                             "format_error 55-58"}));
  // No macro is taken for a function swallowing what follows it.
  std::vector<std::string> functions;
  for (const auto& f : facts.functions) functions.push_back(f.name);
  EXPECT_EQ(functions, (std::vector<std::string>{"c_str"}));
  ASSERT_TRUE(facts.functions[0].return_type.has_value());
  EXPECT_EQ(facts.functions[0].return_type->text, "const Char*");

  // The declarations, with their owner, signature types and the comment right above
  // each; the deleted copy is none, and a comment with a blank line after it documents
  // nothing.
  struct Want {
    std::string name;
    std::string scope;
    std::string returns;
    std::string doc;
  };
  std::vector<Want> got;
  for (const auto& d : facts.declarations) {
    std::string doc;
    for (const auto& c : facts.doc_comments) {
      if (c.symbol_name == d.name && c.symbol_kind == tarnwick::doc_linker::DocSymbolKind::Function) doc = c.text;
    }
    got.push_back({d.name, d.scope.value_or(""), d.return_type ? d.return_type->text : "", doc});
    EXPECT_EQ(d.metadata.at("declaration"), "true") << d.name;
  }
  const std::vector<Want> want = {
      {"file", "file", "", "Opens a file and constructs a file object representing this file."},
      {"close", "file", "", "Closes the file."},
      {"read", "file", "size_t", "Attempts to read count bytes from the file into the specified buffer."},
      {"dup2", "file", "", ""},
      {"pipe", "pipe", "", "Creates a pipe setting up read_end and write_end file objects for reading\n"
                           "and writing respectively."},
      {"getpagesize", "", "long", ""},
  };
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].scope, want[i].scope) << want[i].name;
    EXPECT_EQ(got[i].returns, want[i].returns) << want[i].name;
    EXPECT_EQ(got[i].doc, want[i].doc) << want[i].name;
  }
  // The same lines in a source file declare nothing and document nothing by "//".
  const auto source = tarnwick::facts::Facts::extract("src/os.cc", tarnwick_test::kFmtOs);
  EXPECT_TRUE(source.declarations.empty());
  for (const auto& c : source.doc_comments) EXPECT_NE(c.text, "Closes the file.");
}

// A cut of fmt's args.h (MIT licence, below): what a namespace named for an
// implementation holds, and what a class keeps in its private section, is no public API,
// whatever a struct around it says; the public members of an exported class are.
TEST(CppAttributeMacros, ImplementationNamespacesAndPrivateSectionsAreNoPublicApi) {
  const std::string text =
      "// Formatting library for C++ - dynamic argument lists\n//\n"
      "// Copyright (c) 2012 - present, Victor Zverovich and {fmt} contributors\n// All rights reserved.\n//\n"
      "// For the license information refer to format.h.\n\n"
      "FMT_BEGIN_NAMESPACE\nnamespace detail {\n"
      "template <typename T> auto unwrap(const T& v) -> const T& { return v; }\n\n"
      "class dynamic_arg_list {\n  template <typename T> struct typed_node : node<> {\n    T value;\n\n"
      "    template <typename Arg>\n    FMT_CONSTEXPR typed_node(const Arg& arg) : value(arg) {}\n  };\n\n"
      " public:\n  template <typename T, typename Arg> auto push(const Arg& arg) -> const T& { return arg; }\n};\n"
      "}  // namespace detail\n\n"
      "FMT_EXPORT template <typename Context> class dynamic_format_arg_store {\n private:\n"
      "  template <typename T> struct need_copy {\n    static constexpr bool value = true;\n  };\n\n"
      "  template <typename T> void emplace_arg(const T& arg) {}\n\n public:\n"
      "  /// Returns the number of elements in the store.\n  auto size() const noexcept -> size_t { return 0; }\n"
      "};\nFMT_END_NAMESPACE\n";
  const auto facts = tarnwick::facts::Facts::extract("include/fmt/args.h", text);
  std::vector<std::string> functions;
  for (const auto& f : facts.functions) {
    functions.push_back(f.name + (f.visibility == tarnwick::visibility::Visibility::Public ? " public" : " hidden"));
  }
  EXPECT_EQ(functions, (std::vector<std::string>{"unwrap hidden", "typed_node hidden", "push hidden",
                                                 "emplace_arg hidden", "size public"}));
  std::vector<std::string> types;
  for (const auto& t : facts.types) {
    types.push_back(t.name + (t.visibility == tarnwick::visibility::Visibility::Public ? " public" : " hidden"));
  }
  EXPECT_EQ(types, (std::vector<std::string>{"dynamic_arg_list hidden", "typed_node hidden",
                                             "dynamic_format_arg_store public", "need_copy hidden"}));
}
