#pragma once
// Unicode helpers on UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace base::unicode {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Where the well-formed text that starts at `pos` (the start of a sequence) ends: the end
// of the text, or the first byte that begins no well-formed sequence. Such a byte less
// than four bytes before the end may begin a sequence that the text cuts short.
std::size_t valid_run_end(std::string_view text, std::size_t pos);

// True for a code point with the Unicode White_Space property.
bool is_white_space(char32_t c);

// True for a code point with the Uppercase property (ASCII A to Z and the other upper-case letters).
bool is_uppercase(char32_t c);
// True for a code point with the Lowercase property.
bool is_lowercase(char32_t c);

// Removes White_Space characters from both ends (or one end). Invalid UTF-8 is left in place.
std::string_view trim_view(std::string_view text);
std::string_view trim_start_view(std::string_view text);
std::string_view trim_end_view(std::string_view text);
std::string trim(std::string_view text);

// True when the text is empty or holds only White_Space characters.
bool is_blank(std::string_view text);

// The non-empty runs of the text between White_Space characters, in order; views into
// the text. An invalid byte counts as a character that is not white space.
std::vector<std::string_view> split_white_space(std::string_view text);

// Those runs joined by single spaces: every run of white space one space, none at either end.
std::string collapse_white_space(std::string_view text);

// Full Unicode case mapping (root locale), so "ß" upper-cases to "SS". Invalid UTF-8 bytes
// come out as U+FFFD.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
// Whether `to_lower(text)` contains `lower_needle` (a lower-cased text); ASCII text is
// searched in place, without the lower-cased copy.
bool lower_contains(std::string_view text, std::string_view lower_needle);
// Full Unicode case folding, for comparisons that ignore case.
std::string fold_case(std::string_view text);

// ASCII-only case changes: other bytes pass through unchanged.
std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

// Decodes the code point at `pos`, advancing it; gives U+FFFD and one byte for invalid input.
char32_t decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

// The bytes as UTF-8 text, each ill-formed sequence (a maximal subpart) replaced by one
// U+FFFD, as the usual lossy decoding of program output does.
std::string to_valid_utf8(std::string_view bytes);

// How `escaped` writes a text.
struct EscapeStyle {
  // How a control without a letter of its own is written.
  enum class Controls {
    Braced,  // \u{1b}
    Hex,     // \x1b
    Toml,    // \u001B: TOML's escape, four upper-case digits
  };
  std::string_view backslashed = {};  // printable ASCII characters written as "\" and themselves
  Controls controls = Controls::Braced;
  // C1 controls (U+0080..U+009F) as \u{hex} and bytes that are not UTF-8 as \x{hex};
  // else bytes from 0x80 on stay as they are.
  bool utf8 = false;
  bool keep_line_breaks = false;  // a line feed, a tab and the carriage return of a CR LF stay
  bool toml_letters = false;      // backspace and form feed as \b and \f too, as TOML writes them
  bool nul_as_zero = false;       // NUL as \0, as Rust's debug form of a string writes it
  std::string_view raw = {};      // controls that stay as they are (a multi-line string's line feeds)
  std::string_view dropped = {};  // characters left out
};

// The text with its controls (C0 and DEL) escaped: \n, \r, \t, else in hexadecimal as
// `style` says; a text with nothing to escape comes back as it is. The one scanner of
// the escaped and quoted forms of text: the forms below, the code map's paths, TOML's
// strings and the quoted texts of base/src/quoted.
std::string escaped(std::string_view text, const EscapeStyle& style);
// The same, appended to `out`.
void append_escaped(std::string& out, std::string_view text, const EscapeStyle& style);

// The text in double quotes, with `"`, `\`, line feed, carriage return and tab
// escaped by a backslash and other control bytes as \u{hex}: how a reader's error
// message shows a string it refused.
std::string quoted(std::string_view text);

// The text as it may be printed on a terminal: control characters (C0, DEL and the C1
// range U+0080..U+009F) are shown as \n, \r, \t or \u{hex}, and bytes that are not
// UTF-8 as \x{hex}, so a stored text can neither move the cursor nor send a terminal
// command. With `keep_line_breaks` a line feed, a tab and the carriage return of a
// CR LF stay as they are. Other text, backslashes included, is unchanged.
std::string terminal_text(std::string_view text, bool keep_line_breaks = false);

// Number of code points (invalid bytes count one each).
std::size_t code_point_count(std::string_view text);

// True for a code point with the Unicode Alphabetic property.
bool is_alphabetic(char32_t c);
// True for a code point of general category Nd, Nl or No.
bool is_numeric(char32_t c);

}  // namespace base::unicode
