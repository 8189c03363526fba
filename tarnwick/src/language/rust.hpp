#pragma once
// Visibility of Rust items that begin at the first column, from their "pub" qualifier.

#include <string_view>

#include "tarnwick/src/language.hpp"

namespace tarnwick::language::rust {

// fn, struct, enum, trait and mod items: "pub" is Public, "pub(...)" Internal,
// none Private.
VisibilityMap extract_symbol_visibilities(std::string_view text);

}  // namespace tarnwick::language::rust
