#pragma once
// Exported and internal names of JavaScript and TypeScript files, from ES module
// export declarations and CommonJS assignments in the raw text.

#include <string_view>

#include "tarnwick/src/visibility.hpp"

namespace tarnwick::visibility::javascript {

// Declared names are Internal; every name an export form names is Public.
VisibilityMap extract_symbol_visibilities(std::string_view text);

}  // namespace tarnwick::visibility::javascript
