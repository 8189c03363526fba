#pragma once
// A source file shortened to its outline: declarations stay, bodies become one marker
// line with the number of lines left out. Line-based, no parsing.

#include <string>
#include <string_view>

namespace morvex::skeleton {

// `extension` is the path's extension without the dot ("rs", "js", "ts", "py"); any
// other one gives the text back byte for byte. Never fails.
std::string generate_skeleton(std::string_view text, std::string_view extension);

}  // namespace morvex::skeleton
