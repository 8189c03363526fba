#pragma once
// Batch command files: the comma-list rule shared with the command line.

#include <string>
#include <string_view>
#include <vector>

namespace olvet::model::cli::batch {

// Split at ",", each piece trimmed, empty pieces dropped; order and repeats kept.
std::vector<std::string> parse_csv(std::string_view text);

}  // namespace olvet::model::cli::batch
