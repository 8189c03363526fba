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

  static ServerConfig make(std::string name, std::string version, std::filesystem::path root);
  ServerConfig with_instructions(std::string text) &&;
  ServerConfig tool(types::ToolSpec spec) &&;
  // An empty list annotates no read; never calling it annotates every degraded read.
  ServerConfig annotate_degraded_reads(std::vector<std::string> tools) &&;
  ServerConfig with_owner_prose(OwnerProse prose) &&;
  ServerConfig with_before_tool(BeforeTool hook) &&;
  ServerConfig with_mutation_hook(MutationHook hook) &&;
  ServerConfig with_sidecar(sidecar::SidecarConfig config) &&;
  ServerConfig with_dispatch_observer(DispatchObserver observer) &&;
  ServerConfig with_resources(resources::Provider provider) &&;
};

// The environment prefix of a server name: ASCII letters upper-cased, digits kept,
// every other character one underscore; "TOOLHOST" for an empty name.
std::string default_env_prefix(std::string_view name);

}  // namespace toolhost::server
