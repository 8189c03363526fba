/*
 * Cuts text into lines and finds the lines that hold a given substring, both without copying. The
 * search jumps from hit to hit and works out line bounds and numbers only around each hit, under
 * the same cutting rules as the full split.
 */
#include "tarnwick/src/lines.hpp"

#include <algorithm>
#include <cstring>

namespace tarnwick::lines {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t feed = text.find('\n', pos);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view line = text.substr(pos, end - pos);
    // Only a carriage return before a line feed goes: `a\r\nb\r` gives `a` and `b\r`.
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (feed == std::string_view::npos) break;
    pos = feed + 1;
  }
  return out;
}

std::vector<NumberedLine> lines_containing(std::string_view text, std::string_view needle) {
  std::vector<NumberedLine> out;
  if (needle.empty()) {
    std::uint64_t number = 0;
    for (std::string_view line : split_lines(text)) out.push_back({line, ++number});
    return out;
  }
  std::size_t line_start = 0;  // of the line numbered `number`
  std::uint64_t number = 1;
  std::size_t from = 0;
  while (from < text.size()) {
    const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    if (hit == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    // Counting resumes at `line_start`, not at zero. For `a\nb\nxy` and needle `x`, the hit at 4
    // passes two feeds, so `number` becomes 3 and `line_start` 4.
    const auto breaks = static_cast<std::uint64_t>(std::count(text.begin() + line_start, text.begin() + at, '\n'));
    if (breaks > 0) {
      number += breaks;
      const void* last = ::memrchr(text.data() + line_start, '\n', at - line_start);
      line_start = static_cast<std::size_t>(static_cast<const char*>(last) - text.data()) + 1;
    }
    const std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    // `feed > line_start` keeps an empty line from looking at the byte before its start.
    const std::size_t content_end = feed != std::string_view::npos && feed > line_start && text[feed - 1] == '\r' ? feed - 1 : end;
    if (at + needle.size() > content_end) {
      from = at + 1;  // this occurrence runs over the end of its line
      continue;
    }
    out.push_back({text.substr(line_start, content_end - line_start), number});
    if (feed == std::string_view::npos) break;
    // Skipping the rest of the line lists it once, however many hits it has.
    from = line_start = feed + 1;
    ++number;
  }
  return out;
}

}  // namespace tarnwick::lines
