/*
 * Sorts paths into categories by their text alone, without touching the file system. A path is
 * first brought to a normal form, then split into views of its directories and file name, and then
 * run through an ordered chain of rules where the first match wins. The public predicates reuse
 * the same rules, and those taking a normal form expect lower case and forward slashes. The
 * coarser context kind is derived from the category, with a second look at the path where one
 * category covers two kinds.
 */
#include "morvex/src/file_classify.hpp"

#include <algorithm>

#include "base/src/unicode.hpp"

namespace morvex::file_classify {

namespace {

using Kind = tarnwick::file_context::FileContextKind;
using Names = std::initializer_list<std::string_view>;

// The pieces of a normal form: directory components and file name.
struct Parts {
  // All the views point into the string given to split, so that string must outlive the Parts.
  std::vector<std::string_view> dirs;
  std::string_view file_name;
  std::string_view extension;  // empty when there is none
  std::string_view stem;
};

Parts split(std::string_view normal) {
  Parts parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = normal.find('/', start);
    if (slash == std::string_view::npos) break;
    parts.dirs.push_back(normal.substr(start, slash - start));
    start = slash + 1;
  }
  parts.file_name = normal.substr(start);
  const std::size_t dot = parts.file_name.rfind('.');
  // A leading dot starts a hidden name, not an extension: ".gitignore" is all stem, while
  // "b.test.ts" has extension "ts" and stem "b.test".
  if (dot == std::string_view::npos || dot == 0) {
    parts.stem = parts.file_name;
  } else {
    parts.extension = parts.file_name.substr(dot + 1);
    parts.stem = parts.file_name.substr(0, dot);
  }
  return parts;
}

bool one_of(std::string_view text, Names names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// An initializer_list only refers to its array; at namespace scope that array lives as long as the
// program, so these lists can be passed around freely. Entries are compared with whole components
// and must be lower case to match a normal form.
const Names kGeneratedDirs = {"out",     "dist",      "_site",     ".next",      ".nuxt",
                              "target",  "htmlcov",   "coverage",  "generated", ".svelte-kit"};
// Copies of other projects' code kept inside a package, by the names their tools give
// them (pip's and setuptools' `_vendor`, `_vendored`, `_bundled`; Bower's folder). A
// private package of one's own (`_pytest`, `_internal`, `_impl`) is none of these.
const Names kVendoringDirs = {"_vendor", "_vendored", "vendored", "_bundled", "bower_components"};
const Names kVendorNames = {"vendor",     "extern",      "bundled",     "external",
                            "thirdparty", "third_party", "third-party", "node_modules"};
const Names kCodeRoots = {"src", "lib", "source", "include", "sources"};
const Names kExampleDirs = {"demo",     "demos",    "sample",    "samples",  "example",
                            "examples", "_example", "_examples", "tutorial", "tutorials"};
const Names kBenchDirs = {"bench", "benches", "benchmark", "benchmarks"};

bool is_c_or_cpp(std::string_view extension) {
  return one_of(extension, {"c", "cc", "cpp", "cxx", "h", "hh", "hpp", "hxx", "inl", "ipp"});
}

bool is_benchmark_name(std::string_view stem) {
  for (std::string_view end : {"_bench", "-bench", "_benchmark", "_benchmarks", "_perftest", "-perftest"}) {
    if (stem.ends_with(end)) return true;
  }
  return stem.starts_with("bench_");
}

bool has_test_framework_inside(std::string_view normal) {
  for (std::string_view name : {"googletest", "gtest", "gmock", "catch2", "doctest"}) {
    // The slashes on both sides demand a whole directory below another one. "deps/gtest/x.h"
    // matches, but "gtest/x.h" at the top does not, and "src/gtest/x.h" matches and is then
    // exempted as lying directly under a code root.
    const std::string inner = "/" + std::string(name) + "/";
    if (!contains(normal, inner)) continue;
    // A framework kept at the top or directly under a code root is the project's own layout.
    const bool under_code_root = std::any_of(kCodeRoots.begin(), kCodeRoots.end(), [&](std::string_view root) {
      return normal.starts_with(std::string(root) + inner);
    });
    if (!under_code_root) return true;
  }
  return false;
}

// The order of the rules is part of the result: moving one changes the category of paths that fit
// several. `p` must be the split of the same `normal`.
FileCategory classify_normal(std::string_view normal, const Parts& p) {
  const std::string_view name = p.file_name;
  if (has_dir_marker(p.dirs, kGeneratedDirs)) return FileCategory::Generated;
  // A package may be named `build`; only the top-level folder is a build's output.
  if (!p.dirs.empty() && p.dirs.front() == "build") return FileCategory::Generated;
  if (name.starts_with("zz_generated") || name == "morvex.md" || name.ends_with(".pb.go") ||
      name.ends_with(".pb.h") || name.ends_with(".pb.cc") || name.ends_with(".generated.ts")) {
    return FileCategory::Generated;
  }
  // Must come before the extension rule below, which would take this name for documentation
  // because of its "txt".
  if (name == "cmakelists.txt") return FileCategory::ConfigOrScript;
  if (one_of(p.extension, {"md", "txt", "rst", "adoc"})) return FileCategory::Documentation;
  if (one_of(name, {"readme", "notice", "changes", "license", "licence", "authors", "changelog", "contributing",
                    "contributors"})) {
    return FileCategory::Documentation;
  }
  // Stands before the configuration rule, which would otherwise claim "pnpm-lock.yaml" by its
  // extension.
  if (one_of(name, {"go.sum", "yarn.lock", "cargo.lock", "poetry.lock", "gemfile.lock", "composer.lock",
                    "pnpm-lock.yaml", "package-lock.json"})) {
    return FileCategory::LockFile;
  }
  // Vendor rules run before the test rules, so a dependency's own tests, such as
  // "vendor/x/foo_test.go", count as Vendor.
  if (has_dir_marker(p.dirs, kVendorNames) || one_of(name, kVendorNames)) return FileCategory::Vendor;
  // A copy of a C or C++ test framework; elsewhere the names are the project's own
  // (pytest's `doctest` examples).
  if (is_c_or_cpp(p.extension) && has_test_framework_inside(normal)) return FileCategory::Vendor;
  if (is_vendoring_dir(normal)) return FileCategory::Vendor;
  if (has_dir_marker(p.dirs, {"test", "tests", "__tests__", "testing"})) return FileCategory::Test;
  if (is_fixture(normal, name)) return FileCategory::Test;
  // The dot in these patterns ties them to the end of a name part: "foo_test.go" matches,
  // "foo_testing.go" does not.
  if (name.starts_with("test_") || contains(name, "_test.") || contains(name, "_tests.") || contains(name, ".test.") ||
      contains(name, ".spec.")) {
    return FileCategory::Test;
  }
  // pytest's per-folder plugins, and a test library named as one (ninja's src/test.cc,
  // ripgrep's testutil.rs).
  if (name == "conftest.py" || one_of(p.stem, {"test", "testutil", "testutils", "test-util", "test-utils"})) {
    return FileCategory::Test;
  }
  if (p.extension == "swift" && (p.stem.ends_with("test") || p.stem.ends_with("tests"))) return FileCategory::Test;
  if (name == "tests.rs") return FileCategory::Test;
  // A fuzzer is a test harness; a file named for a benchmark is one wherever it stands.
  if (p.stem.ends_with("_fuzzer") || p.stem.ends_with("_fuzz") || p.stem.starts_with("fuzz_")) return FileCategory::Test;
  if (is_benchmark_name(p.stem)) return FileCategory::BenchmarkOrExample;
  if (is_benchmark_or_example(normal)) return FileCategory::BenchmarkOrExample;
  // Asked before the configuration rule, so "assets/theme.yaml" is an Asset.
  if (is_asset_dir(normal)) return FileCategory::Asset;
  if (is_config_or_manifest(name, p.extension)) return FileCategory::ConfigOrScript;
  // The last rule before the default; a source file under "tools" or "scripts" therefore counts as
  // a script, whatever its language.
  if (is_script(normal, name, p.extension)) return FileCategory::ConfigOrScript;
  return FileCategory::Source;
}

}  // namespace

// Names the three categories that do carry meaning, so a category added to the enum is
// non-semantic until it is listed here.
bool is_non_semantic(FileCategory category) {
  return category != FileCategory::Vendor && category != FileCategory::Test && category != FileCategory::Source;
}

// Every list and literal in the rules is lower case and split cuts at "/" only, so Windows paths
// and mixed-case names match only after this step.
std::string normal_form(std::string_view path) {
  std::string out = base::unicode::to_lower(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool has_dir_marker(const std::vector<std::string_view>& dir_components, Names names) {
  return std::any_of(dir_components.begin(), dir_components.end(),
                     [&](std::string_view dir) { return one_of(dir, names); });
}

bool is_fixture(std::string_view normal, std::string_view file_name) {
  return has_dir_marker(split(normal).dirs, {"fuzz", "golden", "fixture", "fixtures", "testdata", "baselines",
                                             "snapshots"}) ||
         file_name.starts_with("fixture_") || contains(file_name, "_fixture.") || contains(file_name, "_fixtures.");
}

// The first deciding directory from the top wins: "assets/src/x" is an asset, "src/assets/x" is
// not, because a code root ends the search.
bool is_asset_dir(std::string_view normal) {
  for (std::string_view dir : split(normal).dirs) {
    if (one_of(dir, kCodeRoots)) return false;
    if (dir == "asset" || dir == "assets") return true;
  }
  return false;
}

bool is_config_or_manifest(std::string_view file_name, std::string_view extension) {
  return one_of(extension, {"yml", "ini", "cfg", "toml", "yaml", "conf"}) ||
         one_of(file_name, {"go.mod", "setup.py", "makefile", "setup.cfg", ".gitignore", "package.json",
                            "tsconfig.json", "jsconfig.json", ".editorconfig", "pyproject.toml"}) ||
         (file_name.starts_with("tsconfig.") && file_name.ends_with(".json"));
}

bool is_benchmark_or_example(std::string_view normal) {
  const Parts p = split(normal);
  return has_dir_marker(p.dirs, kBenchDirs) || has_dir_marker(p.dirs, kExampleDirs);
}

bool is_vendoring_dir(std::string_view normal) { return has_dir_marker(split(normal).dirs, kVendoringDirs); }

bool is_script(std::string_view normal, std::string_view file_name, std::string_view extension) {
  return has_dir_marker(split(normal).dirs, {"hack", "tools", "script", "scripts", "tooling"}) ||
         file_name == "build.rs" || one_of(extension, {"sh", "zsh", "ps1", "bat", "cmd", "bash", "fish"});
}

// `normal` is a named local because the Parts hold views into it; splitting a temporary string
// would leave them dangling.
FileCategory classify(std::string_view path) {
  const std::string normal = normal_form(path);
  return classify_normal(normal, split(normal));
}

Kind context_kind(std::string_view path) {
  const std::string normal = normal_form(path);
  const Parts p = split(normal);
  switch (classify_normal(normal, p)) {
    case FileCategory::Source: return Kind::Production;
    // The category merges fixtures with tests, so the fixture rule is asked again to tell them
    // apart; "tests/fixtures/a.json" becomes Fixture.
    case FileCategory::Test: return is_fixture(normal, p.file_name) ? Kind::Fixture : Kind::Test;
    case FileCategory::Vendor: return Kind::Vendor;
    case FileCategory::BenchmarkOrExample:
      // Only an example directory gives Example. A file that qualified by its name alone, such as
      // "src/sort_bench.cc", becomes Benchmark.
      return has_dir_marker(p.dirs, kExampleDirs) ? Kind::Example : Kind::Benchmark;
    case FileCategory::ConfigOrScript: return Kind::Script;
    case FileCategory::Documentation:
    case FileCategory::LockFile:
    case FileCategory::Generated:
    case FileCategory::Asset: return Kind::Generated;
  }
  // Reached only by a value outside the enumerators handled above.
  return Kind::Production;
}

bool is_in_bench_or_example_dir(std::string_view path) { return is_benchmark_or_example(normal_form(path)); }

bool is_non_semantic_dependency_artifact(std::string_view path) {
  if (is_non_semantic(classify(path))) return true;
  const std::string normal = normal_form(path);
  const std::string_view name = split(normal).file_name;
  // Catches these files where an earlier rule gave a semantic category: "tests/tsconfig.json" is
  // classified as Test, yet still counts as an artifact here.
  return name == "jsconfig.json" || (name.starts_with("tsconfig.") && name.ends_with(".json"));
}

}  // namespace morvex::file_classify
