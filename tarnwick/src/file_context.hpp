#pragma once
// What kind of file a path holds (production code, tests, fixtures ...), and the
// line ranges of test code inside a Rust file.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/json.hpp"
#include "base/src/result.hpp"

struct TSNode;

namespace tarnwick::file_context {

enum class FileContextKind : std::uint8_t {
  Production,
  Test,
  Fixture,
  Generated,
  Vendor,
  Example,
  Benchmark,
  Script,
};

// All kinds in declared order.
inline constexpr FileContextKind kAllFileContextKinds[] = {
    FileContextKind::Production, FileContextKind::Test,    FileContextKind::Fixture,   FileContextKind::Generated,
    FileContextKind::Vendor,     FileContextKind::Example, FileContextKind::Benchmark, FileContextKind::Script,
};

// The lower-case name stored in the index ("production", "test", ...).
std::string_view stored_name(FileContextKind kind);
// The variant name used in debug output ("Production", "Test", ...).
std::string_view debug_name(FileContextKind kind);
// The kind whose stored name is exactly `name` (case-sensitive).
std::optional<FileContextKind> from_stored_name(std::string_view name);

// JSON form: the stored name as a string.
base::json::Json to_json(FileContextKind kind);
// Reads the JSON form; a string that is not a stored name and a value that is not
// a string are errors that say what was expected.
base::Result<FileContextKind> from_json(const base::json::Json& value);

// A region of test code in a Rust file: 1-based first and last line, inclusive.
using RustTestSpan = std::pair<std::uint64_t, std::uint64_t>;

// Appends the test regions found below `node`: items marked #[test] or #[cfg(...test...)],
// from the first comment or attribute directly above them to their last line.
void collect_rust_test_spans(const TSNode& node, std::string_view source, std::vector<RustTestSpan>& spans);

// True when `node` or any node below it is the identifier "test".
bool rust_subtree_has_test_ident(const TSNode& node, std::string_view source);

}  // namespace tarnwick::file_context

namespace base::enum_words {

// The stored names, and the debug names as labels.
template <>
struct EnumWords<tarnwick::file_context::FileContextKind> {
  static constexpr std::string_view name = "FileContextKind";
  static constexpr std::array<std::string_view, 8> words = {"production", "test",    "fixture",   "generated",
                                                            "vendor",     "example", "benchmark", "script"};
  static constexpr std::array<std::string_view, 8> labels = {"Production", "Test",    "Fixture",   "Generated",
                                                             "Vendor",     "Example", "Benchmark", "Script"};
};

}  // namespace base::enum_words
