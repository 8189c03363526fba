#pragma once
// Shortest unique aliases: every node of the dependency graph named by the shortest
// tail of its path (whole "/" segments) that no other node shares.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvex/src/types.hpp"

namespace morvex::deps::render::aliases {

// Normalised path ("\" read as "/") to alias.
using AliasTable = std::unordered_map<std::string, std::string>;

AliasTable build_shortest_unique_names(const std::vector<types::DepNode>& nodes);

// The path's alias, or the path with "\" turned into "/" when the table lacks it.
std::string alias_for(std::string_view path, const AliasTable& table);

// The suffixes of a path's segments joined with "/": longest first, or shortest first.
std::vector<std::string> suffixes(const std::vector<std::string_view>& segments);
std::vector<std::string> suffixes_reversed(const std::vector<std::string_view>& segments);

}  // namespace morvex::deps::render::aliases
