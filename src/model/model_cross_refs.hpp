#pragma once
// Cross-project refs: a linked project's key, a colon and an issue identifier (web:ISS-07).

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/src/result.hpp"

namespace olvet::model::model_cross_refs {

// (project key, issue identifier) split at the first colon, exactly as written; nothing when
// there is no colon or the key part is empty.
std::optional<std::pair<std::string, std::string>> parse_cross_project_ref(std::string_view text);

// As above, but the key (trimmed) must be ASCII letters, digits, hyphens and underscores and the
// identifier a valid issue identifier; the parts come back untrimmed.
base::Result<std::pair<std::string, std::string>> validate_cross_project_ref(std::string_view text);

}  // namespace olvet::model::model_cross_refs
