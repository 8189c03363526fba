#pragma once
// `override cat`: any readable file printed exactly as stored, inside the root or not,
// each read that is not auto-allowed recorded first as one line of the session audit,
// `.morvex/session-audit.jsonl` under the root.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace morvex::commands::override_cmd {

// One line of the session audit; its JSON keys stand in this order.
struct AuditEntry {
  std::string timestamp;  // UTC, whole seconds: "YYYY-MM-DDTHH:MM:SSZ"
  std::string command = "override cat";
  std::string file;
  friend bool operator==(const AuditEntry&, const AuditEntry&) = default;
};

// The entry as one compact JSON object: "timestamp", "command", "file".
std::string audit_line(const AuditEntry& entry);

// The audit's timestamp of a time in seconds since the Unix epoch.
std::string audit_timestamp(std::int64_t unix_seconds);

// Whether reading `target` needs no audit line: root and target canonicalise, the
// target lies directly in the root, and its extension is json, toml, yaml, yml or lock.
bool auto_allowed(const std::filesystem::path& root, const std::filesystem::path& target);

// Prints `file` (relative to `root` unless absolute) unchanged, or the binary marker for
// a file with a zero byte in its first 512 bytes, after auditing the read.
base::Status override_cat_cmd(const std::filesystem::path& root, std::string_view file);

}  // namespace morvex::commands::override_cmd
