#pragma once
// Program identifiers cut into lower-case words: the tokeniser of search queries,
// subsystem names, documentation checks and clustering.

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::swum::splitter {

// snake_case at its underscores (pieces not cut further); otherwise camelCase and
// ACRONYMWords at their case changes. Digits and punctuation never cut.
std::vector<std::string> split_identifier(std::string_view identifier);

}  // namespace tarnwick::swum::splitter
