#pragma once
// The language-neutral line scanner that dependency analysis falls back to when a
// file's adapter finds nothing: quoted includes, Python-style imports and require
// calls that name a mapped path exactly.

#include <string_view>

#include "morvex/src/deps/adapter.hpp"

namespace morvex::deps::fallback {

// At most one Import per line, from the first rule that names a known file.
adapter::Imports extract_imports(std::string_view content, const adapter::KnownFiles& known);

}  // namespace morvex::deps::fallback
