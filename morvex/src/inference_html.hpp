#pragma once
// The title of an HTML page, as its map description.

#include <optional>
#include <string>
#include <string_view>

namespace morvex::inference_html {

// The text of the first <title> element within the first 64 KiB (tag names in any ASCII
// case), its white space runs joined to single spaces, cut to 100 bytes on a character
// boundary with "..." after; none when missing or empty.
std::optional<std::string> extract_title(std::string_view html);

}  // namespace morvex::inference_html
