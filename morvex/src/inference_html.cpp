/*
 * Finds a page's title by plain text search, not by parsing HTML. extract_title bounds the input,
 * then looks in turn for the opening tag, its '>' and the closing tag, each search starting from
 * the one before, and gives up with none as soon as a piece is missing.
 */
#include "morvex/src/inference_html.hpp"

#include "base/src/unicode.hpp"

namespace morvex::inference_html {

namespace {

constexpr std::size_t kHeadBytes = 65536;
constexpr std::size_t kMaxTitleBytes = 100;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` cut to at most `limit` bytes, moved back to the start of a character.
std::string_view cut_on_boundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // The byte at the limit is the first one dropped. If it continues a character, that character
  // straddles the cut and goes as a whole: with limit 100 and a two-byte character at 99 and 100,
  // the end moves to 99.
  std::size_t end = limit;
  while (end > 0 && is_continuation_byte(text[end])) --end;
  return text.substr(0, end);
}

// The first occurrence of an ASCII-lower-case needle in `text`, ignoring ASCII case.
std::size_t find_ascii_ci(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
    if (base::unicode::ascii_iequals(text.substr(at, needle.size()), needle)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> extract_title(std::string_view html) {
  const std::string_view head = cut_on_boundary(html, kHeadBytes);
  const std::size_t open = find_ascii_ci(head, "<title", 0);
  if (open == std::string_view::npos) return std::nullopt;
  // Searching for '>' separately steps over attributes, as in "<title lang="en">".
  const std::size_t gt = head.find('>', open);
  if (gt == std::string_view::npos) return std::nullopt;
  const std::size_t start = gt + 1;
  const std::size_t close = find_ascii_ci(head, "</title>", start);
  if (close == std::string_view::npos) return std::nullopt;
  std::string title;
  for (std::string_view word : base::unicode::split_white_space(head.substr(start, close - start))) {
    if (!title.empty()) title += ' ';
    title += word;
  }
  if (title.empty()) return std::nullopt;
  // The dots come on top of the limit, so a result can reach 103 bytes.
  if (title.size() > kMaxTitleBytes) return std::string(cut_on_boundary(title, kMaxTitleBytes)) + "...";
  return title;
}

}  // namespace morvex::inference_html
