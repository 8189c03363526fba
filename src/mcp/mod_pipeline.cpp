// The server configuration built from the tool table, and the per-call pipeline every
// product tool runs through: which repository the call targets, the handler with the
// arguments without `root`, and the `target` of its result.
#include <fmt/format.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/src/served_roots.hpp"
#include "base/src/unicode.hpp"
#include "src/main_dispatch/build_settings.hpp"
#include "src/mcp/mod.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_ids.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/workspace/store_adoption.hpp"
#include "src/model/write_turn.hpp"

namespace olvet::mcp {

namespace fs = std::filesystem;
using toolhost::types::ToolError;

namespace {

constexpr std::string_view kRootDescription =
    "Optional repository path for this call. Omit to use the server's launch repository. Explicit paths are "
    "canonicalized and must resolve to an Olvet-managed repository; failures never fall back to the launch "
    "repository.";

ToolError invalid(std::string message) { return ToolError::make(registry::kInvalidParams, std::move(message)); }

// The `op` of the arguments is the string `op`.
bool op_is(const Json& args, std::string_view op) {
  if (!args.is_object()) return false;
  auto it = args.find("op");
  return it != args.end() && it->is_string() && it->get_ref<const std::string&>() == op;
}

// The schema with the common `root` property in place of any of its own.
Json with_root_property(Json schema) {
  if (!schema.is_object()) return schema;
  Json& properties = schema["properties"];
  if (properties.is_null()) properties = Json::object();
  if (properties.is_object()) {
    properties["root"] = Json{{"type", "string"}, {"description", std::string(kRootDescription)}};
  }
  return schema;
}

}  // namespace

std::string server_version() { return fmt::format("0.8.0+{}", main_dispatch::build_settings::build_commit); }

namespace {

// The named folder is not one never served, and the repository it resolves to is served.
base::Result<fs::path> served(const fs::path& canonical, const fs::path& repository) {
  if (auto never = base::served_roots::never_served(canonical)) return std::move(*never);
  return base::served_roots::accept(repository);
}

}  // namespace

base::Result<fs::path> served_repository(const fs::path& canonical) {
  namespace runtime = model::git_remote::runtime;
  const auto repo = runtime::find_repo_root(canonical);
  return served(canonical, repo.ok() ? runtime::canonical_workspace_root(*repo) : canonical);
}

std::variant<ToolTarget, ToolError> resolve_tool_target(const fs::path& launch_root, const Json& args, bool hub,
                                                         std::string_view tool) {
  const Json* root = nullptr;
  if (args.is_object()) {
    auto it = args.find("root");
    if (it != args.end()) root = &*it;
  }
  std::string target;
  const bool explicit_call = root != nullptr;
  if (explicit_call) {
    if (!root->is_string()) return invalid(toolhost::types::wrong_type("root", toolhost::types::Expected::Text, *root));
    if (base::unicode::is_blank(root->get_ref<const std::string&>())) {
      return invalid("root must be a non-empty repository path");
    }
    target = root->get<std::string>();
    if (!fs::path(target).is_absolute()) {
      // A hub serves every repository and has no working folder that means one.
      if (hub) {
        return invalid(fmt::format("root '{}' is relative; the hub needs the repository's absolute path "
                                   "(such as /home/you/project)",
                                   target));
      }
      target = (launch_root / target).string();
    }
  } else if (hub) {
    if (tool == "olvet_project" && op_is(args, "discover")) return ToolTarget{launch_root, std::nullopt};
    return invalid(
        "Universal Olvet hub calls require an explicit repository `root`; only `olvet_project` with `op: "
        "\"discover\"` may omit it.");
  } else {
    target = launch_root.string();
  }

  std::error_code ec;
  fs::path canonical;
  // A NUL would cut the path short at the system call: that path cannot be resolved.
  if (target.find('\0') != std::string::npos) {
    ec = std::make_error_code(std::errc::invalid_argument);
  } else {
    canonical = fs::canonical(fs::path(target), ec);
  }
  if (ec) return invalid(fmt::format("Cannot resolve Olvet target '{}': {}", target, ec.message()));

  namespace runtime = model::git_remote::runtime;
  const auto repo = runtime::find_repo_root(canonical);
  fs::path resolved = repo.ok() ? runtime::canonical_workspace_root(*repo) : canonical;
  if (explicit_call) {
    auto accepted = served(canonical, resolved);
    if (!accepted.ok()) return invalid(accepted.message());
    resolved = std::move(*accepted);
  }
  fs::path project_root = model::model_paths::discover_root(explicit_call ? resolved : launch_root);

  const bool skip_store_check =
      !explicit_call && (tool == "olvet_brief" || (tool == "olvet_project" && op_is(args, "discover")));
  // A clone that has no store yet reads origin's, as its first command does.
  if (!skip_store_check && repo.ok() && !model::model_paths::store_present(project_root)) {
    if (auto adopted = model::workspace::store_adoption::adopt(resolved); !adopted.ok()) {
      return invalid(adopted.message());
    }
    project_root = model::model_paths::discover_root(explicit_call ? resolved : launch_root);
  }
  if (!skip_store_check && (!fs::is_directory(project_root, ec) || !model::model_paths::store_present(project_root))) {
    return invalid(fmt::format(
        "Repository '{}' has no Olvet store (.olvet/) yet. Ask the human to run `olvet enable` there \u2014 it "
        "materializes the host adapters and initializes the store \u2014 or `olvet init` for the store alone, then "
        "retry. No fallback write was attempted.",
        resolved.string()));
  }
  return ToolTarget{std::move(project_root), resolved};
}

Json without_root_selector(const Json& args) {
  Json copy = args;
  if (copy.is_object()) copy.erase("root");
  return copy;
}

void attach_target(Json& result, const fs::path& repository) {
  Json target{{"root", repository.string()}};
  if (result.is_object()) {
    result["target"] = std::move(target);
    return;
  }
  result = Json{{"target", std::move(target)}, {"value", std::move(result)}};
}

// A write takes the repository's one writer turn, the one commands take, so that the hub,
// the stdio server's owner and a terminal never save over each other; a write refused as
// stale that saved nothing runs again on a fresh load, as a command does.
registry::ToolResult<Json> write_in_turn(const registry::ToolEntry& entry, const fs::path& root, const Json& args) {
  constexpr int kStaleAttempts = 12;
  (void)take_kept_turn();  // a turn kept for a publish that never came
  auto turn = model::write_turn::take(root, model::write_turn::kToolAttempts);
  // A new id counts what origin holds now, not what this clone fetched last.
  const bool files = files_records(entry.name);
  if (files) model::git_remote::store_ids::catch_up_with_origin(root);
  model::write_turn::Rerun rerun(kStaleAttempts);
  for (;;) {
    rerun.begin();
    auto result = entry.handler(root, args);
    if (!rerun.again(result.ok() ? std::nullopt : std::optional<base::ErrorKind>(result.error().kind), false)) {
      if (files && result.ok()) keep_turn_for_publish(std::move(turn));
      return result;
    }
    rerun.pause();
  }
}

toolhost::types::Handler adapt_tool(const registry::ToolEntry& entry, bool hub) {
  return [entry, hub](const toolhost::types::ToolContext& context, const Json& args) -> toolhost::types::ToolOutcome {
    if (entry.handler == nullptr) {
      return ToolError::make(registry::kHandlerMissing,
                             fmt::format("Tool '{}' is registered (capability '{}', core fn {}); its handler is "
                                         "delivered by {}.",
                                         entry.name, entry.capability, entry.core_fn, entry.requirement));
    }
    auto target = resolve_tool_target(context.root, args, hub, entry.name);
    if (auto* error = std::get_if<ToolError>(&target)) return std::move(*error);
    const ToolTarget& resolved = std::get<ToolTarget>(target);
    // One step to origin's store for the whole call, however often its handler loads.
    const model::workspace::store_adoption::Adopted adopted(resolved.project_root);
    const Json call_args = without_root_selector(args);
    auto result = entry.mutates != nullptr && entry.mutates(call_args) ? write_in_turn(entry, resolved.project_root, call_args)
                                           : entry.handler(resolved.project_root, call_args);
    if (!result.ok()) {
      const registry::ToolError& failed = result.error();
      ToolError error = ToolError::make(failed.code, failed.message);
      if (failed.data) error = error.with_data(*failed.data);
      return error;
    }
    Json value = std::move(*result);
    if (resolved.repository) attach_target(value, *resolved.repository);
    return value;
  };
}

toolhost::server::ServerConfig server_config_for(const fs::path& launch_root, bool hub) {
  namespace server = toolhost::server;
  auto config = server::ServerConfig::make("olvet", server_version(), launch_root)
                    .with_instructions(std::string(kInstructions));
  config.env_prefix = "OLVET";
  config = std::move(config).annotate_degraded_reads({"olvet_status"});
  config.owner_source = "mcp_transport";
  config = std::move(config)
               .with_owner_prose(server::OwnerProse{
                   "store service unavailable \u2014 write refused; no changes were made.", "resident store owner",
                   "Restart Olvet (or run `olvet --path . mcp-owner`)", -32010})
               .with_mutation_hook(store_publish_hook);
  for (const registry::ToolEntry& entry : registry::registry()) {
    Json schema = with_root_property(entry.input_schema());
    std::string name(entry.name);
    std::string description(entry.description);
    auto handler = adapt_tool(entry, hub);
    toolhost::types::ToolSpec spec =
        entry.mutates == &registry::mutates_never
            ? toolhost::types::ToolSpec::read(std::move(name), std::move(description), std::move(schema), handler)
        : entry.mutates == &registry::mutates_always
            ? toolhost::types::ToolSpec::write(std::move(name), std::move(description), std::move(schema), handler)
            : toolhost::types::ToolSpec::dynamic(
                  std::move(name), std::move(description), std::move(schema),
                  [rule = entry.mutates](const Json& args) { return rule(without_root_selector(args)); }, handler);
    config = std::move(config).tool(std::move(spec));
  }
  return config;
}

}  // namespace olvet::mcp
