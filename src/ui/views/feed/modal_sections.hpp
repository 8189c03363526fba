#pragma once
// The issue modal's sections; for now the Markdown of an issue's description and
// resolution as framework nodes.

#include <cstddef>
#include <string_view>

#include "src/ui/kit/node.hpp"

namespace olvet::ui::views::feed::modal_sections {

// The deepest element nesting the Markdown tree keeps: deeper content joins the deepest
// element, so the serializer and the page never walk an unbounded depth.
inline constexpr std::size_t kMarkdownMaxDepth = 100;

// Markdown (CommonMark with strikethrough) as one fragment of elements and text nodes;
// raw HTML is dropped, links keep an `href` only when the page's URL allowlist admits it.
ui::Node markdown_to_rsx(std::string_view text);

}  // namespace olvet::ui::views::feed::modal_sections
