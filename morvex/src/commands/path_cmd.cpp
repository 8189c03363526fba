#include "morvex/src/commands/path_cmd.hpp"

namespace morvex::commands::path_cmd {

std::optional<std::string> resolve_node(std::string_view query, const NodeSet& nodes) {
  if (const auto it = nodes.find(std::string(query)); it != nodes.end()) return *it;
  const std::string needle = query.starts_with('/') ? std::string(query) : "/" + std::string(query);
  const std::string* found = nullptr;
  for (const std::string& node : nodes) {
    if (!node.ends_with(needle)) continue;
    if (found != nullptr) return std::nullopt;
    found = &node;
  }
  if (found == nullptr) return std::nullopt;
  return *found;
}

}  // namespace morvex::commands::path_cmd
