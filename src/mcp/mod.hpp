#pragma once
// The product's tool server: its configuration from the tool table, the per-call
// pipeline that binds every call to its repository, the store publishing after each
// mutating call and the resident owner's startup store sync, and the server modes
// (`mcp`, `mcp --hub`, `serve`, `mcp-owner`) with the hub's user service.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "src/mcp/registry.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/project_store/io.hpp"
#include "toolhost/src/http.hpp"
#include "toolhost/src/server.hpp"
#include "toolhost/src/service.hpp"
#include "toolhost/src/sidecar.hpp"
#include "toolhost/src/sidecar_owner.hpp"

namespace olvet::mcp {

using Json = base::json::Json;

// ----- configuration ------------------------------------------------------------------

// "0.8.0+" and the commit the program was built from.
std::string server_version();

inline constexpr std::string_view kInstructions =
    "This repository is managed by Olvet, the issue control plane for AI agents. Drive all issue, plan, and decision "
    "work through the olvet_* MCP tools \u2014 not the CLI. Begin by calling olvet_status to orient: it reports your "
    "current focus, the recommended next step, and governing_decisions (the ACCEPTED ADRs you must not contradict). "
    "Call olvet_brief for the full agent protocol (MORVEX-first workflow, Scope/Resolution Contracts, the land gates) "
    "before non-trivial work. Never edit .olvet/ storage files directly.";

// The server of the launch repository; `hub` for the universal hub modes, where every
// repository-bound call names its `root`.
toolhost::server::ServerConfig server_config_for(const std::filesystem::path& launch_root, bool hub);

// ----- the per-call pipeline ------------------------------------------------------------

struct ToolTarget {
  std::filesystem::path project_root;                // what the handler gets
  std::optional<std::filesystem::path> repository;  // reported as `target`; absent for hub discovery
};

// The repository of an existing folder (canonical), when the tool servers answer for it:
// the folder is not one they never serve, and its repository is a served project.
// Otherwise the refusal, which names the folder and how to enable it.
base::Result<std::filesystem::path> served_repository(const std::filesystem::path& canonical);

// The call's repository: `root` when given (never a fallback; a served repository,
// `served_repository`), else the launch root; a hub call without `root` only for
// `olvet_project` "discover". Errors are -32602.
std::variant<ToolTarget, toolhost::types::ToolError> resolve_tool_target(const std::filesystem::path& launch_root,
                                                                         const Json& args, bool hub,
                                                                         std::string_view tool);
// The arguments without the member `root`; a value that is not an object is copied.
Json without_root_selector(const Json& args);
// Sets "target": {"root": …} of an object; another value becomes {"target", "value"}.
void attach_target(Json& result, const std::filesystem::path& repository);
// The library handler of one table row: targeting, the row's handler, `target`.
toolhost::types::Handler adapt_tool(const registry::ToolEntry& entry, bool hub);

// ----- publishing ---------------------------------------------------------------------

inline constexpr std::string_view kPublishRecovery =
    "the record is written to the local store (.olvet/) only: it is not committed to refs/olvet/store and not on "
    "origin. The next store mutation commits and publishes it, as does `olvet doctor --fix`. Do NOT re-run this "
    "mutation \u2014 the record already exists.";

// Sets "publish" of an object (another value becomes {"publish", "value"}).
void attach_store_sync_result(Json& result, const base::Result<model::git_remote::store::StoreSyncOutcome>& outcome);
// The tools that choose new record ids (issues, decisions): they fetch origin's store
// first, and their answer comes once the change landed, keeping both records of an id
// filed elsewhere meanwhile, so that the id it gives is the one the record keeps.
bool files_records(std::string_view tool);
// The writer turn a filing tool's call took, kept on this thread from its handler to its
// publish, so that no queued publish comes between them.
void keep_turn_for_publish(std::optional<model::project_store::io::LockFile> turn);
std::optional<model::project_store::io::LockFile> take_kept_turn();
// After a successful mutating call: commits the store of the call's repository ("chore(
// olvet): mcp {tool} mutation") and publishes it (a filing tool before it answers, any
// other in the background until it lands), reports `publish`, with what earlier queued
// publishes did that no answer told yet under `earlier`. Never fails; leaves `olvet_admin`
// results alone.
std::optional<std::string> store_publish_hook(const toolhost::types::ToolContext& context, std::string_view tool,
                                              Json& result);

// The owner's startup store sync of one repository.
struct StartupStoreSyncReport {
  std::string store_ref = "refs/olvet/store";
  std::string state = "pending";
  std::string reconcile = "not_run";
  std::optional<std::string> reason;
  std::vector<std::string> paths;
};

Json to_json(const StartupStoreSyncReport& report);

// Records "pending" for the canonical root, then syncs the store ref, brings the working
// store up to it, sweeps unowned substrate and warms the owner's cache on a thread of its
// own, recording the outcome.
std::thread spawn_startup_store_sync(const std::filesystem::path& root);
// The report of this process for the root, if it has one.
std::optional<Json> mcp_startup_store_sync_for(const std::filesystem::path& root);
// The queued publishing of this process for the root, if it queued one: "running", or
// how the last one ended with what no answer told yet (as `publish` is written).
std::optional<Json> queued_publish_for(const std::filesystem::path& root);

// ----- server modes -------------------------------------------------------------------

inline constexpr toolhost::http::Hub kHub{"olvet", 7977};

// The hub's user service: what removal and the unit name need.
toolhost::service::Service hub_service();

// The resident owner configuration for the canonical workspace root of `path`: its
// files in `.olvet/cache` under that root, the drain and health hooks.
toolhost::sidecar::SidecarConfig sidecar_config(const std::filesystem::path& path);
// Shuts the resident owner of the workspace down: true when a running owner went, false
// when none is registered or nothing accepts its connection. An owner that took the
// shutdown (or whose answer did not come in time) is pinged for about 2 s until it is
// gone; one still answering then is a failure, as is an endpoint file that cannot be
// read or parsed or names an address off the loopback interface.
base::Result<bool> retire_resident_owner(const std::filesystem::path& path);
// The defect text of this process's store owners, if any.
std::optional<std::string> owner_health();

// Answers one line with the server; a line calling a mutating tool runs under one lock of
// the process, so that concurrent writers never load the same store state.
toolhost::sidecar::LineHandler serial_writes_line_handler(toolhost::server::McpServer server);

// `mcp`: standard input/output, calls forwarded to the repository's resident owner.
int run_server(const std::filesystem::path& root);
// `mcp --hub`: standard input/output in universal hub mode, without an owner.
int run_hub_stdio(const std::filesystem::path& root);
// `serve`: the universal hub over loopback HTTP.
int run_http_server(const std::filesystem::path& root, std::uint16_t port);
// `mcp-owner`: the repository's resident owner process; 0 or 1.
int run_owner_server(const std::filesystem::path& root);
// `serve --install-service` (install) or `--uninstall-service`; 0 or 1.
int run_service_command(const std::filesystem::path& root, std::uint16_t port, bool install);

}  // namespace olvet::mcp
