/*
 * Checks how a path alone decides what sort of file it names; the paths are plain strings and no
 * files are written for them. One table runs each path through both the category and the context
 * kind, because neither can be derived from the other in every case. A second table covers the
 * check for dependency artifacts, which follows the categories except for some configuration file
 * names. The last test pins the helpers for directories and path spelling.
 */
#include "morvex/src/file_classify.hpp"

#include <gtest/gtest.h>

namespace fc = morvex::file_classify;
using C = fc::FileCategory;
using K = tarnwick::file_context::FileContextKind;

// Many rows match more than one rule and so fix which rule wins. A CMakeLists.txt stays
// ConfigOrScript even under test/fuzzing, while tests/tsconfig.json goes with its directory and is
// Test. In bench/demo/x.rs the demo directory outweighs bench, giving Example.
TEST(Classify, CategoriesAndKinds) {
  struct Case {
    // Case and backslashes make no difference: Src\Tests\A.cs is recognised by its Tests
    // directory. An empty path is allowed and falls through to Source.
    const char* path;
    // Source is what remains when no rule matches, as for .env. Position can decide:
    // assets/src/x.png is an Asset, but src/assets/x.png is Source because src comes first. A
    // googletest directory is Vendor below external or deps, yet Source at the top or below src.
    C category;
    // The kind is finer in some places and coarser in others. Test splits into Test and Fixture,
    // and BenchmarkOrExample into Example and Benchmark, while documentation, lock files and
    // assets share the kind Generated with real generated code.
    K kind;
  } cases[] = {
      {"build/gen.rs", C::Generated, K::Generated},
      {"Build/x/gen.rs", C::Generated, K::Generated},
      // A package named build below the top is source.
      {"src/Build/gen.rs", C::Source, K::Production},
      {"pkg/operations/build/step.py", C::Source, K::Production},
      {"web/.next/server.js", C::Generated, K::Generated},
      {"api/user.pb.go", C::Generated, K::Generated},
      {"pkg/zz_generated.deepcopy.go", C::Generated, K::Generated},
      {"MORVEX.md", C::Generated, K::Generated},
      {"docs/MorVex.MD", C::Generated, K::Generated},
      {"crates/app/src/main.rs", C::Source, K::Production},
      {"crates/app/tests/api.rs", C::Test, K::Test},
      {"crates/app/src/tests.rs", C::Test, K::Test},
      {"README", C::Documentation, K::Generated},
      {"docs/guide.md", C::Documentation, K::Generated},
      {"notes.txt", C::Documentation, K::Generated},
      {"LICENSE.md", C::Documentation, K::Generated},
      {"requirements.txt", C::Documentation, K::Generated},
      {"Cargo.lock", C::LockFile, K::Generated},
      {"web/package-lock.json", C::LockFile, K::Generated},
      {"Cargo.toml", C::ConfigOrScript, K::Script},
      {"third_party/lib/x.c", C::Vendor, K::Vendor},
      {"vendor", C::Vendor, K::Vendor},
      {"external/googletest/src/gtest.cc", C::Vendor, K::Vendor},
      {"deps/googletest/include/gtest.h", C::Vendor, K::Vendor},
      {"src/googletest/x.cc", C::Source, K::Production},
      {"googletest/x.cc", C::Source, K::Production},
      {"lib/catch2/catch.hpp", C::Source, K::Production},
      {"deps/lib/catch2/catch.hpp", C::Vendor, K::Vendor},
      // A private package is the project's own code; vendoring tools' folders are not.
      {"src/_pytest/fixtures.py", C::Source, K::Production},
      {"pkg/_internal/core.py", C::Source, K::Production},
      {"pkg/_impl/core.rs", C::Source, K::Production},
      {"pkg/_core/x.py", C::Source, K::Production},
      {"pkg/__pycache__/x.py", C::Source, K::Production},
      {"src/pip/_vendor/rich/text.py", C::Vendor, K::Vendor},
      {"pkg/_Vendored/six.py", C::Vendor, K::Vendor},  // lower-cased first
      {"pkg/vendored/x.go", C::Vendor, K::Vendor},
      {"tool/_bundled/lib.js", C::Vendor, K::Vendor},
      {"web/bower_components/jquery/jquery.js", C::Vendor, K::Vendor},
      {"src/foo_test.go", C::Test, K::Test},
      {"src/foo.test.ts", C::Test, K::Test},
      {"lib/thing.spec.js", C::Test, K::Test},
      {"test_utils.py", C::Test, K::Test},
      {"Sources/AppTests/LoginTests.swift", C::Test, K::Test},
      {"Sources/App/Contest.swift", C::Test, K::Test},  // the stem ends with "test"
      {"tests/fixtures/data.json", C::Test, K::Fixture},
      {"tests/api.rs", C::Test, K::Test},
      {"testing/python/collect.py", C::Test, K::Test},  // pytest's own tests
      {"doc/en/conftest.py", C::Test, K::Test},
      {"src/test.cc", C::Test, K::Test},
      {"crates/searcher/src/testutil.rs", C::Test, K::Test},
      {"src/flask/testing.py", C::Source, K::Production},  // a public test client
      {"src/attest.rs", C::Source, K::Production},
      // A C or C++ test framework's name is someone else's only in C or C++.
      {"example_scripts/doctest/main_py/__main__.py", C::Source, K::Production},
      {"tests/doctest/main_py/x.py", C::Test, K::Test},
      {"CMakeLists.txt", C::ConfigOrScript, K::Script},
      {"test/fuzzing/CMakeLists.txt", C::ConfigOrScript, K::Script},
      {"fuzz/parse.rs", C::Test, K::Fixture},
      {"src/fixture_users.rs", C::Test, K::Fixture},
      {"src/__tests__/a.tsx", C::Test, K::Test},
      {"examples/basic.rs", C::BenchmarkOrExample, K::Example},
      {"benches/speed.rs", C::BenchmarkOrExample, K::Benchmark},
      // ninja's programs that time or fuzz the library are no part of it.
      {"src/build_log_perftest.cc", C::BenchmarkOrExample, K::Benchmark},
      {"src/hash_collision_bench.cc", C::BenchmarkOrExample, K::Benchmark},
      {"go/bench_parse.go", C::BenchmarkOrExample, K::Benchmark},
      {"misc/manifest_fuzzer.cc", C::Test, K::Test},
      {"src/workbench.cc", C::Source, K::Production},
      {"src/benchmark_runner.rs", C::Source, K::Production},
      {"bench/demo/x.rs", C::BenchmarkOrExample, K::Example},
      {"assets/logo.svg", C::Asset, K::Generated},
      {"assets/src/x.png", C::Asset, K::Generated},
      {"src/assets/x.png", C::Source, K::Production},
      {"scripts/release.py", C::ConfigOrScript, K::Script},
      {"deploy.sh", C::ConfigOrScript, K::Script},
      {"build.rs", C::ConfigOrScript, K::Script},
      {"config/app.yaml", C::ConfigOrScript, K::Script},
      {".gitignore", C::ConfigOrScript, K::Script},
      {"web/tsconfig.build.json", C::ConfigOrScript, K::Script},
      {"tests/tsconfig.json", C::Test, K::Test},
      {"Src\\Tests\\A.cs", C::Test, K::Test},
      {".env", C::Source, K::Production},
      {"", C::Source, K::Production},
  };
  // Both expectations run for every row even after a failure, and the path is printed because it
  // is the only label a row has.
  for (const auto& c : cases) {
    EXPECT_EQ(fc::classify(c.path), c.category) << c.path;
    EXPECT_EQ(fc::context_kind(c.path), c.kind) << c.path;
  }
}

