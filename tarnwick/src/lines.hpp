#pragma once
// The one line cut of the library's line-based scanners.

#include <string_view>
#include <vector>

namespace tarnwick::lines {

// Cuts the text after each line feed, dropping the line feed and a carriage return just
// before it; a final line feed starts no empty line. Line n (from 1) is element n - 1.
// The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace tarnwick::lines
