#pragma once
// What a tool server and the resident owner process of its repository share: the
// owner configuration, the three files of its cache directory (the endpoint
// `mcp-owner.json`, the election lock `mcp-owner.lock`, the retirement ledger
// `mcp-owner-retirements.json`), the identity of one owner run, and the records of
// the loopback protocol. The JSON files are compact, keys in declared order, written
// in place and readable by their owner only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/file_lock.hpp"
#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "toolhost/src/response.hpp"

namespace toolhost::sidecar {

using Json = base::json::Json;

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

enum class OwnerHealthState : std::uint8_t { Ready, Unhealthy, Unknown };

// What an application's health hook answers.
struct OwnerHealth {
  OwnerHealthState state = OwnerHealthState::Unknown;
  std::optional<std::string> detail;

  friend bool operator==(const OwnerHealth&, const OwnerHealth&) = default;
};

using DrainHook = std::function<void()>;
using HealthHook = std::function<OwnerHealth()>;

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
  // Shared by every copy of the configuration.
  std::shared_ptr<const DrainHook> drain;
  std::shared_ptr<const HealthHook> health;

  static SidecarConfig make(std::string name, std::filesystem::path root, std::filesystem::path cache_dir);
  SidecarConfig with_owner_args(std::vector<std::string> args) &&;
  SidecarConfig with_idle_timeout_env(std::string variable) &&;
  SidecarConfig with_drain(DrainHook hook) &&;
  // Stored behind guarded_health_hook.
  SidecarConfig with_health(HealthHook hook) &&;

  // `cache_dir`/mcp-owner.json, mcp-owner.lock and mcp-owner-retirements.json.
  std::filesystem::path endpoint_path() const;
  std::filesystem::path lock_path() const;
  std::filesystem::path ledger_path() const;

  // The variable named by `idle_timeout_env` in milliseconds (an optional '+' and
  // decimal digits; 0 is accepted), else `idle_timeout`.
  std::chrono::milliseconds effective_idle_timeout() const;
  void run_drain() const;
  // "unknown" with "no application health hook is configured" without a hook.
  OwnerHealth run_health() const;
};

// Parses the endpoint file's text: unknown keys skipped, a repeated key refused, an
// array of the values in key order accepted.
base::Result<OwnerEndpoint> parse_endpoint(std::string_view text);
std::string encode_endpoint(const OwnerEndpoint& endpoint);

// The endpoint of the configuration's owner; nothing when the file cannot be read or
// parsed, or when it names a host other than 127.0.0.1 or ::1 (the file lies in the
// working tree, and calls carry the owner's token).
std::optional<OwnerEndpoint> read_endpoint(const SidecarConfig& config);
// Whether a host:port names 127.0.0.1 or [::1].
bool is_loopback_addr(std::string_view addr);
// Creates the cache directory when missing and writes the file in place, owner-only.
base::Status write_endpoint(const SidecarConfig& config, const OwnerEndpoint& endpoint);

// Whether the process exists and is not a zombie (a process of another user counts as alive).
bool process_is_alive(std::uint32_t pid);

// ----- the retirement ledger ------------------------------------------------------

struct RetirementRecord {
  std::uint64_t at_unix = 0;
  std::uint32_t pid = 0;
  std::string generation;

  friend bool operator==(const RetirementRecord&, const RetirementRecord&) = default;
};

struct RetirementLedger {
  std::vector<RetirementRecord> retirements;

  friend bool operator==(const RetirementLedger&, const RetirementLedger&) = default;
};

base::Result<RetirementLedger> parse_ledger(std::string_view text);
std::string encode_ledger(const RetirementLedger& ledger);
// An unreadable or invalid file is an empty ledger.
RetirementLedger read_ledger(const SidecarConfig& config);
base::Status write_ledger(const SidecarConfig& config, const RetirementLedger& ledger);

// ----- the election lock ----------------------------------------------------------

