#pragma once
// The client side of the resident owner, run inside a tool server: make sure an owner
// of the current build answers (starting one when none does), send it one line, ask
// its health, retire a stale or unhealthy owner under the retirement limit, and find
// or start an owner again after a failed send. Every call blocks its caller; no
// connection outlives a call.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/src/result.hpp"
#include "toolhost/src/sidecar.hpp"

namespace toolhost::sidecar {

// Whether the owner can have received the request: Connect and Write mean it was not
// delivered, Read and Malformed that it was sent and its answer is missing.
enum class SendErrorKind : std::uint8_t { Connect, Write, Read, Malformed };

struct OwnerSendError {
  SendErrorKind kind = SendErrorKind::Connect;
  std::string message;

  friend bool operator==(const OwnerSendError&, const OwnerSendError&) = default;
};

// The owner's answer (nothing when the line produced none), or why there is none.
using SendResult = std::variant<std::optional<std::string>, OwnerSendError>;

// One connection, one request line, one response line: connect within 1 s, read
// time-out `timeout` (at least 1 ms), write time-out 5 s.
SendResult send_line_within(const OwnerEndpoint& endpoint, std::string_view line, std::chrono::milliseconds timeout);
// With the endpoint's own response time-out (0 taken as 1 ms).
SendResult send_line(const OwnerEndpoint& endpoint, std::string_view line);
std::chrono::milliseconds response_timeout_of(const OwnerEndpoint& endpoint);

// The published endpoint when it answers a ping within its own response time-out (or
// `limit` when that is shorter).
std::optional<OwnerEndpoint> answering_endpoint(const SidecarConfig& config,
                                                std::optional<std::chrono::milliseconds> limit = std::nullopt);

// An owner of this build that answers a ping: the published one, else a new child
// process (its own session, null standard streams, reaped by a thread) awaited for
// 3 s, and longer while that process still lives (up to 40 s): it may be slow to
// start or wait for the lock of an owner still ending. A published owner of another
// build is retired first.
base::Result<OwnerEndpoint> ensure_owner_process(const SidecarConfig& config);

// Sends the shutdown line (its outcome ignored) and waits up to 3 s for the process to end.
void retire_stale_owner(const OwnerEndpoint& endpoint);

// owner/health within 5 s; an answer that is not a report from the owner itself is Malformed.
std::variant<OwnerHealthReport, OwnerSendError> query_owner_health(const OwnerEndpoint& endpoint);

struct Reelected {
  OwnerEndpoint endpoint;
};
struct StillRunning {};
struct RecoveryFailed {
  std::string reason;
};
using OwnerRecovery = std::variant<Reelected, StillRunning, RecoveryFailed>;

// After a failed send: the published owner when it answers; nothing changes while
// the failed owner's process lives; else a new owner.
OwnerRecovery recover_owner(const SidecarConfig& config, const OwnerEndpoint& failed);

struct Healthy {};
struct Replaced {
  OwnerEndpoint endpoint;
  RetiredOwner retired;
};
struct Exhausted {
  RetiredOwner retired;
  std::chrono::seconds window;
  std::size_t count = 0;
};
struct ReplacementFailed {
  RetiredOwner retired;
  std::string reason;
};
using OwnerHealthAction = std::variant<Healthy, Replaced, Exhausted, ReplacementFailed>;

inline constexpr std::chrono::seconds kRetirementWindow{600};
inline constexpr std::size_t kRetirementLimit = 3;

// Before each forwarded call: an owner generation judged in the last 5 s (per
// endpoint file) is not asked again; an unhealthy owner is retired and replaced,
// unless the ledger already holds 3 retirements in the last 600 s.
OwnerHealthAction enforce_owner_health(const SidecarConfig& config, const OwnerEndpoint& endpoint);

}  // namespace toolhost::sidecar
