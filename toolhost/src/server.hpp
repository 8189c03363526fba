#pragma once
// The description of one MCP tool server, built once by value and shared read-only
// by every thread afterwards: its name and version, launch root, tools, owner texts,
// hooks and switches.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "toolhost/src/registry.hpp"
#include "toolhost/src/resources.hpp"
#include "toolhost/src/response.hpp"
#include "toolhost/src/sidecar.hpp"
#include "toolhost/src/types.hpp"

namespace toolhost::server {

using types::Json;

// The wording and code of resident owner failures.
struct OwnerProse {
  std::string unavailable = "resident owner unavailable \u2014 mutation refused; no changes were made.";
  std::string owner = "resident owner";
  std::string restart = "Restart the app owner process";
  std::int64_t code = -32010;

  std::string ambiguous_commit(std::string_view detail) const;
  std::string reelected_unreachable(std::string_view detail) const;
  std::string down(std::string_view detail) const;
};

// What the dispatch observer learns of one dispatched tool call on standard input/output.
struct NotAnError {
  friend bool operator==(const NotAnError&, const NotAnError&) = default;
};
struct ErrorWithoutKind {
  friend bool operator==(const ErrorWithoutKind&, const ErrorWithoutKind&) = default;
};
struct ErrorKind {
  std::string kind;
  friend bool operator==(const ErrorKind&, const ErrorKind&) = default;
};
using DispatchErrorKind = std::variant<NotAnError, ErrorWithoutKind, ErrorKind>;

struct DispatchRecord {
  std::string tool;
  std::optional<std::string> owner_generation;
  types::ExecutionPolicy route;
  DispatchErrorKind error_kind;
  std::chrono::nanoseconds queued{0};
  std::chrono::nanoseconds total{0};
  std::optional<std::chrono::nanoseconds> local;      // handled without an owner endpoint
  std::optional<std::chrono::nanoseconds> forwarded;  // handled with one
  bool mutating = false;
  bool via_owner = false;
};

using MutationHook = std::function<std::optional<std::string>(const types::ToolContext&, std::string_view tool,
                                                              Json& result)>;
using BeforeTool = std::function<std::optional<types::ToolError>(const types::ToolContext&, std::string_view tool,
                                                                 const Json& arguments)>;
using DispatchObserver = std::function<void(const DispatchRecord&)>;

struct ServerConfig {
  std::string name;
  std::string version;
  types::ToolContext tool_context;
  registry::ToolRegistry registry;
  OwnerProse owner_prose;
  std::string owner_source = "toolhost_sidecar";
  std::string env_prefix;
  std::optional<std::string> instructions;
  std::optional<sidecar::SidecarConfig> sidecar;
  std::optional<std::vector<std::string>> degraded_reads;
  std::shared_ptr<const MutationHook> mutation_hook;
  std::shared_ptr<const BeforeTool> before_tool;
  std::shared_ptr<const DispatchObserver> dispatch_observer;
  // Its presence switches on resources/list, resources/read and the "resources" capability.
  std::shared_ptr<const resources::Provider> resources;
  bool owner_required = true;
  bool inline_dispatch = false;
  // Arguments whose JSON type is not the one their tool's schema declares are refused
  // before the tool runs, with one message for every tool.
  bool checked_argument_types = false;

  static ServerConfig make(std::string name, std::string version, std::filesystem::path root);
  ServerConfig with_instructions(std::string text) &&;
  ServerConfig tool(types::ToolSpec spec) &&;
  // An empty list annotates no read; never calling it annotates every degraded read.
  ServerConfig annotate_degraded_reads(std::vector<std::string> tools) &&;
  ServerConfig with_owner_prose(OwnerProse prose) &&;
  ServerConfig with_before_tool(BeforeTool hook) &&;
  ServerConfig with_checked_argument_types() &&;
  ServerConfig with_mutation_hook(MutationHook hook) &&;
  ServerConfig with_sidecar(sidecar::SidecarConfig config) &&;
  ServerConfig with_dispatch_observer(DispatchObserver observer) &&;
  ServerConfig with_resources(resources::Provider provider) &&;
};

// The protocol version of the per-request style, and every version the server names.
inline constexpr std::string_view kModernProtocolVersion = "2026-07-28";
inline constexpr std::string_view kDefaultProtocolVersion = "2025-06-18";
inline constexpr std::string_view kSupportedProtocolVersions[] = {"2026-07-28", "2025-11-25", "2025-06-18",
                                                                  "2025-03-26", "2024-11-05"};

// A shared handle to one configuration, which no operation changes: it turns one
// JSON-RPC request line into at most one response frame. There is no session;
// `initialize` changes nothing. Called from many threads at once.
class McpServer {
 public:
  static McpServer make(ServerConfig config);

  const ServerConfig& config() const;

  // The answer to one line, or nothing (a notification, a request without an id).
  // A panic of a tool handler or of `before_tool` becomes a -32603 frame; one of the
  // mutation hook, a predicate or the resource provider escapes to the caller.
  std::optional<std::string> handle_line(std::string_view line) const;
  // The request is taken apart: its arguments go to the handler without a copy.
  std::string tools_call(const response::RequestId& id, Json request) const;
  Json initialize_result(const Json& request) const;
  Json discover_result() const;
  std::string resources_read(const response::RequestId& id, const Json& request) const;
  // The local answer to a read when the owner cannot be reached: the result of the
  // reads named by `degraded_reads` (every one when absent) carries "mcp_owner".
  std::optional<std::string> degraded_read_response(std::string_view line, std::string_view error) const;
  // Whether the line is a tools/call whose call mutates.
  bool line_calls_mutating_tool(std::string_view line) const;

  // With an owner endpoint and a `sidecar`, a tools/call with an id goes to the
  // resident owner; everything else is answered here. A failed send is recovered
  // where that is safe: a write the owner may have received is never sent again, and
  // a read falls back to the local, annotated answer.
  std::optional<std::string> handle_line_maybe_remote(std::string_view line,
                                                      const std::optional<sidecar::OwnerEndpoint>& endpoint) const;

 private:
  struct State;
  explicit McpServer(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
};

// Sets "mutation_warning" on an object; any other value becomes {"mutation_warning", "value"}.
void attach_mutation_warning(Json& value, std::string_view warning);

// The "id" of the line, or null when it does not parse or has none.
response::RequestId request_id(std::string_view line);

// handle_line_maybe_remote (handle_line without an endpoint) with every exception
// turned into a -32603 frame, for a line without an id too. The standard
// input/output transport answers every line through it.
std::optional<std::string> handle_line_contained(const McpServer& server, std::string_view line,
                                                 const std::optional<sidecar::OwnerEndpoint>& endpoint);

// The environment prefix of a server name: ASCII letters upper-cased, digits kept,
// every other character one underscore; "TOOLHOST" for an empty name.
std::string default_env_prefix(std::string_view name);

}  // namespace toolhost::server