// An exclusive flock on `mcp-owner.lock`, held while this value lives (the owner
// keeps it for its whole life; the kernel lets it go with the process).
struct OwnerLock {
  // Nothing when another process holds the lock.
  static base::Result<std::optional<OwnerLock>> try_acquire(const SidecarConfig& config);

  base::file_lock::Held held;
};

// ----- identity of one owner run --------------------------------------------------

// 32 random bytes as 64 hexadecimal digits: a token no other local user can rebuild.
base::Result<std::string> new_token();
// 16 random bytes as 32 hexadecimal digits, else "degraded-{pid}-{nanos}-{counter}".
std::string new_generation();
// "{version}+{size}-{mtime in ns}" of the executable resolve_owner_exe finds, or
// "{version}+" when there is none.
std::string current_build_fingerprint(const SidecarConfig& config);
// The running executable (without the kernel's " (deleted)" when it was replaced),
// else its file name (or `name`) on PATH.
base::Result<std::filesystem::path> resolve_owner_exe(std::string_view name);

// Compares a token sent by a peer with ours in time that depends on the lengths only.
bool same_token(std::string_view ours, std::string_view theirs);

// ----- the loopback protocol ------------------------------------------------------

inline constexpr std::string_view kPingLine = R"({"jsonrpc":"2.0","id":0,"method":"ping"})";
inline constexpr std::string_view kHealthLine = R"({"jsonrpc":"2.0","id":0,"method":"owner/health"})";
inline constexpr std::string_view kShutdownLine = R"({"jsonrpc":"2.0","id":0,"method":"owner/shutdown"})";

struct OwnerRequest {
  std::string token;
  std::string line;

  friend bool operator==(const OwnerRequest&, const OwnerRequest&) = default;
};

struct OwnerResponse {
  std::optional<std::string> response;  // null: the line produced no answer

  friend bool operator==(const OwnerResponse&, const OwnerResponse&) = default;
};

base::Result<OwnerRequest> parse_owner_request(std::string_view text);
std::string encode_owner_request(const OwnerRequest& request);
base::Result<OwnerResponse> parse_owner_response(std::string_view text);
std::string encode_owner_response(const OwnerResponse& response);

// The result of owner/health.
struct OwnerHealthReport {
  OwnerHealthState state = OwnerHealthState::Unknown;
  std::optional<std::string> detail;
  std::uint32_t pid = 0;
  std::string fingerprint;
  std::string generation;

  friend bool operator==(const OwnerHealthReport&, const OwnerHealthReport&) = default;
};

// Reads an object (unknown keys ignored) or an array of state, detail (null
// allowed), pid, fingerprint and generation.
base::Result<OwnerHealthReport> parse_health_report(std::string_view text);
// As a JSON value: keys sorted, "detail" left out when there is none.
Json health_report_json(const OwnerHealthReport& report);

// An owner that health enforcement retired.
struct RetiredOwner {
  std::uint32_t pid = 0;
  std::string generation;
  std::string fingerprint;
  std::optional<std::string> detail;

  // "pid {} generation {} build {}" ("<none>" for an empty value), then ": {detail}".
  std::string text() const;
  friend bool operator==(const RetiredOwner&, const RetiredOwner&) = default;
};

// The "method" of a JSON object line.
std::optional<std::string> line_method(std::string_view line);
// The "id" of the line, or null.
response::RequestId line_id(std::string_view line);

// The health hook as the owner calls it: on a thread of its own, at most 2 s; one
// call at a time ("a previous application health hook invocation has not returned"
// while one is still running), a panic as "unknown".
HealthHook guarded_health_hook(HealthHook hook);

}  // namespace toolhost::sidecar

namespace base::enum_words {

template <>
struct EnumWords<toolhost::sidecar::OwnerHealthState> {
  static constexpr std::string_view name = "OwnerHealthState";
  static constexpr std::array<std::string_view, 3> words = {"ready", "unhealthy", "unknown"};
};

}  // namespace base::enum_words
