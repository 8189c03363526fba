/*
 * Joins the embedded fonts and the CSS into one text on the first call and returns a reference to
 * that same string, valid until the program ends, on later calls.
 */
#include "src/ui/app/stylesheet.hpp"

#include <fmt/format.h>

#include "base/src/base64.hpp"

namespace olvet::ui::app {

const std::string& stylesheet_text() {
  static const std::string text = [] {
    std::string out;
    for (const StylesheetFont& font : kStylesheetFonts) {
      // Doubled braces are fmt's escape for literal CSS braces.
      out += fmt::format(
          "@font-face{{font-family:\"{}\";font-style:{};font-weight:{};font-display:block;"
          "src:url(data:font/woff2;base64,{}) format(\"woff2\")}}\n",
          font.family, font.style, font.weight, base::base64::encode(font.woff2));
    }
    out += kStylesheet;
    return out;
  }();
  return text;
}

}  // namespace olvet::ui::app
