#pragma once
// The code map as MCP resources: the rendered map of the server's root and the index
// files of its index directory, each offered only while it is a regular file.

#include <vector>

#include "toolhost/src/resources.hpp"
#include "toolhost/src/types.hpp"

namespace morvex::mcp::resources {

// MORVEX.md of the context's root, then project, files, subsystems, symbols, edges,
// quality and style of its index directory, named ".morvex/{}".
std::vector<toolhost::resources::ResourceEntry> provider(const toolhost::types::ToolContext& context);

}  // namespace morvex::mcp::resources
