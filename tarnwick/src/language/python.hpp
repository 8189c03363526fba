#pragma once
// Visibility of top-level Python definitions, from the module's __all__ list or,
// without one, a leading underscore.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tarnwick/src/language.hpp"

namespace tarnwick::language::python {

VisibilityMap extract_symbol_visibilities(std::string_view text);

// The names listed in the first `__all__ = [...]` (or `(...)`), possibly none at
// all; no value when the module has no list that can be read.
std::optional<std::set<std::string>> extract_dunder_all(std::string_view text);

}  // namespace tarnwick::language::python
