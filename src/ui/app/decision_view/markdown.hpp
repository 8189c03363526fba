#pragma once
// A decision section's Markdown as HTML for the read surface: md4c's HTML renderer with
// the strikethrough extension and raw HTML off (so markup in the text shows as text),
// then the kit's filter of links and images.

#include <cstddef>
#include <string_view>

#include "src/ui/kit/filtered_html.hpp"

namespace olvet::ui::app::decision_view {

// Link and image addresses (with their titles) a text may make the renderer write, as a
// multiple of its own size plus a floor. Reference links repeat their definition's
// address at every use, so past this the output would grow with the square of the text;
// such a text shows as its own escaped source in a code block instead.
inline constexpr std::size_t kAddressBytesPerInputByte = 8;
inline constexpr std::size_t kAddressBytesFloor = 64 * 1024;

FilteredHtml render_markdown(std::string_view text);

}  // namespace olvet::ui::app::decision_view
