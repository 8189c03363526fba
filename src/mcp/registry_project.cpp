// The project tool: the projects this machine knows, and the linked projects of the call's
// repository. Every operation refuses keys it does not accept before it reads anything.
#include <array>
#include <system_error>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/mcp/mod.hpp"
#include "src/mcp/registry_family.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/service_linked_projects.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
namespace slp = model::service_linked_projects;
using model::linked_projects::LinkedProjectState;

namespace {

// Answers one project call by matching its op against this table through dispatch_op; the handler
// then checks keys and values, calls the service layer and builds the JSON. link and relink share
// required_project_path for the directory and project_result for the answer, which reads the entry
// back after the write, while unlink has to read it before. Each handler repeats its op word as a
// literal in its result, so renaming an entry here means changing that literal too.
constexpr std::array<Operation, 5> kProjectOps = {{
    {"discover", handle_project_discover},
    {"list", handle_project_list},
    {"link", handle_project_link},
    {"relink", handle_project_relink},
    {"unlink", handle_project_unlink},
}};

// Only path is required: a missing key or label is derived from the directory name, and a missing
// repo stays unset.
constexpr std::array<std::string_view, 4> kLinkKeys = {"path", "key", "label", "repo"};
constexpr std::array<std::string_view, 2> kRelinkKeys = {"key", "path"};
constexpr std::array<std::string_view, 1> kUnlinkKeys = {"key"};

// Service failures that pass through here keep only their message and are reported as invalid
// params.
ToolError failed(const std::string& message) { return ToolError::invalid_params(message); }

// ASCII letters, digits, "-" and "_" once trimmed; the message quotes `shown`.
std::optional<ToolError> check_key(std::string_view key, std::string_view shown) {
  // The trimmed view serves the test alone; callers go on with the string they passed in. all_of
  // is true for an empty range, so a blank key needs its own test. "my-app_2" passes, while
  // "my.app" and any non-ASCII byte are refused.
  const std::string_view trimmed = base::unicode::trim_view(key);
  const bool ok = !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (ok) return std::nullopt;
  return failed(fmt::format("invalid linked-project key '{}'", shown));
}

// Loads the entry again after the write, so the answer shows the stored state and not the request.
// An error here does not undo the link or relink that came before it.
ToolResult<Json> project_result(std::string_view op, const fs::path& root, std::string_view key) {
  auto state = linked_project_by_key(root, key);
  if (!state.ok()) return std::move(state).error();
  return Json{{"op", op}, {"project", linked_project_value(*state)}};
}

}  // namespace

ToolResult<fs::path> required_project_path(const fs::path& root, const Json& args) {
  auto text = required_str(args, "path");
  if (!text.ok()) return std::move(text).error();
  fs::path path(*text);
  // A relative path counts from the repository root, not from the working directory of the
  // process: root /work/app with "../lib" becomes /work/app/../lib, and canonical then folds it to
  // /work/lib if no symlink is involved.
  if (path.is_relative()) path = root / path;
  std::error_code ec;
  // With an error code passed, is_directory returns false instead of throwing, so a missing path
  // and an unreadable one end in the same message.
  if (!fs::is_directory(path, ec)) return failed(fmt::format("project path '{}' is not an existing directory", *text));
  // Symlinks are resolved before the served check, so that check and the stored link both concern
  // the real directory and not an alias of it.
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return failed(fmt::format("cannot resolve project path '{}': {}", *text, ec.message()));
  // A link writes its backlink into the target: only a served project may be one.
  if (auto served = served_repository(canonical); !served.ok()) return failed(served.message());
  return canonical;
}

ToolResult<LinkedProjectState> linked_project_by_key(const fs::path& root, std::string_view key) {
  // The match is exact, with no trimming or case folding. The loop variable is not const so that
  // the found state can be moved out of the list.
  for (auto& state : slp::load_linked_project_states(root)) {
    if (state.key == key) return std::move(state);
  }
  return failed(fmt::format("No linked project with key '{}' found", key));
}

