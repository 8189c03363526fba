// The argument lists of the command-line fuzz targets: the input split at NUL bytes.

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_input {

// Appends the pieces of `bytes` between NUL bytes to `words`, in order, empty pieces
// included; an empty input appends nothing.
inline void append_nul_separated(std::string_view bytes, std::vector<std::string>& words) {
  if (bytes.empty()) return;
  for (std::size_t start = 0;;) {
    const std::size_t nul = bytes.find('\0', start);
    words.emplace_back(bytes.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) return;
    start = nul + 1;
  }
}

}  // namespace fuzz_input
