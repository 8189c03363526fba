// Arbitrary text through the map parser, then the validator without a root: parsing
// fails only with the missing-title error, and whatever parses validates without a crash;
// a title the parser found is never empty.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "morvex/src/parser.hpp"
#include "morvex/src/validator.hpp"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = morvex::parser::parse(text);
  if (const auto* failure = std::get_if<morvex::error::MorvexError>(&parsed)) {
    const auto* parse = std::get_if<morvex::error::Parse>(failure);
    if (parse == nullptr || parse->line != 1 || parse->message != morvex::parser::kMissingTitle) {
      finding("a parse failure other than the missing title");
    }
    return 0;
  }
  const auto& map = std::get<morvex::types::MorvexFile>(parsed);
  if (map.project_name.empty()) finding("an empty project name");
  const auto result = morvex::validator::validate(map, std::nullopt);
  for (const auto& issue : result.issues) {
    if (issue.severity != morvex::error::Severity::Warning) finding("an error without a root");
  }
  return 0;
}
