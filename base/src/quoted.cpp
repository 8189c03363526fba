#include "base/src/quoted.hpp"

#include <fmt/format.h>

namespace base::quoted {

std::string quoted(std::string_view text, ControlForm form) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c == 0 && form == ControlForm::RustDebug) {
          out += "\\0";
        } else if (c < 0x20 || c == 0x7f) {
          out += form == ControlForm::Toml ? fmt::format("\\u{:04X}", c) : fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string shell_single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace base::quoted
