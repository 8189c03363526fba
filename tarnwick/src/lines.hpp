#pragma once
// The one line cut of the library's line-based scanners.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnwick::lines {

// Cuts the text after each line feed, dropping the line feed and a carriage return just
// before it; a final line feed starts no empty line. Line n (from 1) is element n - 1.
// The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

struct NumberedLine {
  std::string_view text;  // without its terminator, as `split_lines` cuts it
  std::uint64_t number = 0;  // from 1
};

// The lines of `split_lines(text)` that contain `needle`, in order. The needle is
// searched in the whole text, so a text without it costs one substring search.
std::vector<NumberedLine> lines_containing(std::string_view text, std::string_view needle);

}  // namespace tarnwick::lines
