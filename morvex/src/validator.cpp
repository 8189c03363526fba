/*
 * Turns the map's layers into flat rows and runs two independent checks on each, so one entry can
 * yield a warning followed by an error.
 */
#include "morvex/src/validator.hpp"

#include <system_error>

#include "base/src/unicode.hpp"

namespace morvex::validator {

std::vector<FlatEntry> flatten(const types::MorvexFile& map) {
  std::vector<FlatEntry> out;
  for (const types::Layer& layer : map.layers) {
    for (const types::FileEntry& e : layer.entries) out.push_back(FlatEntry{e.path, e.description, layer.number});
  }
  return out;
}

ValidationResult validate(const types::MorvexFile& map, const std::optional<std::filesystem::path>& root) {
  ValidationResult result;
  auto issue = [&](error::Severity severity, std::string message, const FlatEntry& e) {
    result.issues.push_back(error::ValidationIssue{severity, std::move(message), e.path, std::nullopt, e.layer});
  };
  for (const FlatEntry& e : flatten(map)) {
    // Surrounding whitespace does not count: " ab " trims to 2 bytes and is flagged, "abc" passes.
    if (e.layer != 4 && base::unicode::trim_view(e.description).size() <= 2) {
      issue(error::Severity::Warning, "Add module doc comment", e);
    }
    // Without a root there is no disk check; directory entries are exempt from it.
    if (root && !e.path.empty() && !e.path.ends_with('/')) {
      std::error_code ec;
      // The error_code overload keeps a failed lookup from throwing and ending the run.
      if (!std::filesystem::exists(*root / e.path, ec)) issue(error::Severity::Error, "File not found: " + e.path, e);
    }
  }
  return result;
}

}  // namespace morvex::validator
