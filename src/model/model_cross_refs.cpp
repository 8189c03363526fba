/*
 * Splits a text such as web:ISS-07 into project key and issue identifier and, for callers that
 * need it, checks the key's characters here and the identifier through model_ids.
 */
#include "src/model/model_cross_refs.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/src/unicode.hpp"
#include "src/model/model_ids.hpp"

namespace olvet::model::model_cross_refs {

namespace {

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::optional<std::pair<std::string, std::string>> parse_cross_project_ref(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  // Later colons stay in the second part: "web:a:b" gives "web" and "a:b", while "web:" gives an
  // empty identifier, which only the validating function rejects.
  return std::pair<std::string, std::string>{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

base::Result<std::pair<std::string, std::string>> validate_cross_project_ref(std::string_view text) {
  auto parts = parse_cross_project_ref(text);
  if (!parts) return base::error(fmt::format("Invalid cross-project ref '{}'", text));
  // Trimming serves the test alone: " web:ISS-07" passes and keeps its space in the result, while
  // a key of spaces fails as empty.
  auto key = base::unicode::trim_view(parts->first);
  if (key.empty() || !std::all_of(key.begin(), key.end(), is_key_char)) {
    return base::error(fmt::format("Invalid cross-project ref '{}': project key '{}' is malformed", text, parts->first));
  }
  if (!model_ids::is_valid_issue_id(parts->second)) {
    return base::error(fmt::format("Invalid cross-project ref '{}': issue id '{}' is malformed", text, parts->second));
  }
  return std::move(*parts);
}

}  // namespace olvet::model::model_cross_refs
