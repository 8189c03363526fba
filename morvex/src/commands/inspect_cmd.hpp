#pragma once
// What the inspect report computes from the index for one file.

#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/index.hpp"

namespace morvex::commands::inspect_cmd {

// The names of the file's public symbols without a doc comment (an empty one counts as
// present), in index order.
std::vector<std::string> undocumented_public_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                     std::string_view path);

}  // namespace morvex::commands::inspect_cmd
