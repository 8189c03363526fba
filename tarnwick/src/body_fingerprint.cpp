/*
 * Reduces each function's text to its shape and hashes that, so that functions differing only in
 * names, numbers or string contents get equal hashes. body_fingerprints_from_spans cuts out each
 * function's lines, passes them through normalize_body, then hashes the result and counts its
 * words. Keywords are blanked like names: "int x = 42;" becomes "_ _ = 0;".
 */
#include "tarnwick/src/body_fingerprint.hpp"

#include "base/src/fnv1a.hpp"
#include "base/src/unicode.hpp"
#include "tarnwick/src/harvester.hpp"

namespace tarnwick::body_fingerprint {

namespace {

namespace u = base::unicode;

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string normalize_body(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (ascii_letter(c) || c == '_') {
      ++pos;
      while (pos < text.size()) {
        std::size_t next = pos;
        // Decoded on a copy of the position, so that the first character outside the identifier
        // stays unread for the main loop.
        const char32_t d = u::decode_utf8(text, next);
        if (d != U'_' && !u::is_alphabetic(d) && !u::is_numeric(d)) break;
        pos = next;
      }
      out += '_';
    } else if (ascii_digit(c)) {
      ++pos;
      // Letters and dots belong to the number but signs do not: 1.5e-3 becomes "0-0".
      while (pos < text.size() && (ascii_digit(text[pos]) || ascii_letter(text[pos]) || text[pos] == '.' ||
                                   text[pos] == '_')) {
        ++pos;
      }
      out += '0';
    } else if (c == '"' || c == '\'' || c == '`') {
      ++pos;
      while (pos < text.size() && text[pos] != c) pos += text[pos] == '\\' ? 2 : 1;
      // A backslash at the very end carries the position past the text, so it is brought back to
      // the size here.
      pos = pos < text.size() ? pos + 1 : text.size();  // the closing quote, if any
      out += 'S';
    } else if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
      ++pos;
      out += ' ';
    } else {
      const std::size_t at = pos;
      (void)u::decode_utf8(text, pos);
      out.append(text.substr(at, pos - at));
    }
  }
  return out;
}

std::vector<FunctionBodyFingerprint> body_fingerprints_from_spans(
    const std::vector<std::string_view>& lines, const std::vector<function_span::FunctionSpan>& functions) {
  std::vector<FunctionBodyFingerprint> out;
  out.reserve(functions.size());
  for (const function_span::FunctionSpan& f : functions) {
    const std::string normalised = normalize_body(function_span::function_text(lines, f.start_line, f.end_line));
    out.push_back(FunctionBodyFingerprint{f.qualified_name, base::fnv1a::hex(base::fnv1a::hash(normalised)),
                                          f.start_line, f.end_line, harvester::count_words(normalised)});
  }
  return out;
}

}  // namespace tarnwick::body_fingerprint
