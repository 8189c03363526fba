#pragma once
// Naming a file of the index's graph the way a user types it.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace morvex::commands::path_cmd {

using NodeSet = std::unordered_set<std::string>;

// The node equal to `query`; else the only node ending with "/" + `query` (with `query`
// itself when it begins with "/"); none when absent or ambiguous. Case-sensitive.
std::optional<std::string> resolve_node(std::string_view query, const NodeSet& nodes);

}  // namespace morvex::commands::path_cmd
