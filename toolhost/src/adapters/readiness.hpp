// Whether an agent host has a program's tool servers registered, per host.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace toolhost::adapters {

// The state of one host configuration file.
struct HostConfigFact {
  std::string state;  // "absent", "unreadable", "drifted", "current", "shadowed"
  std::string path;   // display text
  std::optional<std::string> detail;

  friend bool operator==(const HostConfigFact&, const HostConfigFact&) = default;
};

struct HostReadinessReport {
  std::string host;  // "Claude Code" or "Codex"
  HostConfigFact user_registration;
  HostConfigFact repository_adapter;
  std::string effective_source;  // "user", "repository", "both", "none"
  std::string connectivity = "unchecked";
  bool configured = false;
  std::string result;
  std::optional<std::string> primary_action;
  std::optional<std::string> secondary_action;

  friend bool operator==(const HostReadinessReport&, const HostReadinessReport&) = default;
};

struct HostServer;

// The state of Claude Code's (`mcpServers`) or Codex's (`mcp_servers`) file for the
// servers: "absent", "unreadable", "drifted" or "current". Only reads.
HostConfigFact inspect_claude_config(const std::filesystem::path& path, const std::vector<HostServer>& servers);
HostConfigFact inspect_codex_config(const std::filesystem::path& path, const std::vector<HostServer>& servers);

// Which registration takes effect for the host, whether it works, and what to do next.
HostReadinessReport build_readiness(std::string host, HostConfigFact user, HostConfigFact repository);

}  // namespace toolhost::adapters
