#pragma once
// A check run before a TOML document is handed to the parser: the parser
// recurses once per key segment, so a hostile file with tens of thousands of
// dotted segments would overflow the stack instead of failing.

#include <cstddef>
#include <string_view>

#include "base/src/result.hpp"

namespace morvex::config::toml_guard {

// Most key segments one value may sit under (header plus dotted keys plus the
// keys of enclosing inline tables); far beyond any hand-written file.
inline constexpr std::size_t kMaxKeyDepth = 256;

// Fails, naming the file and line, when some value would sit deeper than that.
base::Status check_key_depth(std::string_view text, std::string_view file);

}  // namespace morvex::config::toml_guard
