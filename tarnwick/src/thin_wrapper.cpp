/*
 * Finds short functions that forward to a single other function. thin_wrappers_from_spans filters
 * by body size, rebuilds each function's text from the lines and passes it to single_call_target.
 * That scan works on characters, not on a syntax tree, so a keyword or a call inside a comment or
 * string of the given text counts too.
 */
#include "tarnwick/src/thin_wrapper.hpp"

#include <algorithm>
#include <array>

#include "base/src/unicode.hpp"

namespace tarnwick::thin_wrapper {

namespace {

namespace u = base::unicode;

constexpr std::array<std::string_view, 16> kKeywords{"if",  "else", "for",   "while", "loop",  "match",
                                                     "switch", "case", "do", "try",   "catch", "throw",
                                                     "with", "guard", "unless", "when"};

// Names that may stand before "(" without counting as the forwarded call.
constexpr std::array<std::string_view, 26> kIgnoredCalls{
    "if",     "for",     "vec",      "try",       "new",        "todo",        "self",
    "while",  "match",   "panic",    "catch",     "throw",      "print",       "super",
    "assert", "format",  "return",   "typeof",    "println",    "eprintln",    "assert_eq",
    "assert_ne", "isinstance", "unreachable", "debug_assert", "unimplemented"};

bool word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool has_whole_word(std::string_view text, std::string_view word) {
  // A hit inside a longer word does not end the search: in "notify(); if" the "if" within "notify"
  // is passed over and the later one found.
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool before = at > 0 && word_byte(text[at - 1]);
    const std::size_t end = at + word.size();
    const bool after = end < text.size() && word_byte(text[end]);
    if (!before && !after) return true;
  }
  return false;
}

bool ignored(std::string_view name, std::string_view own_name) {
  return name == own_name || std::find(kIgnoredCalls.begin(), kIgnoredCalls.end(), name) != kIgnoredCalls.end();
}

}  // namespace

// With own name "total", "total(x) { return add(x, 1); }" gives "add": "total" is ignored, and
// "return" and "x" have no "(" directly behind them.
std::optional<std::string> single_call_target(std::string_view text, std::string_view own_name) {
  for (std::string_view k : kKeywords) {
    if (has_whole_word(text, k)) return std::nullopt;
  }
  std::optional<std::string_view> target;
  std::size_t calls = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    const bool starts = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    // Decoding steps over a whole character, so the scan does not stop inside a multi-byte one.
    if (!starts) {
      (void)u::decode_utf8(text, pos);
      continue;
    }
    const std::size_t start = pos++;
    while (pos < text.size()) {
      std::size_t next = pos;
      const char32_t d = u::decode_utf8(text, next);
      // A name begins with an ASCII letter or "_" but may continue with letters and digits of
      // other scripts.
      if (d != U'_' && !u::is_alphabetic(d) && !u::is_numeric(d)) break;
      pos = next;
    }
    if (pos < text.size() && text[pos] == '(') {
      // The name is the last part of a qualified call: "store.save(x)" gives "save".
      const std::string_view name = text.substr(start, pos - start);
      if (ignored(name, own_name)) continue;
      // Arguments are scanned as well, so "f(g(x))" holds two calls and is no wrapper.
      if (++calls > 1) return std::nullopt;
      target = name;
    }
  }
  if (calls != 1) return std::nullopt;
  // Copied because the view points into the caller's text.
  return std::string(*target);
}

std::vector<ThinWrapperDef> thin_wrappers_from_spans(const std::vector<std::string_view>& lines,
                                                     const std::vector<function_span::FunctionSpan>& functions) {
  std::vector<ThinWrapperDef> out;
  for (const function_span::FunctionSpan& f : functions) {
    if (f.body_token_count < 1 || f.body_token_count > 25) continue;
    const std::string text = function_span::function_text(lines, f.start_line, f.end_line);
    // The plain name is passed so that the signature, where it stands before "(", is not taken for
    // a call.
    if (auto target = single_call_target(text, f.name)) {
      out.push_back(ThinWrapperDef{f.qualified_name, std::move(*target), f.start_line, f.end_line,
                                   f.body_token_count});
    }
  }
  return out;
}

}  // namespace tarnwick::thin_wrapper
