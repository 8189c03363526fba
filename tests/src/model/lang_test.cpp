/*
 * Checks how a path is classified from its text alone: its extension, whether it counts as source,
 * and whether it counts as a test. The functions take strings and the tests create no files, so
 * the tables are the whole specification.
 */
#include "src/model/lang.hpp"

#include <gtest/gtest.h>

namespace lang = olvet::model::lang;

// The extension is what follows the last dot of the last component, in lower case. A leading dot
// alone gives none, as in .gitignore, while "notes." has an empty extension, which is not the same
// as std::nullopt.
TEST(Lang, Extensions) {
  struct Case {
    const char* path;
    std::optional<std::string> ext;
    bool source;
  } cases[] = {
      {"src/Main.RS", "rs", true},
      {"README", std::nullopt, false},
      {"Makefile", std::nullopt, false},
      {".gitignore", std::nullopt, false},
      {".eslintrc.js", "js", true},
      {"notes.", "", false},
      {"a.b/c", std::nullopt, false},
      {"lib/x.C++", "c++", true},
      {"x.tar.gz", "gz", false},
      {"src/widget_test.h", "h", true},
      {"App.swift", "swift", true},
      {"dir\\file.py", "py", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lang::extension(c.path), c.ext) << c.path;
    EXPECT_EQ(lang::is_source_file(c.path), c.source) << c.path;
  }
}

TEST(Lang, SourceExtensionsAreAllKnown) {
  for (const char* ext : {"c", "h", "cc", "hh", "cpp", "cxx", "c++", "hpp", "hxx", "h++", "rs", "go", "py", "pyi",
                          "js", "jsx", "mjs", "cjs", "ts", "tsx", "mts", "cts", "swift"}) {
    EXPECT_TRUE(lang::is_source_file(std::string("a.") + ext)) << ext;
  }
  for (const char* ext : {"rb", "java", "md", "toml", "json", "sh", "hs"}) {
    EXPECT_FALSE(lang::is_source_file(std::string("a.") + ext)) << ext;
  }
}

// Directory names must match whole and in any case, so src/Test counts and src/testdata does not.
// A backslash does not split components here. Stem rules depend on the language: parser_test
// counts for .go and .rs but not .ts, and widget_test for .cc but not .h. Contest.swift counts
// because its stem ends in "test", while contest.py does not.
TEST(Lang, Tests) {
  struct Case {
    const char* path;
    bool test;
  } cases[] = {
      // components
      {"tests/fixtures.rs", true},
      {"spec/models/user_spec.rb", true},
      {"web/__tests__/app.js", true},
      {"src/Test/x.rs", true},
      {"src/testdata/x.rs", false},
      {"tests\\unit.rs", false},
      // stems
      {"test.py", true},
      {"Tests.swift", true},
      {"src/tests.rs", true},
      // "_tests" anywhere
      {"pkg/integration_tests/main.rs", true},
      {"my_testsuite.rs", true},
      // Rust and Go
      {"src/parser_test.go", true},
      {"src/parser_test.rs", true},
      {"src/parser_test.ts", false},
      // Python
      {"src/testing.py", false},
      {"src/contest.py", false},
      {"src/test_utils.py", true},
      {"src/utils_test.py", true},
      {"src/test_utils.pyi", false},
      // C and C++
      {"src/widget_test.cc", true},
      {"src/widget_tests.CPP", true},
      {"src/widget_test.h", false},
      {"src/widget_test.hpp", false},
      // Swift
      {"Sources/App/FooTests.swift", true},
      {"FooTest.swift", true},
      {"Contest.swift", true},
      {"Foo.swift", false},
      // scripts
      {"lib/foo.test.ts", true},
      {"lib/foo.spec.mjs", true},
      {"lib/foo.Spec.TSX", true},
      {"lib/foo.ts", false},
      {"lib/test-utils.ts", false},
      {"lib/foo.test.md", false},
  };
  for (const auto& c : cases) EXPECT_EQ(lang::is_test_file(c.path), c.test) << c.path;
}
