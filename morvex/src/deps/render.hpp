#pragma once
// The dependency graph as a Mermaid flowchart ("graph TD").

#include <string>
#include <string_view>

#include "morvex/src/types.hpp"

namespace morvex::deps::render {

// The path with every character but ASCII letters, digits and "_" written as "_".
std::string sanitize_id(std::string_view path);

// The connected nodes (every node when there is no edge), then every edge, then the
// count of nodes left out. Ids stay distinct: a later path whose id is taken gets
// "_2", "_3", ...
std::string render_mermaid(const types::DependencyMap& graph);

}  // namespace morvex::deps::render
