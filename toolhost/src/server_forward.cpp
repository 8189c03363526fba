/*
 * Sends a tools/call line to the resident owner and settles what the client hears when that fails.
 * handle_line_maybe_remote answers other lines locally, has the owner's health enforced, and sends
 * to the endpoint that results. After a failed send, a write ends in the owner's answer or an
 * error frame, a read in the owner's answer or the local degraded one. Forwarding carries the
 * state of one such call through these steps. handle_line_contained wraps the local and the remote
 * path alike, so that an exception becomes an error frame.
 */
#include <unistd.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "toolhost/src/json_line.hpp"
#include "toolhost/src/server.hpp"
#include "toolhost/src/sidecar_client.hpp"

namespace toolhost::server {

using response::RequestId;
using sidecar::OwnerEndpoint;
using sidecar::OwnerSendError;
using sidecar::SendErrorKind;

namespace {

// One write per line, so that lines of concurrent calls never interleave.
void diagnostic(const std::string& text) {
  const std::string line = text + "\n";
  (void)!::write(2, line.data(), line.size());
}

// Whether the owner may already have run the line: a response that could not be read or understood
// comes after the request went out. Other kinds count as undelivered, which permits sending a
// write again.
bool delivered(SendErrorKind kind) { return kind == SendErrorKind::Read || kind == SendErrorKind::Malformed; }

// Holds references and a view into the caller's data, so it must not outlive the call that builds
// it.
struct Forwarding {
  const McpServer& server;
  const ServerConfig& config;
  const sidecar::SidecarConfig& sidecar;
  std::string_view line;
  RequestId id;

  // Owner failures share the configured code, so a client tells them apart by kind and
  // `retry_safe`. The flag is false when a write may have committed and when automatic replacement
  // has been given up.
  std::string owner_error(std::string message, std::string_view kind, bool retry_safe) const {
    const auto error = types::ToolError::make(config.owner_prose.code, std::move(message), std::string(kind))
                           .with_data(Json{{"retry_safe", retry_safe}});
    return response::error_frame_for(id, error);
  }
  std::string exhausted(const sidecar::Exhausted& e) const {
    const OwnerProse& p = config.owner_prose;
    // Whole minutes rounded down, but at least 1: a window of 150 seconds reads as 2, one of 45
    // seconds as 1 instead of 0.
    const auto minutes = std::max<std::int64_t>(1, e.window.count() / 60);
    const std::string reports = e.retired.detail ? fmt::format(" It reports: {}.", *e.retired.detail) : std::string();
    return owner_error(
        fmt::format("{} The {} reports its own state unusable.{} It has been replaced automatically {} time(s) in the "
                    "last {} minute(s) and came back unhealthy, so no further automatic replacement will be "
                    "attempted. {}, and check the application's own health before retrying.",
                    p.unavailable, p.owner, reports, e.count, minutes, p.restart),
        "owner_unhealthy", false);
  }
  std::string down(std::string_view reason) const { return owner_error(config.owner_prose.down(reason), "owner_unhealthy", true); }
  std::string still_running() const {
    return owner_error(fmt::format("{} The {} is running but did not respond in time. Retry in a moment.",
                                   config.owner_prose.unavailable, config.owner_prose.owner),
                       "owner_unhealthy", true);
  }
  std::string transport_failure(std::string_view detail) const {
    return owner_error(config.owner_prose.reelected_unreachable(detail), "transport_failure", true);
  }
  std::string outcome_unknown(std::string_view detail) const {
    return owner_error(config.owner_prose.ambiguous_commit(detail), "outcome_unknown", false);
  }
  std::optional<std::string> degraded(std::string_view error) const { return server.degraded_read_response(line, error); }

  sidecar::SendResult send(const OwnerEndpoint& endpoint) const {
    return sidecar::send_line_within(endpoint, line, sidecar::response_timeout_of(endpoint));
  }

