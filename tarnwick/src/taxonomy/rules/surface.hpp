#pragma once
// The outside surfaces a file touches: templates, outbound HTTP, databases, HTTP handling.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/harvester.hpp"
#include "tarnwick/src/taxonomy/badges.hpp"

namespace tarnwick::taxonomy::rules::surface {

// True when some import path is one of the names, or one of them followed by "/".
bool imports_contain_any(const std::vector<std::string>& imports, std::initializer_list<std::string_view> names);

// The functions' surface badges with those the imports, annotations and text show,
// ascending.
std::vector<std::string> detect_surface_badges(const harvester::SemanticFingerprint& fingerprint,
                                               std::string_view text,
                                               const std::vector<FunctionSemanticBadges>& functions);

}  // namespace tarnwick::taxonomy::rules::surface
