#pragma once
// The nesting bound of the settings and declaration files, checked before
// a TOML document is handed to the parser (see base/src/toml_guard.hpp).

#include <cstddef>
#include <string_view>

#include "base/src/result.hpp"

namespace morvex::config::toml_guard {

// Most levels one value may sit under (header and dotted key segments, the
// keys of enclosing inline tables, enclosing arrays); far beyond any
// hand-written file.
inline constexpr std::size_t kMaxKeyDepth = 256;

// Fails, naming the file and line, when some value would sit deeper than that.
base::Status check_key_depth(std::string_view text, std::string_view file);

}  // namespace morvex::config::toml_guard
