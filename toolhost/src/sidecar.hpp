#pragma once
// What a tool server and the resident owner process of its repository share: the
// owner configuration and the endpoint file `mcp-owner.json` that a running owner
// writes into the configuration's cache directory.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

namespace toolhost::sidecar {

// The content of `mcp-owner.json`.
struct OwnerEndpoint {
  std::string addr;  // host:port, IPv6 in brackets
  std::string token;
  std::uint32_t pid = 0;
  std::string fingerprint;
  std::uint64_t response_timeout_ms = 300000;
  std::string generation;

  friend bool operator==(const OwnerEndpoint&, const OwnerEndpoint&) = default;
};

struct SidecarConfig {
  std::string name;
  std::string version = "0";
  std::filesystem::path root;
  std::filesystem::path cache_dir;
  std::vector<std::string> owner_args{"mcp-owner"};
  std::string exe_name;
  std::optional<std::filesystem::path> watch_path;
  std::optional<std::string> idle_timeout_env;
  std::chrono::milliseconds idle_timeout{600'000};
  std::chrono::milliseconds response_timeout{300'000};

  static SidecarConfig make(std::string name, std::filesystem::path root, std::filesystem::path cache_dir);
  SidecarConfig with_owner_args(std::vector<std::string> args) &&;
  SidecarConfig with_idle_timeout_env(std::string variable) &&;

  // `cache_dir`/mcp-owner.json.
  std::filesystem::path endpoint_path() const;
};

// Parses the endpoint file's text: unknown keys skipped, a repeated key refused, an
// array of the values in key order accepted.
base::Result<OwnerEndpoint> parse_endpoint(std::string_view text);

// The endpoint of the configuration's owner; nothing when the file cannot be read or parsed.
std::optional<OwnerEndpoint> read_endpoint(const SidecarConfig& config);

// Whether the process exists and is not a zombie (a process of another user counts as alive).
bool process_is_alive(std::uint32_t pid);

}  // namespace toolhost::sidecar
