#pragma once
// The characters that HTML5's named character references stand for, and the decoding of
// the references in an attribute's text.

#include <optional>
#include <string>
#include <string_view>

namespace olvet::ui::html_entities {

// The UTF-8 text of the reference `name` (without '&' and ';'), or nothing for a name
// HTML does not define.
std::optional<std::string_view> lookup(std::string_view name);

// The text with its character references decoded as a browser reads an attribute value:
// "&#106;" and "&#x6A" (the ';' may be missing) and "&colon;" (only with its ';'); a
// number that names nothing is U+FFFD; anything else stays as written.
std::string decode_references(std::string_view text);

}  // namespace olvet::ui::html_entities
