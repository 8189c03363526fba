/*
 * Tells source files by their extension, and tests by their directories and name. The source check
 * looks one lower-cased extension up in a table. The test check lower-cases the whole path first,
 * then tries directory names, general name patterns and per-language suffixes in turn, and the
 * first hit decides. The tables must stay in lower case, because they are compared byte for byte
 * after that folding.
 */
#include "src/model/lang.hpp"

#include <algorithm>
#include <array>

#include "base/src/unicode.hpp"

namespace olvet::model::lang {

namespace {

constexpr std::array<std::string_view, 23> kSourceExtensions{
    "c",  "h",  "cc",  "hh",  "cpp", "cxx", "c++", "hpp", "hxx", "h++", "rs",    "go",
    "py", "pyi", "js", "jsx", "mjs", "cjs", "ts",  "tsx", "mts", "cts", "swift",
};
constexpr std::array<std::string_view, 5> kCppTestExtensions{"c", "cc", "cpp", "cxx", "c++"};
constexpr std::array<std::string_view, 8> kScriptExtensions{"js", "jsx", "mjs", "cjs", "ts", "tsx", "mts", "cts"};
constexpr std::array<std::string_view, 4> kTestComponents{"test", "tests", "spec", "__tests__"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string_view name_of(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Cuts at the first dot, while `extension` cuts at the last: "foo.test.ts" has the stem "foo" and
// the extension "ts".
std::string_view stem_of(std::string_view name) { return name.substr(0, name.find('.')); }

}  // namespace

std::optional<std::string> extension(std::string_view path) {
  std::string_view name = name_of(path);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return base::unicode::ascii_lower(name.substr(dot + 1));
}

bool is_source_file(std::string_view path) {
  auto ext = extension(path);
  return ext && one_of(kSourceExtensions, *ext);
}

bool is_test_file(std::string_view original) {
  const std::string lowered = base::unicode::ascii_lower(original);
  const std::string_view path = lowered;
  const std::string_view name = name_of(path);
  const std::string_view stem = stem_of(name);
  const std::optional<std::string> ext = extension(name);

  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Whole components are compared, the file name among them: "src/tests/a.c" matches at "tests",
    // "src/latest/a.c" does not.
    if (one_of(kTestComponents, path.substr(start, end - start))) return true;
    start = end + 1;
  }
  if (stem == "test" || stem == "tests") return true;
  if (path.find("_tests") != std::string_view::npos) return true;
  if (name.ends_with("_test.rs") || name.ends_with("_test.go")) return true;
  if (name.ends_with(".py") && (stem.starts_with("test_") || stem.ends_with("_test"))) return true;
  if ((stem.ends_with("_test") || stem.ends_with("_tests")) && ext && one_of(kCppTestExtensions, *ext)) return true;
  // The path is already lower-cased, so "FooTests.swift" arrives with the stem "footests"; no
  // separator is asked for before the suffix.
  if (name.ends_with(".swift") && (stem.ends_with("test") || stem.ends_with("tests"))) return true;
  if (ext && one_of(kScriptExtensions, *ext)) {
    // Only the last extension comes off here, since the stem of "foo.test.ts" has already lost its
    // ".test".
    const std::string_view base_name = name.substr(0, name.rfind('.'));
    if (base_name.ends_with(".test") || base_name.ends_with(".spec")) return true;
  }
  return false;
}

}  // namespace olvet::model::lang
