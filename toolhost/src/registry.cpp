/*
 * Answers questions about a server's tools by scanning one vector. The mutation and scheduling
 * answers both go through `get`, while the published list is built anew from the vector on each
 * call, with `tool_annotations` filling one member of every entry.
 */
#include "toolhost/src/registry.hpp"

#include <nlohmann/json.hpp>

namespace toolhost::registry {

// The pointer leads into `tools`, so adding or removing a tool can leave it dangling.
const types::ToolSpec* ToolRegistry::get(std::string_view name) const {
  for (const types::ToolSpec& tool : tools) {
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

bool ToolRegistry::mutates(std::string_view name, const Json& arguments) const {
  const types::ToolSpec* tool = get(name);
  return tool != nullptr && tool->mutates(arguments);
}

types::ExecutionPolicy ToolRegistry::execution_policy(std::string_view name, const Json& arguments) const {
  const types::ToolSpec* tool = get(name);
  if (tool == nullptr) return types::Concurrent{};
  // An explicit policy is taken before the mutation test, so a mutating tool that carries one is
  // not forced to Serial.
  if (tool->execution) return *tool->execution;
  if (tool->mutates(arguments)) return types::Serial{};
  return types::Concurrent{};
}

Json ToolRegistry::tools_list_result() const {
  Json list = Json::array();
  for (const types::ToolSpec& tool : tools) {
    Json entry = Json::object();
    entry["annotations"] = tool_annotations(tool);
    entry["description"] = tool.description;
    entry["inputSchema"] = tool.input_schema ? *tool.input_schema : Json();
    entry["name"] = tool.name;
    list.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["tools"] = std::move(list);
  return out;
}

Json tool_annotations(const types::ToolSpec& tool) {
  Json out = Json::object();
  out["readOnlyHint"] = std::holds_alternative<types::Never>(tool.mutation);
  if (tool.annotations && tool.annotations->is_object()) {
    // Written after the derived hint, so a "readOnlyHint" in the tool's own annotations replaces
    // it.
    for (const auto& [k, v] : tool.annotations->items()) out[k] = v;
  }
  return out;
}

}  // namespace toolhost::registry
