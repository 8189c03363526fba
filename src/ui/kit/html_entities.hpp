#pragma once
// The characters that HTML5's named character references stand for.

#include <optional>
#include <string_view>

namespace olvet::ui::html_entities {

// The UTF-8 text of the reference `name` (without '&' and ';'), or nothing for a name
// HTML does not define.
std::optional<std::string_view> lookup(std::string_view name);

}  // namespace olvet::ui::html_entities
