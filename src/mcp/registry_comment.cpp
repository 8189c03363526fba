// The comment tool: an issue's comments, addressed by their 0-based, oldest-first position.
#include <array>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "src/mcp/registry_family.hpp"
#include "src/model/model_types.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/workspace.hpp"
#include "toolhost/src/types.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
using model::model_types::Comment;

namespace {

// Lists, adds, edits and removes the comments of one issue, with this table mapping each operation
// name to its handler. A handler checks its arguments before it loads the workspace, so a
// malformed call fails without reading the project. The three writing handlers let a service
// function change the loaded issues in memory, then pass its result to a shared step that saves
// the workspace and builds the reply. The listing handler only reads.
constexpr std::array<Operation, 4> kCommentOps = {{
    {"list", handle_comment_list},
    {"add", handle_comment_add},
    {"edit", handle_comment_edit},
    {"remove", handle_comment_remove},
}};

ToolError failed(const std::string& message) { return ToolError::invalid_params(message); }

Json comment_json(const Comment& comment) {
  Json value;
  model::model_types::to_json(value, comment);
  return value;
}

// Only a JSON unsigned integer: 1.0, -1, "1", true and null are refused.
ToolResult<std::size_t> comment_index(const Json& args) {
  auto it = args.find("index");
  // Only an absent key gets the message with the key hint. A null index is present, so it falls
  // through to the type refusal below, unlike in `required_str`.
  if (it == args.end()) return failed(missing_required_field_message(args, "index", ""));
  const std::string refused = toolhost::types::wrong_type("index", toolhost::types::Expected::Count, *it);
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0)) return failed(refused);
  const std::uint64_t index = it->get<std::uint64_t>();
  // Matters where `size_t` is narrower than 64 bits: with 32 bits, the cast would turn 4294967296
  // into 0 and address the first comment.
  if (index > std::numeric_limits<std::size_t>::max()) return failed(refused);
  return static_cast<std::size_t>(index);
}

// The service call is evaluated as the argument, so `ws` already holds the change when this runs.
// A failed call returns before the save, and a failed save is reported instead of the comment.
ToolResult<Json> saved_comment(model::workspace::Workspace& ws, base::Result<Comment> comment) {
  if (!comment.ok()) return failed(comment.message());
  if (auto saved = ws.save(); !saved.ok()) return failed(saved.message());
  return comment_json(*comment);
}

}  // namespace

ToolResult<Json> handle_comment(const fs::path& root, const Json& args) {
  return dispatch_op("olvet_comment", kCommentOps, root, args);
}

ToolResult<Json> handle_comment_list(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  auto issue = std::find_if(ws->issues.begin(), ws->issues.end(), [&](const auto& i) { return i.id == *id; });
  // An unknown issue is an error, whereas an issue without comments gives an empty array.
  if (issue == ws->issues.end()) return failed(fmt::format("issue '{}' not found", *id));
  Json comments = Json::array();
  for (const auto& comment : issue->comments) comments.push_back(comment_json(comment));
  return Json{{"comments", std::move(comments)}, {"id", *id}};
}

ToolResult<Json> handle_comment_add(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto text = required_str(args, "text");
  if (!text.ok()) return std::move(text).error();
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  // A blank author counts as absent. The fallback is the issue's owner, and the author stays empty
  // if there is no owner or no matching issue; the service call still receives the id and reports
  // its own result.
  std::string author = optional_str(args, "author").value_or("");
  if (author.empty()) {
    auto issue = std::find_if(ws->issues.begin(), ws->issues.end(), [&](const auto& i) { return i.id == *id; });
    if (issue != ws->issues.end() && issue->owner_id) author = *issue->owner_id;
  }
  return saved_comment(*ws, model::service::add_comment_by_id(ws->issues, *id, author, *text));
}

// Arguments are checked in the order id, index, text, and the first failure is the one reported.
// The text is passed on untrimmed.
ToolResult<Json> handle_comment_edit(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto index = comment_index(args);
  if (!index.ok()) return std::move(index).error();
  auto text = required_str(args, "text");
  if (!text.ok()) return std::move(text).error();
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  return saved_comment(*ws, model::service::edit_comment_by_id(ws->issues, *id, *index, *text));
}

ToolResult<Json> handle_comment_remove(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto index = comment_index(args);
  if (!index.ok()) return std::move(index).error();
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  // The index has been checked for type and width only. Whether it fits this issue's comments is
  // left to the service call, whose error passes through `saved_comment`.
  return saved_comment(*ws, model::service::delete_comment_by_id(ws->issues, *id, *index));
}

}  // namespace olvet::mcp::registry
