#pragma once
// The tools of a server in registration order, which is the order of `tools/list`,
// and the facts derived from them: the published entries and annotations, whether a
// call mutates and how it is scheduled. Looked up by exact name; the first
// registration of a name wins.

#include <string_view>
#include <vector>

#include "toolhost/src/types.hpp"

namespace toolhost::registry {

using types::Json;

struct ToolRegistry {
  std::vector<types::ToolSpec> tools;

  const types::ToolSpec* get(std::string_view name) const;
  // False for an unknown name.
  bool mutates(std::string_view name, const Json& arguments) const;
  // Concurrent for an unknown name; else the tool's explicit policy, or Serial for a
  // mutating call and Concurrent for the others.
  types::ExecutionPolicy execution_policy(std::string_view name, const Json& arguments) const;
  // {"tools": [{"annotations", "description", "inputSchema", "name"}, ...]}
  Json tools_list_result() const;
};

// {"readOnlyHint": true only for a tool that never mutates}, with the entries of the
// tool's annotations object set over it.
Json tool_annotations(const types::ToolSpec& tool);

}  // namespace toolhost::registry
