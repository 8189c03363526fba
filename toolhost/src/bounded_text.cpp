/*
 * Shortens text by counting decoded UTF-8 characters, so a cut does not fall inside one. `quote`
 * abbreviates a single value; `bound_echoes` gathers the long strings of a call's arguments and
 * puts that abbreviation in their place in a message; `bound_answer` walks a text line by line,
 * cutting long lines first and then the whole. Byte lengths are compared before anything is
 * decoded, because a text has at least as many bytes as characters.
 */
#include "toolhost/src/bounded_text.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"

namespace toolhost::bounded_text {

namespace {

// The bytes of the first `chars` characters of the text (all of it when shorter).
std::size_t prefix_bytes(std::string_view text, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < chars && pos < text.size(); ++n) (void)base::unicode::decode_utf8(text, pos);
  return pos;
}

std::size_t char_count(std::string_view text) {
  std::size_t pos = 0;
  std::size_t n = 0;
  while (pos < text.size()) {
    (void)base::unicode::decode_utf8(text, pos);
    ++n;
  }
  return n;
}

// More than `limit` characters: there are at least that many bytes, so shorter texts
// are answered without decoding.
bool longer_than(std::string_view text, std::size_t limit) {
  return text.size() > limit && prefix_bytes(text, limit) < text.size();
}

// The views gathered here point into `value`, which must stay unchanged while they are used. A
// trimmed form is added only when trimming removed something, so one text is not listed twice;
// numbers, booleans and null add nothing.
void collect_long(const base::json::Json& value, std::vector<std::string_view>& out) {
  auto add = [&out](std::string_view text) {
    if (longer_than(text, kQuoteChars)) out.push_back(text);
    const std::string_view trimmed = base::unicode::trim_view(text);
    if (trimmed.size() != text.size() && longer_than(trimmed, kQuoteChars)) out.push_back(trimmed);
  };
  if (value.is_string()) {
    add(value.get_ref<const std::string&>());
  } else if (value.is_array()) {
    for (const auto& element : value) collect_long(element, out);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      add(it.key());
      collect_long(it.value(), out);
    }
  }
}

}  // namespace

std::string quote(std::string_view value) {
  if (!longer_than(value, kQuoteChars)) return std::string(value);
  // The count is of the whole value, not of the part dropped: 250 characters give the first 200
  // and `(250 characters)`.
  return fmt::format("{}\u2026 ({} characters)", value.substr(0, prefix_bytes(value, kQuoteChars)), char_count(value));
}

std::string bound_echoes(std::string text, const base::json::Json& arguments) {
  std::vector<std::string_view> long_texts;
  collect_long(arguments, long_texts);
  if (long_texts.empty()) return text;
  // The longest first: a trimmed form lies inside the text it was trimmed from.
  std::sort(long_texts.begin(), long_texts.end(),
            [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  for (std::string_view value : long_texts) {
    if (text.find(value) == std::string::npos) continue;
    const std::string shown = quote(value);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, from)) {
      out.append(text, from, at - from);
      out += shown;
      // The search resumes behind the match in the old text, so an inserted abbreviation is not
      // searched again in this pass.
      from = at + value.size();
    }
    out.append(text, from);
    text = std::move(out);
  }
  return text;
}

std::string bound_answer(std::string_view text, std::string_view narrow) {
  if (text.size() <= kLineChars) return std::string(text);
  std::string out;
  std::size_t chars = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    // The line feed is left out here, so it does not count towards the line's own limit.
    std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
    std::string piece;
    if (longer_than(line, kLineChars)) {
      const std::size_t kept = prefix_bytes(line, kLineChars);
      piece = fmt::format("{}\u2026 [line cut: {} more characters]", line.substr(0, kept),
                          char_count(line.substr(kept)));
    } else {
      piece = std::string(line);
    }
    if (end != std::string_view::npos) piece += '\n';
    const std::size_t piece_chars = char_count(piece);
    // Tested before appending, on the shortened line with its line feed, so the kept lines stay
    // within the limit; the closing notice comes on top of it.
    if (chars + piece_chars > kAnswerChars) {
      const std::string_view rest = text.substr(pos);
      // `rest` begins at the first line left out. Counting line feeds misses a last line that has
      // none, hence the extra one: `a\nb` and `a\nb\n` are both 2 lines.
      std::size_t lines = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
      if (!rest.ends_with('\n')) ++lines;
      if (!out.empty() && !out.ends_with('\n')) out += '\n';
      out += fmt::format("[answer cut at {} characters: {} more lines ({} characters) not shown; {}]", kAnswerChars,
                         lines, char_count(rest), narrow);
      return out;
    }
    out += piece;
    chars += piece_chars;
    pos = next;
  }
  return out;
}

}  // namespace toolhost::bounded_text
