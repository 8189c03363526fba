// What the tool handlers share: the operation dispatch of the family tools, the call's
// workspace, the governing decisions of issue results and the guidance of results.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "src/mcp/registry.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/store_owner_cache.hpp"
#include "src/model/workspace.hpp"
#include "toolhost/src/types.hpp"

namespace olvet::mcp::registry {

// Looks the operation up by exact name in the table and hands its handler a copy of the arguments.
// Arguments that are not an object, and an `op` that is absent or null, both leave `op` null and
// get the "requires" message; an `op` of another non-string type gets the type error instead.
ToolResult<Json> dispatch_op(std::string_view label, std::span<const Operation> table, const std::filesystem::path& root,
                             const Json& args) {
  const Json* op = nullptr;
  if (args.is_object()) {
    auto it = args.find("op");
    if (it != args.end() && !it->is_null() && !it->is_string()) {
      return ToolError::invalid_params(toolhost::types::wrong_type("op", toolhost::types::Expected::Text, *it));
    }
    if (it != args.end() && it->is_string()) op = &*it;
  }
  if (op == nullptr) return ToolError::invalid_params(fmt::format("{} requires an `op` field", label));
  const auto& name = op->get_ref<const std::string&>();
  for (const auto& [operation, handler] : table) {
    if (operation != name) continue;
    // The copy is needed because `args` is const, and dropping `op` leaves the handler only its
    // own fields.
    Json rest = args;
    rest.erase("op");
    return handler(root, rest);
  }
  std::string names;
  // Joins the table's names in table order with a slash before each but the first, giving for
  // example "configure/record/waive".
  for (const auto& row : table) names += (names.empty() ? "" : "/") + std::string(row.first);
  return ToolError::invalid_params(fmt::format("{}: unknown op '{}'; expected one of {}", label, name, names));
}

ToolResult<model::workspace::Workspace> load_workspace(const std::filesystem::path& root) {
  auto loaded = model::store_owner::load_whole(root);
  if (!loaded.ok()) return ToolError::reworded(loaded.error(), fmt::format("could not load workspace: {}", loaded.message()));
  return std::move(*loaded);
}

// Opening the store and loading the issues can each fail; both failures carry the same prefix as
// `load_workspace`, so a caller sees one wording.
ToolResult<model::workspace::Workspace> load_issues(const std::filesystem::path& root,
                                                    const std::vector<std::string>& ids) {
  auto store = model::opened_store::open_store(root);
  if (!store.ok()) return ToolError::reworded(store.error(), fmt::format("could not load workspace: {}", store.message()));
  auto loaded = model::workspace::Workspace::load_issues(*store, ids);
  if (!loaded.ok()) return ToolError::reworded(loaded.error(), fmt::format("could not load workspace: {}", loaded.message()));
  return std::move(*loaded);
}

// Tests the shape before loading, so a result that cannot take the field costs no workspace load.
// A failed load replaces the result with the error.
ToolResult<Json> with_governing(const std::filesystem::path& root, Json result, std::string_view issue_id) {
  if (!result.is_object()) return result;
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  return with_governing(*ws, std::move(result), issue_id);
}

Json with_governing(const model::workspace::Workspace& ws, Json result, std::string_view issue_id) {
  if (!result.is_object()) return result;
  namespace sd = model::service_decisions;
  std::vector<sd::GoverningDecisionRef> refs;
  // An id that matches no issue is not an error: the result then lists the accepted live decisions
  // in general rather than those chosen for one issue.
  auto issue = std::find_if(ws.issues.begin(), ws.issues.end(), [&](const auto& i) { return i.id == issue_id; });
  refs = issue != ws.issues.end() ? sd::governing_decisions_for_issue(ws.decisions, *issue)
                                  : sd::governing_decision_refs(sd::accepted_live_decisions(ws.decisions));
  Json list = Json::array();
  for (const auto& ref : refs) {
    // The model's converter fills an `ordered_json`, so each reference is converted to `Json`
    // before it joins the list.
    nlohmann::ordered_json ordered;
    sd::to_json(ordered, ref);
    list.push_back(Json(ordered));
  }
  result["governing_decisions"] = std::move(list);
  return result;
}

// Existing text is kept and the new text follows after a blank line: "a" and then "b" give
// "a\n\nb". A `guidance` value that is not a string is replaced.
void insert_guidance(Json& result, std::string_view guidance) {
  if (!result.is_object()) return;
  auto it = result.find("guidance");
  if (it != result.end() && it->is_string()) {
    *it = fmt::format("{}\n\n{}", it->get_ref<const std::string&>(), guidance);
  } else {
    result["guidance"] = std::string(guidance);
  }
}

}  // namespace olvet::mcp::registry