  // A delivered failure returns before any recovery, because a newly elected owner would invite a
  // second send of a write that may have committed.
  std::optional<std::string> mutating_after(const OwnerSendError& first, const OwnerEndpoint& target) const {
    if (delivered(first.kind)) return outcome_unknown(first.message);
    const sidecar::OwnerRecovery recovery = sidecar::recover_owner(sidecar, target);
    if (const auto* r = std::get_if<sidecar::Reelected>(&recovery)) {
      // The line is sent again once only. A second failure is just classified: Read gives
      // outcome_unknown with `retry_safe` false, an undelivered one gives transport_failure with
      // true.
      sidecar::SendResult again = send(r->endpoint);
      if (auto* answer = std::get_if<std::optional<std::string>>(&again)) return std::move(*answer);
      const auto& second = std::get<OwnerSendError>(again);
      return delivered(second.kind) ? outcome_unknown(second.message) : transport_failure(second.message);
    }
    if (std::holds_alternative<sidecar::StillRunning>(recovery)) return still_running();
    // Any further alternative of OwnerRecovery needs its own branch above, otherwise this get
    // throws.
    return down(std::get<sidecar::RecoveryFailed>(recovery).reason);
  }

  // Needs no check for delivery, since repeating a read changes nothing. An owner still running
  // and a failed recovery both end in the degraded answer with the first error; after a second
  // send its own error is reported.
  std::optional<std::string> reading_after(const OwnerSendError& first, const OwnerEndpoint& target) const {
    const sidecar::OwnerRecovery recovery = sidecar::recover_owner(sidecar, target);
    if (const auto* r = std::get_if<sidecar::Reelected>(&recovery)) {
      sidecar::SendResult again = send(r->endpoint);
      if (auto* answer = std::get_if<std::optional<std::string>>(&again)) return std::move(*answer);
      return degraded(std::get<OwnerSendError>(again).message);
    }
    return degraded(first.message);
  }
};

}  // namespace

std::optional<std::string> McpServer::handle_line_maybe_remote(std::string_view line,
                                                               const std::optional<OwnerEndpoint>& endpoint) const {
  const ServerConfig& config = this->config();
  if (!endpoint || !config.sidecar) return handle_line(line);
  Json request;
  json_line::Parsed parsed;
  if (!json_line::parse(line, request, &parsed) || !request.is_object()) return handle_line(line);
  auto method = request.find("method");
  auto id = request.find("id");
  // An id of null counts as present and is forwarded; only a line with no id member stays local
  // here.
  if (method == request.end() || !method->is_string() || *method != "tools/call" || id == request.end()) {
    return handle_line(line);
  }
  const Forwarding f{*this, config, *config.sidecar, line, RequestId::from_text(json_line::id_text(*id, parsed.raw_id))};

  // A copy, because a replacement may take its place below, and recovery must be given the
  // endpoint the line was really sent to.
  OwnerEndpoint target = *endpoint;
  const sidecar::OwnerHealthAction action = sidecar::enforce_owner_health(*config.sidecar, target);
  if (const auto* replaced = std::get_if<sidecar::Replaced>(&action)) {
    diagnostic(fmt::format("{} mcp: retired unhealthy resident owner ({}); replacement generation {}", config.name,
                           replaced->retired.text(), replaced->endpoint.generation));
    target = replaced->endpoint;
  } else if (const auto* exhausted = std::get_if<sidecar::Exhausted>(&action)) {
    diagnostic(fmt::format("{} mcp: resident owner unhealthy ({}); {} automatic retirements in the last {}s \u2014 not retrying",
                           config.name, exhausted->retired.text(), exhausted->count, exhausted->window.count()));
    return f.exhausted(*exhausted);
  } else if (const auto* failed = std::get_if<sidecar::ReplacementFailed>(&action)) {
    diagnostic(fmt::format("{} mcp: resident owner unhealthy ({}); no replacement could be elected: {}", config.name,
                           failed->retired.text(), failed->reason));
    return f.down(failed->reason);
  }

  sidecar::SendResult sent = f.send(target);
  // An empty answer is a success too and is passed on as it is.
  if (auto* answer = std::get_if<std::optional<std::string>>(&sent)) return std::move(*answer);
  const auto& error = std::get<OwnerSendError>(sent);
  if (line_calls_mutating_tool(line)) return f.mutating_after(error, target);
  return f.reading_after(error, target);
}

std::optional<std::string> handle_line_contained(const McpServer& server, std::string_view line,
                                                 const std::optional<OwnerEndpoint>& endpoint) {
  try {
    return endpoint ? server.handle_line_maybe_remote(line, endpoint) : server.handle_line(line);
  } catch (...) {
    // The id is read from the line afresh, as nothing parsed inside the try is still in scope.
    return response::error_frame_kinded(
        request_id(line), -32603,
        fmt::format("Internal error: request handling panicked: {}", types::panic_message(std::current_exception())),
        "internal");
  }
}

}  // namespace toolhost::server
