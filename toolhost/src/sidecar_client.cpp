/*
 * Keeps a client in touch with one resident owner process, whose address and token come from an
 * endpoint file. Traffic goes through a single exchange that connects, writes a line, reads a line
 * and sorts failures by the stage they happened at. Starting, recovering and replacing an owner
 * build on that exchange and on a check of the process id. The health check adds shared state: a
 * process-wide memo of recent verdicts under a mutex, and a retirement ledger that is written
 * before an owner is told to stop.
 */
#include "toolhost/src/sidecar_client.hpp"

#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "toolhost/src/json_line.hpp"
#include "toolhost/src/socket.hpp"

namespace toolhost::sidecar {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kConnectTimeout = 1s;
constexpr auto kWriteTimeout = 5s;
constexpr auto kHealthTimeout = 5s;
constexpr auto kStartWait = 3s;
// A started owner still alive after kStartWait is starting slowly (a loaded machine, a
// big program to load) or waiting for the election lock of an owner that is still
// ending: it is waited for until it publishes or ends, but no longer than this.
constexpr auto kStartLimit = 40s;
constexpr auto kRetireWait = 3s;
constexpr auto kPollStep = 25ms;
// A response line longer than this is not read to its end: no answer of a tool comes
// near it, and a listener that streams without end must not exhaust the client.
constexpr std::size_t kMaxResponseBytes = std::size_t{64} << 20;

OwnerSendError send_error(SendErrorKind kind, std::string_view what, std::string_view detail) {
  return OwnerSendError{kind, fmt::format("{}: {}", what, detail)};
}

// Any response counts, a null one included: the variant then holds an optional, empty or not. The
// text itself is not looked at.
bool answered(const SendResult& result) { return std::holds_alternative<std::optional<std::string>>(result); }

std::uint64_t unix_seconds_now() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(d).count()));
}

void remove_endpoint_file(const SidecarConfig& config) {
  std::error_code ec;
  fs::remove(config.endpoint_path(), ec);
}

// Starts the owner executable in a session of its own, so that it outlives this
// client, with null standard streams and no descriptor of ours beyond them: its pid.
base::Result<int> spawn_owner(const SidecarConfig& config, const fs::path& exe) {
  base::process::Command command{exe.string(), config.owner_args};
  command.cwd = config.root.string();
  const auto started = base::process::start_detached(std::move(command));
  if (const auto* failed = std::get_if<base::process::Failed>(&started)) {
    return base::error(fmt::format("failed to spawn resident MCP owner: {}", failed->message));
  }
  return std::get<int>(started);
}

struct MemoEntry {
  std::chrono::steady_clock::time_point at;
  std::optional<RetiredOwner> retired;
};

struct Memo {
  std::mutex mutex;
  std::unordered_map<std::string, MemoEntry> entries;
};

// Process-wide and never destroyed: calls may still run while the process exits.
Memo& health_memo() {
  static Memo& m = *new Memo;
  return m;
}

std::unique_lock<std::mutex> lock_memo() { return std::unique_lock(health_memo().mutex); }

}  // namespace

std::optional<OwnerEndpoint> answering_endpoint(const SidecarConfig& config, std::optional<std::chrono::milliseconds> limit) {
  auto endpoint = read_endpoint(config);
  if (!endpoint) return std::nullopt;
  // The limit can only shorten the wait: with a limit of 2000 ms, an endpoint time-out of 60000
  // gives 2000 and one of 500 stays 500.
  const auto timeout = limit ? std::min(*limit, response_timeout_of(*endpoint)) : response_timeout_of(*endpoint);
  if (answered(send_line_within(*endpoint, kPingLine, timeout))) return endpoint;
  return std::nullopt;
}

std::chrono::milliseconds response_timeout_of(const OwnerEndpoint& endpoint) {
  // The published number is unsigned 64-bit. It is clamped to 1..2147483647 before it becomes a
  // signed millisecond count, so a huge value cannot turn negative.
  const auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return std::chrono::milliseconds(std::max<std::uint64_t>(1, std::min(endpoint.response_timeout_ms, most)));
}

