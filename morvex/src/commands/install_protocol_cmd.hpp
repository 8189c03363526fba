#pragma once
// The navigation snippet that tells a coding agent to use the code map's tools first,
// between two HTML comment markers, for the context files agent hosts read.

#include <string_view>

#include "base/src/result.hpp"

namespace morvex::commands::install_protocol_cmd {

// The snippet: 21 lines, 1,096 bytes, each line ending with a line feed.
std::string_view navigation_snippet();

// Prints the snippet on standard output, nothing added; a failed write is ignored.
base::Status install_protocol_cmd();

}  // namespace morvex::commands::install_protocol_cmd