// The answer cannot come from the category alone. The table above puts tests/tsconfig.json in
// Test, and tests/api.rs is false here, yet the tsconfig file is true. Names such as
// tsconfig.base.json and jsconfig.json get the same treatment in any of the directories tried, but
// the .jsonc ending does not.
TEST(Classify, NonSemanticDependencyArtifacts) {
  struct Case {
    const char* path;
    bool expected;
  } cases[] = {
      {"README.md", true},          {"Cargo.toml", true},         {"examples/a.rs", true},
      {"assets/a.png", true},       {"target/debug/x.rs", true},  {"Cargo.lock", true},
      {"src/main.rs", false},       {"tests/api.rs", false},      {"vendor/x.c", false},
      {"tests/tsconfig.json", true}, {"vendor/jsconfig.json", true}, {"tests/tsconfig.base.json", true},
      {"tests/tsconfig.jsonc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fc::is_non_semantic_dependency_artifact(c.path), c.expected) << c.path;
}

TEST(Classify, Predicates) {
  // Directory names match without regard to case, and the next line shows that a leading
  // underscore is ignored as well.
  EXPECT_TRUE(fc::is_in_bench_or_example_dir("Benchmarks/x.rs"));
  EXPECT_TRUE(fc::is_in_bench_or_example_dir("a/_examples/x.go"));
  EXPECT_FALSE(fc::is_in_bench_or_example_dir("examples"));  // a file name, not a directory
  // Only directories count, so a file called bench.rs directly under src is not enough.
  EXPECT_FALSE(fc::is_in_bench_or_example_dir("src/bench.rs"));
  // Lower-casing reaches beyond ASCII and backslashes become slashes. The ß stays as it is and is
  // not expanded to ss, so this is lower-casing and not full case folding.
  EXPECT_EQ(fc::normal_form("Ä\\B/Straße"), "ä/b/straße");
  // A src directory after assets does no harm, whereas in the next line lib stands before assets
  // and turns the answer to false.
  EXPECT_TRUE(fc::is_asset_dir("x/assets/y/src/z"));
  EXPECT_FALSE(fc::is_asset_dir("x/lib/assets/z"));
  // The last part of a path is taken as the file name, so a lone assets has no directory to match.
  EXPECT_FALSE(fc::is_asset_dir("assets"));
  // The first argument holds the directories already split apart. With none, as for a file at the
  // top of the repository, no marker can match.
  EXPECT_TRUE(fc::has_dir_marker({"a", "tests"}, {"tests"}));
  EXPECT_FALSE(fc::has_dir_marker({}, {"tests"}));
  EXPECT_TRUE(fc::is_non_semantic(C::Asset));
  // Vendored code is still code, which agrees with vendor/x.c being false in the artifact table.
  EXPECT_FALSE(fc::is_non_semantic(C::Vendor));
}