SendResult send_line_within(const OwnerEndpoint& endpoint, std::string_view line, std::chrono::milliseconds timeout) {
  auto address = socket::parse_address(endpoint.addr);
  if (!address.ok()) return send_error(SendErrorKind::Connect, "failed to connect to resident MCP owner", address.message());
  auto fd = socket::connect_within(*address, kConnectTimeout);
  if (!fd.ok()) return send_error(SendErrorKind::Connect, "failed to connect to resident MCP owner", fd.message());
  // From here to the end of the write a failure is reported as Write, even when only a time-out
  // could not be set, since the owner has no whole request yet.
  if (auto s = socket::set_read_timeout(fd->get(), std::max(timeout, std::chrono::milliseconds(1))); !s) {
    return send_error(SendErrorKind::Write, "failed to set MCP owner read timeout", s.message());
  }
  if (auto s = socket::set_write_timeout(fd->get(), kWriteTimeout); !s) {
    return send_error(SendErrorKind::Write, "failed to set MCP owner write timeout", s.message());
  }
  std::string request = encode_owner_request(OwnerRequest{endpoint.token, std::string(line)});
  request += '\n';
  if (auto s = socket::send_all(fd->get(), request); !s) {
    return send_error(SendErrorKind::Write, "failed to write MCP owner request", s.message());
  }
  socket::Reader reader(fd->get());
  std::string answer;
  switch (reader.read_line(answer, kMaxResponseBytes)) {
    case socket::Reader::Got::Failed:
      return send_error(SendErrorKind::Read, "failed to read MCP owner response", reader.error());
    case socket::Reader::Got::TooLong:
      return send_error(SendErrorKind::Read, "failed to read MCP owner response",
                        fmt::format("response line longer than {} bytes", kMaxResponseBytes));
    case socket::Reader::Got::End:
      answer.clear();
      break;
    case socket::Reader::Got::Line:
      break;
  }
  auto response = parse_owner_response(base::unicode::trim_end_view(answer));
  if (!response.ok()) return send_error(SendErrorKind::Malformed, "malformed MCP owner response", response.message());
  return std::move(response->response);
}

SendResult send_line(const OwnerEndpoint& endpoint, std::string_view line) {
  return send_line_within(endpoint, line, response_timeout_of(endpoint));
}

base::Result<OwnerEndpoint> ensure_owner_process(const SidecarConfig& config) {
  if (auto endpoint = read_endpoint(config)) {
    if (answered(send_line(*endpoint, kPingLine))) {
      if (current_build_fingerprint(config) == endpoint->fingerprint) return std::move(*endpoint);
      retire_stale_owner(*endpoint);
    }
  }
  // The file now names no owner, a silent one or the one just retired. Left in place, it would
  // make the loop below ping that address and spend up to a whole response time-out on it.
  remove_endpoint_file(config);
  auto exe = resolve_owner_exe(config.exe_name);
  if (!exe.ok()) return exe.error();
  auto child = spawn_owner(config, *exe);
  if (!child.ok()) return child.error();
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    // Any owner that answers will do, not just the child: when two clients each start one, the
    // process that loses the election stands back and both clients use the winner.
    if (auto endpoint = answering_endpoint(config)) return std::move(*endpoint);
    const auto waited = std::chrono::steady_clock::now() - started;
    // A child that dies after 1 s does not end the wait before 3 s, since another process may
    // still publish. One alive at 3 s is polled on until it dies or 40 s have passed.
    if (waited >= kStartWait && (waited >= kStartLimit || !process_is_alive(static_cast<std::uint32_t>(*child)))) {
      return base::error("resident MCP owner did not publish a usable endpoint");
    }
    std::this_thread::sleep_for(kPollStep);
  }
}

void retire_stale_owner(const OwnerEndpoint& endpoint) {
  (void)send_line(endpoint, kShutdownLine);
  // The deadline starts after the shutdown exchange, which has its own time-out. An owner still
  // alive at the end is left to itself, and its successor waits for the election lock.
  const auto deadline = std::chrono::steady_clock::now() + kRetireWait;
  while (process_is_alive(endpoint.pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollStep);
  }
}

