#pragma once
// The tree as the page receives it: HTML in which every text and attribute value is
// escaped, no `on*` attribute and no URL outside the allowlist appears, and handlers,
// stops, keys and mount markers are data attributes the page's bridge reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/kit/node.hpp"

namespace olvet::ui {

// The handlers of one committed tree, by the id the serializer gave them.
using HandlerTable = std::vector<const Handler*>;

// The events the page's bridge listens for; a handler of any other event is not written.
bool known_event(std::string_view event);

// Whether an attribute of this name may reach the page: a letter, then letters, digits,
// '-', '_' or ':'; no `on*` event attribute; none of the bridge's own data attributes.
bool attribute_name_allowed(std::string_view name);

// Whether a URL may stand in the attribute: relative, http(s) or mailto; for `src`
// also data:image/. Other attributes take any value.
bool url_allowed(std::string_view attribute, std::string_view url);

// The bytes of link and image addresses (with their titles) a Markdown text of this size
// may put into the page. md4c repeats a reference definition's address at every use, so
// past a multiple of the text the markup would grow with the square of its size.
inline constexpr std::size_t kAddressBytesPerInputByte = 8;
inline constexpr std::size_t kAddressBytesFloor = 64 * 1024;
constexpr std::size_t markdown_address_budget(std::size_t text_bytes) {
  return text_bytes * kAddressBytesPerInputByte + kAddressBytesFloor;
}

// Appends text escaped for HTML text and attribute values alike.
void append_escaped(std::string& out, std::string_view text);

// Appends the tree's HTML and gives each handler with a function its id, in document
// order, as its index in `table`.
void serialize_into(std::string& out, Node& tree, HandlerTable& table);
std::string serialize(Node& tree, HandlerTable& table);

// The text as a script string literal: compact JSON, ill-formed UTF-8 as U+FFFD, and
// U+2028 and U+2029 escaped too.
std::string script_string(std::string_view text);

// The script that hands generation `generation` to the bridge: the HTML as a JSON
// string, with U+2028 and U+2029 escaped too.
std::string apply_script(std::uint64_t generation, std::string_view html);

}  // namespace olvet::ui
