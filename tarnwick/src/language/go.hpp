#pragma once
// Visibility of Go functions, methods and types declared at the line start, from
// the case of the name's first letter.

#include <string_view>

#include "tarnwick/src/language.hpp"

namespace tarnwick::language::go {

VisibilityMap extract_symbol_visibilities(std::string_view text);

}  // namespace tarnwick::language::go