std::variant<OwnerHealthReport, OwnerSendError> query_owner_health(const OwnerEndpoint& endpoint) {
  SendResult sent = send_line_within(endpoint, kHealthLine, kHealthTimeout);
  if (auto* error = std::get_if<OwnerSendError>(&sent)) return std::move(*error);
  const auto& answer = std::get<std::optional<std::string>>(sent);
  auto malformed = [](std::string message) { return OwnerSendError{SendErrorKind::Malformed, std::move(message)}; };
  if (!answer) return malformed("resident MCP owner returned no health frame");
  Json frame;
  if (auto s = json_line::parse(*answer, frame); !s) return malformed("malformed owner health frame: " + s.message());
  if (!frame.is_object() || !frame.contains("result")) {
    return malformed("resident MCP owner did not answer owner/health: " + *answer);
  }
  auto report = parse_health_report(base::json::dump_compact(frame["result"]));
  if (!report.ok()) return malformed("malformed owner health report: " + report.message());
  // The owner fills in the generation from its own endpoint, and enforce_owner_health needs it to
  // tell the old owner from its replacement.
  if (report->generation.empty()) {
    return malformed(
        "owner health report carries no runtime generation, so it did not come from the owner control plane: " +
        *answer);
  }
  return std::move(*report);
}

OwnerRecovery recover_owner(const SidecarConfig& config, const OwnerEndpoint& failed) {
  if (auto endpoint = answering_endpoint(config)) return Reelected{std::move(*endpoint)};
  // An owner that is alive but silent may be busy with a call, so neither its file nor its process
  // is touched.
  if (process_is_alive(failed.pid)) return StillRunning{};
  remove_endpoint_file(config);
  auto started = ensure_owner_process(config);
  if (!started.ok()) return RecoveryFailed{started.message()};
  return Reelected{std::move(*started)};
}

OwnerHealthAction enforce_owner_health(const SidecarConfig& config, const OwnerEndpoint& endpoint) {
  const std::string key = config.endpoint_path().string() + "|" + endpoint.generation;
  std::optional<RetiredOwner> retired;
  {
    auto held = lock_memo();
    auto& entries = health_memo().entries;
    const auto now = std::chrono::steady_clock::now();
    auto it = entries.find(key);
    // The cast drops fractions: an entry 4.9 s old counts as 4 and still holds, one of 5.0 s does
    // not.
    if (it != entries.end() && std::chrono::duration_cast<std::chrono::seconds>(now - it->second.at).count() <= 4) {
      if (!it->second.retired) return Healthy{};
      retired = it->second.retired;
    } else {
      // Entered as healthy before the query starts, so that parallel calls for this owner go ahead
      // instead of asking it too.
      entries.insert_or_assign(key, MemoEntry{now, std::nullopt});
    }
  }
  if (!retired) {
    auto health = query_owner_health(endpoint);
    const auto* report = std::get_if<OwnerHealthReport>(&health);
    // Only an owner that itself reports Unhealthy is retired. A failed or malformed query passes
    // as Healthy and stays so in the memo until the entry is 5 s old.
    if (report == nullptr || report->state != OwnerHealthState::Unhealthy) return Healthy{};
    retired = RetiredOwner{report->pid, report->generation, report->fingerprint, report->detail};
    auto held = lock_memo();
    // Stamped anew, since the query may have used up most of the 5 s.
    health_memo().entries.insert_or_assign(key, MemoEntry{std::chrono::steady_clock::now(), retired});
  }

  const std::uint64_t now = unix_seconds_now();
  // With now at 1000 the window starts at 400: a record of 400 counts, while one of 399 or one
  // later than now is dropped. Below 600 the subtraction would wrap, so the start is 0.
  const std::uint64_t window_start = now >= 600 ? now - 600 : 0;
  RetirementLedger ledger = read_ledger(config);
  std::erase_if(ledger.retirements,
                [&](const RetirementRecord& r) { return r.at_unix < window_start || r.at_unix > now; });
  if (ledger.retirements.size() >= kRetirementLimit) {
    return Exhausted{*retired, kRetirementWindow, ledger.retirements.size()};
  }
  // Recorded before the owner is stopped: if the ledger cannot be written, nothing is retired, as
  // an uncounted retirement would escape the limit.
  ledger.retirements.push_back(RetirementRecord{now, retired->pid, retired->generation});
  if (!write_ledger(config, ledger)) return Exhausted{*retired, kRetirementWindow, ledger.retirements.size()};

  retire_stale_owner(endpoint);
  auto started = ensure_owner_process(config);
  if (!started.ok()) return ReplacementFailed{*retired, started.message()};
  // ensure_owner_process returns whichever owner answers, so an old one that outlived the wait and
  // still serves can come back here.
  if (started->generation == retired->generation) {
    return ReplacementFailed{*retired, "the same owner runtime is still registered after retirement"};
  }
  return Replaced{std::move(*started), *retired};
}

}  // namespace toolhost::sidecar
