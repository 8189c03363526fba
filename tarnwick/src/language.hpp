#pragma once
// The per-language visibility scanners (one namespace each below this one) and the
// one entry that picks the scanner by the file's language.

#include <string_view>

#include "tarnwick/src/visibility.hpp"

namespace tarnwick::language {

using visibility::build_map;
using visibility::insert;
using visibility::Visibility;
using visibility::VisibilityMap;
using visibility::VisibilityPairs;

// The visibility map of a source file from the scanner of its path's language
// (semantic_language::classify_path); a file without one gives an empty map. Never fails.
VisibilityMap resolve_symbol_visibilities(std::string_view path, std::string_view text);

}  // namespace tarnwick::language