Json linked_project_value(const LinkedProjectState& state) {
  using State = LinkedProjectState;
  // get_if gives null for any alternative the variant does not hold, so at most one of these
  // pointers is set and every other state counts as unresolved.
  const auto* resolved = std::get_if<State::Resolved>(&state.state);
  const auto* remote = std::get_if<State::RemoteAvailable>(&state.state);
  const bool unresolved = resolved == nullptr && remote == nullptr;
  // Every field is present in each state, with null where it does not apply. A remote_available
  // project has available true but resolved false, its repo filled and its root null; only a
  // resolved one has a root.
  return Json{
      {"available", !unresolved},
      {"health", resolved ? "resolved" : remote ? "remote_available" : "unresolved"},
      {"key", state.key},
      {"label", state.label},
      {"project_id", state.project_id ? Json(*state.project_id) : Json(nullptr)},
      {"recovery", unresolved ? Json("Relink this key to an existing local repository, or provide a portable repo hint.")
                              : Json(nullptr)},
      {"repo", remote ? Json(remote->repo) : Json(nullptr)},
      {"resolved", resolved != nullptr},
      {"root", resolved ? Json(resolved->path.string()) : Json(nullptr)},
  };
}

ToolResult<Json> handle_project(const fs::path& root, const Json& args) {
  return dispatch_op("project", kProjectOps, root, args);
}

ToolResult<Json> handle_project_discover(const fs::path&, const Json& args) {
  if (auto refused = reject_unknown_keys(args, {})) return std::move(*refused);
  Json projects = Json::array();
  for (const auto& known : slp::discover_known_projects()) {
    // The service's to_json fills an ordered_json, so each entry is converted to Json before it
    // joins the array.
    nlohmann::ordered_json ordered;
    slp::to_json(ordered, known);
    projects.push_back(Json(ordered));
  }
  return Json{{"op", "discover"}, {"projects", std::move(projects)}};
}

ToolResult<Json> handle_project_list(const fs::path& root, const Json& args) {
  if (auto refused = reject_unknown_keys(args, {})) return std::move(*refused);
  Json projects = Json::array();
  for (const auto& state : slp::load_linked_project_states(root)) projects.push_back(linked_project_value(state));
  return Json{{"op", "list"}, {"projects", std::move(projects)}};
}

ToolResult<Json> handle_project_link(const fs::path& root, const Json& args) {
  if (auto refused = reject_unknown_keys(args, kLinkKeys)) return std::move(*refused);
  auto target = required_project_path(root, args);
  if (!target.ok()) return std::move(target).error();
  std::string directory = target->filename().string();
  // The filesystem root has an empty filename, and a name that is not UTF-8 could not be written
  // out as JSON, since the name also serves as the default label.
  if (directory.empty() || !base::unicode::is_valid_utf8(directory)) directory = "project";
  std::string key;
  if (auto given = optional_str(args, "key")) {
    key = std::move(*given);
  } else {
    // "My App_2" becomes "my-app-2". Other characters are kept, so a directory called "my.app"
    // fails check_key below and the caller has to give a key.
    for (char c : directory) key += (c == ' ' || c == '_') ? '-' : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  if (auto bad = check_key(key, key)) return std::move(*bad);
  model::linked_projects::local::LinkedProjectRequest request;
  request.key = key;
  request.label = optional_str(args, "label").value_or(directory);
  request.path = *target;
  request.repo = optional_str(args, "repo");
  // The request is moved away here, which is why key stays in its own variable for the read-back.
  if (auto linked = slp::link_local_project(root, std::move(request)); !linked.ok()) return failed(linked.message());
  return project_result("link", root, key);
}

ToolResult<Json> handle_project_relink(const fs::path& root, const Json& args) {
  // A label or repo argument is refused here, as a relink passes on only the key and the new
  // directory.
  if (auto refused = reject_unknown_keys(args, kRelinkKeys)) return std::move(*refused);
  auto key = required_str(args, "key");
  if (!key.ok()) return std::move(key).error();
  if (auto bad = check_key(*key, *key)) return std::move(*bad);
  auto target = required_project_path(root, args);
  if (!target.ok()) return std::move(target).error();
  if (auto relinked = slp::relink_local_project(root, *key, *target); !relinked.ok()) {
    return failed(relinked.message());
  }
  return project_result("relink", root, *key);
}

ToolResult<Json> handle_project_unlink(const fs::path& root, const Json& args) {
  if (auto refused = reject_unknown_keys(args, kUnlinkKeys)) return std::move(*refused);
  auto key = required_str(args, "key");
  if (!key.ok()) return std::move(key).error();
  if (auto bad = check_key(*key, *key)) return std::move(*bad);
  // Read first because the answer describes the entry being removed; an unknown key also stops
  // here, before anything is unlinked.
  auto before = linked_project_by_key(root, *key);
  if (!before.ok()) return std::move(before).error();
  if (auto unlinked = slp::unlink_project(root, *key); !unlinked.ok()) return failed(unlinked.message());
  return Json{{"op", "unlink"}, {"project", linked_project_value(*before)}};
}

}  // namespace olvet::mcp::registry
