#pragma once
// Exported and internal names of JavaScript and TypeScript files, from ES module
// export declarations and CommonJS assignments in the raw text.

#include <string_view>

#include "tarnwick/src/language.hpp"

namespace tarnwick::language::javascript {

// Declared names are Internal; every name an export form names is Public.
VisibilityMap extract_symbol_visibilities(std::string_view text);

}  // namespace tarnwick::language::javascript
