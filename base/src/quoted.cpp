/*
 * Builds literals that a reader can parse back: double-quoted text delegates its escapes to
 * `unicode::escaped`, while the shell form handles the single quote itself.
 */
#include "base/src/quoted.hpp"

#include "base/src/unicode.hpp"

namespace base::quoted {

std::string quoted(std::string_view text, ControlForm form) {
  using Style = unicode::EscapeStyle;
  const Style style = form == ControlForm::Toml ? Style{.backslashed = "\"\\", .controls = Style::Controls::Toml}
                                                : Style{.backslashed = "\"\\", .nul_as_zero = true};
  return "\"" + unicode::escaped(text, style) + "\"";
}

std::string shell_single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the word, adds an escaped quote and reopens: `it's` becomes `'it'\''s'`.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace base::quoted
