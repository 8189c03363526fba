#pragma once
// The dashboard's one stylesheet: the CSS files of src/ui/app/style/, joined at build
// time in the order CMakeLists.txt lists them (the cascade depends on it), and the
// bundled font files the same build step embeds; at start they become @font-face rules
// with data: sources, so the page loads nothing from anywhere.

#include <span>
#include <string>
#include <string_view>

namespace olvet::ui::app {

struct StylesheetFont {
  std::string_view family;
  std::string_view style;  // "normal" or "italic"
  int weight = 400;
  std::string_view woff2;  // the file's bytes
};

extern const std::string_view kStylesheet;
extern const std::span<const StylesheetFont> kStylesheetFonts;

// One @font-face rule per bundled font, then the stylesheet; made once.
const std::string& stylesheet_text();

}  // namespace olvet::ui::app
