// The tools that retire, delete, rename and supersede issues. Delete and rename write the
// plans before the issues, so that a failed last write leaves a state the same call,
// repeated, completes.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/mcp/registry.hpp"
#include "src/model/cli/retire.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/workspace.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
using model::plan::AllPlans;

namespace {

// Each tool reads its required arguments first, then loads the workspace, lets the model layer
// make the change and turns the outcome into JSON. Shelve, decline and supersede leave the change
// to cli::retire, while delete and rename also rewrite the plans and reload the workspace if that
// touched any entry. This constant goes to both plan rewrites, so they pass the same value.
constexpr std::string_view kLocal = "local";

struct IdAndReason {
  std::string id;
  std::string reason;
};

// Shared by shelve and decline. The id is read first, so a call that lacks both arguments is told
// about the id.
ToolResult<IdAndReason> id_and_reason(const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto reason = required_str(args, "reason");
  if (!reason.ok()) return std::move(reason).error();
  return IdAndReason{std::move(*id), std::move(*reason)};
}

}  // namespace

ToolResult<Json> handle_shelve(const fs::path& root, const Json& args) {
  auto read = id_and_reason(args);
  if (!read.ok()) return std::move(read).error();
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  if (auto done = model::cli::retire::cli_shelve(*ws, read->id, read->reason); !done.ok()) {
    return ToolError::reworded(done.error(), done.message());
  }
  // Decline reports the same status, so the shelved flag is what tells the two answers apart.
  return Json{{"id", read->id}, {"reason", read->reason}, {"shelved", true}, {"status", "declined"}};
}

ToolResult<Json> handle_decline(const fs::path& root, const Json& args) {
  auto read = id_and_reason(args);
  if (!read.ok()) return std::move(read).error();
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  auto removed = model::cli::retire::cli_decline(*ws, root, read->id, read->reason);
  if (!removed.ok()) return ToolError::reworded(removed.error(), removed.message());
  return Json{{"id", read->id}, {"reason", read->reason}, {"status", "declined"}, {"worktree_removed", *removed}};
}

ToolResult<Json> handle_delete(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  bool force = false;
  if (args.is_object()) {
    auto it = args.find("force");
    // Only a JSON true counts: the string "true" and the number 1 both leave force off.
    force = it != args.end() && *it == Json(true);
  }
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  auto issue = std::find_if(ws->issues.begin(), ws->issues.end(), [&](const auto& i) { return i.id == *id; });
  // This guard stands before the plan write, so a refused delete leaves the plans as they were.
  if (issue != ws->issues.end() && issue->status == model::model_types::Status::Done && !force) {
    return ToolError::invalid_params(fmt::format("{} is DONE; refusing to delete landed work without force:true", *id));
  }
  std::size_t pruned = 0;
  // An id the workspace does not hold leaves the plans alone and goes on to delete_issue, which
  // gives the answer for it.
  if (issue != ws->issues.end()) {
    auto count = AllPlans::prune_issue_everywhere(root, kLocal, *id);
    if (!count.ok()) return ToolError::reworded(count.error(), count.message());
    pruned = *count;
  }
  // The plan write may have rewritten records: delete from the store as it is now.
  if (pruned > 0) {
    // This replaces the workspace that the issue iterator points into, so issue must not be used
    // from here on.
    ws = load_workspace(root);
    if (!ws.ok()) return std::move(ws).error();
  }
  auto removed = ws->delete_issue(*id);
  if (!removed.ok()) return ToolError::reworded(removed.error(), removed.message());
  return Json{{"deleted", true}, {"id", removed->id}, {"pruned_plan_entries", pruned}, {"title", removed->title}};
}

ToolResult<Json> handle_rename_id(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto new_id = required_str(args, "new_id");
  if (!new_id.ok()) return std::move(new_id).error();
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  // Changes the loaded issues in memory only. It runs before the plan write so that a rename the
  // service refuses stops the call with the plans untouched.
  if (auto renamed = model::service::rename_issue_id(ws->issues, *id, *new_id); !renamed.ok()) {
    return ToolError::reworded(renamed.error(), renamed.message());
  }
  // With 0 entries moved, the workspace renamed above is saved as it is. With 3 moved, it is
  // loaded afresh, which drops the rename made in memory, so the rename is applied again before
  // the save.
  auto moved = AllPlans::rename_issue_everywhere(root, kLocal, *id, *new_id);
  if (!moved.ok()) return ToolError::reworded(moved.error(), moved.message());
  if (*moved > 0) {
    // The plan write may have rewritten records: rename in the store as it is now.
    ws = load_workspace(root);
    if (!ws.ok()) return std::move(ws).error();
    if (auto renamed = model::service::rename_issue_id(ws->issues, *id, *new_id); !renamed.ok()) {
      return ToolError::reworded(renamed.error(), renamed.message());
    }
  }
  // The issues reach the store only here. If this save fails after the plans were moved, the
  // stored issue still has its old id, so a repeated call can rename it again.
  if (auto saved = ws->save(); !saved.ok()) return ToolError::reworded(saved.error(), saved.message());
  return Json{{"old_id", *id}, {"new_id", *new_id}};
}

ToolResult<Json> handle_supersede(const fs::path& root, const Json& args) {
  std::string read[3];
  // The order of these keys fixes the slots used below: read[0] is the id, read[1] the replacement
  // and read[2] the reason. A new key also needs a larger array and loop bound.
  constexpr std::string_view kKeys[] = {"id", "replacement", "reason"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = required_str(args, kKeys[i]);
    if (!value.ok()) return std::move(value).error();
    read[i] = std::move(*value);
  }
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  auto removed = model::cli::retire::cli_supersede(*ws, root, read[0], read[1], read[2]);
  if (!removed.ok()) return ToolError::reworded(removed.error(), removed.message());
  // The replacement is trimmed for the answer, while the id and reason are returned as they were
  // read.
  return Json{{"id", read[0]},
              {"reason", read[2]},
              {"status", "declined"},
              {"superseded_by", base::unicode::trim(read[1])},
              {"worktree_removed", *removed}};
}

}  // namespace olvet::mcp::registry
