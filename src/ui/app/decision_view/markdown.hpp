#pragma once
// A decision section's Markdown as HTML for the read surface: md4c's HTML renderer with
// the strikethrough extension and raw HTML off (so markup in the text shows as text),
// then the kit's filter of links and images.

#include <cstddef>
#include <string_view>

#include "src/ui/kit/filtered_html.hpp"

namespace olvet::ui::app::decision_view {

// A text whose link and image addresses pass `ui::markdown_address_budget` shows as its own
// escaped source in a code block instead.
FilteredHtml render_markdown(std::string_view text);

}  // namespace olvet::ui::app::decision_view
