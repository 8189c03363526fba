#pragma once
// Rendered Markdown as the page may take it unescaped. The Markdown renderer's HTML goes
// through one filter that keeps only the renderer's own elements and attributes, closes
// every element it opens, escapes every other '<' and '>', and drops each link or image
// address that the serializer's URL allowlist refuses once its character references are
// decoded and its white space and control characters removed. Only the filter makes a
// FilteredHtml, and `filtered_html` is the one way besides `raw` to place markup unescaped.

#include <string>
#include <string_view>
#include <utility>

#include "src/ui/kit/node.hpp"

namespace olvet::ui {

class FilteredHtml {
 public:
  const std::string& html() const { return html_; }

  friend bool operator==(const FilteredHtml&, const FilteredHtml&) = default;

 private:
  explicit FilteredHtml(std::string html) : html_(std::move(html)) {}
  friend FilteredHtml filter_markdown_html(std::string_view html);

  std::string html_;
};

// The elements md4c's HTML renderer writes with the strikethrough extension, and their
// attributes: p, h1 to h6, blockquote, ul, ol (start), li, hr, pre, code (class), em,
// strong, del, a (href, title), img (src, alt, title) and br.
bool markdown_element(std::string_view tag);

// Whether the address may stay in a link's href or an image's src: decoded and stripped,
// the serializer's allowlist takes it.
bool markdown_address_allowed(std::string_view attribute, std::string_view escaped_value);

FilteredHtml filter_markdown_html(std::string_view html);

// The filtered markup as a node the serializer writes unescaped.
Node filtered_html(const FilteredHtml& html);

}  // namespace olvet::ui
