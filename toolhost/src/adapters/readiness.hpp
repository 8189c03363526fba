// Whether an agent host has a program's tool servers registered, per host.
#pragma once

#include <optional>
#include <string>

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

}  // namespace toolhost::adapters
