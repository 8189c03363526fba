#pragma once
// The entries of one layer of a rendered map: path lines (in backticks or bare) and the
// body lines under them (description, exports, touch), fenced blocks skipped.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/types.hpp"

namespace morvex::parse_entries {

// The entries from `pos` (the line after a layer heading) to the next layer or title
// heading, or the end; `pos` is left on the first line not consumed.
std::vector<types::FileEntry> parse_layer_entries(const std::vector<std::string_view>& lines, std::size_t& pos);

// The names of an exports line: split at ",", trimmed, empty pieces dropped.
std::vector<std::string> parse_exports(std::string_view text);

}  // namespace morvex::parse_entries
