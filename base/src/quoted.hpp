#pragma once
// A text in double quotes with backslash escapes: `"` and `\`, tab, line feed and
// carriage return by their letters, every other control character by its code point
// in the form of the reader it is written for.

#include <string>
#include <string_view>

namespace base::quoted {

enum class ControlForm {
  Toml,       // \u001B: a TOML basic string
  RustDebug,  // \u{1b} (and \0 for NUL): what Rust's debug form of a string writes
};

std::string quoted(std::string_view text, ControlForm form);

// The text as one POSIX shell word in single quotes, each `'` written as `'\''`.
std::string shell_single_quoted(std::string_view text);

}  // namespace base::quoted
