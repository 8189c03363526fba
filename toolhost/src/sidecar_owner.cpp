#include "toolhost/src/sidecar_owner.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/freed_memory.hpp"
#include "base/src/unicode.hpp"
#include "toolhost/src/sidecar_client.hpp"
#include "toolhost/src/socket.hpp"
#include "toolhost/src/types.hpp"

namespace toolhost::sidecar {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A request line is read whole before its token is checked: no more than this.
constexpr std::size_t kMaxRequestBytes = std::size_t{16} << 20;
constexpr auto kConnectionTimeout = 30s;
constexpr auto kPollSlice = 25ms;
constexpr auto kEndWait = 2s;
// How long a process that lost the election waits for the lock while no owner answers.
constexpr auto kElectionWait = 30s;
// Its ping of a published owner: one that took the connection but is stopped does not
// hold it up for the owner's whole response time-out.
constexpr auto kElectionPing = 2s;

constexpr std::string_view kShutdownAnswer = R"({"jsonrpc":"2.0","result":{"status":"shutting_down"}})";

void end_process() {
  std::fflush(nullptr);
  ::_exit(0);
}

std::int64_t now_ns() { return Clock::now().time_since_epoch().count(); }

std::filesystem::path watched_path(const SidecarConfig& config) {
  return config.watch_path ? *config.watch_path : config.root;
}

// The election lock. While another process holds it and no owner answers at the
// published endpoint, it is waited for: an owner that stopped serving holds it until
// its drain has ended, which can outlast the wait of the client that started this
// process, and that client would then find no owner at all. An owner that answers
// keeps the repository, and this process is not needed.
base::Result<std::optional<OwnerLock>> elect(const SidecarConfig& config) {
  const auto deadline = Clock::now() + kElectionWait;
  for (;;) {
    auto lock = OwnerLock::try_acquire(config);
    if (!lock.ok() || *lock) return lock;
    std::error_code ec;
    const bool watched_gone = !std::filesystem::exists(watched_path(config), ec) && !ec;
    if (Clock::now() >= deadline || watched_gone || answering_endpoint(config, kElectionPing)) {
      return std::optional<OwnerLock>();
    }
    std::this_thread::sleep_for(kPollSlice);
  }
}

// Once the owner stops serving: its endpoint file is written no more, and removed when
// it still names this owner. While this process lives it holds the election lock, so no
// other owner writes the file meanwhile: one that names another process stays.
void withdraw_endpoint(const SidecarConfig& config, const OwnerEndpoint& own, OwnerState& state) {
  const std::lock_guard held(state.publication);
  state.withdrawn = true;
  if (read_endpoint(config) == own) {
    std::error_code ec;
    std::filesystem::remove(config.endpoint_path(), ec);
  }
}

}  // namespace

std::chrono::milliseconds idle_poll_interval(std::chrono::milliseconds idle) {
  return std::clamp<std::chrono::milliseconds>(idle / 20, 50ms, 1000ms);
}

base::Status write_owner_response(int connection, const std::optional<std::string>& response) {
  std::string line = encode_owner_response(OwnerResponse{response});
  line += '\n';
  if (auto s = socket::send_all(connection, line); !s) {
    return base::error(fmt::format("failed to write MCP owner response: {}", s.message()));
  }
  return base::ok();
}

base::Status handle_owner_stream(const SidecarConfig& config, std::string_view own_token, int connection,
                                 const OwnerEndpoint& own, OwnerState& state, const LineHandler& handler) {
  socket::Reader reader(connection);
  std::string text;
  switch (reader.read_line(text, kMaxRequestBytes)) {
    case socket::Reader::Got::Failed:
      return base::error(fmt::format("failed to read MCP owner request: {}", reader.error()));
    case socket::Reader::Got::TooLong:
      return base::error(fmt::format("failed to read MCP owner request: longer than {} bytes", kMaxRequestBytes));
    case socket::Reader::Got::End:
    case socket::Reader::Got::Line:
      break;
  }
  auto request = parse_owner_request(base::unicode::trim_end_view(text));
  if (!request.ok()) return base::error(fmt::format("malformed MCP owner request: {}", request.message()));
  if (!same_token(own_token, request->token)) {
    return write_owner_response(connection,
                                response::error_frame(response::RequestId(), -32600, "Invalid resident MCP owner token"));
  }
  const std::optional<std::string> method = line_method(request->line);
  if (method == "owner/shutdown") {
    // Before the answer: the client that reads it may remove the endpoint file at once,
    // and the watchdog must not write it back.
    {
      const std::lock_guard held(state.publication);
      ++state.stopping;
    }
    if (auto s = write_owner_response(connection, std::string(kShutdownAnswer)); !s) {
      const std::lock_guard held(state.publication);
      --state.stopping;
      return s;
    }
    state.shutdown = true;
    return base::ok();
  }
  if (method == "owner/health") {
    const OwnerHealth health = config.run_health();
    const OwnerHealthReport report{health.state, health.detail, own.pid, own.fingerprint, own.generation};
    return write_owner_response(connection, response::result_frame(line_id(request->line), health_report_json(report)));
  }
  return write_owner_response(connection, handler(request->line));
}

base::Status spawn_owner_watchdog(const SidecarConfig& config, const OwnerEndpoint& own,
                                  std::shared_ptr<OwnerState> state) {
  try {
    std::thread([config, own, state = std::move(state)] {
      const std::filesystem::path watched = watched_path(config);
      for (;;) {
        std::this_thread::sleep_for(1s);
        std::error_code ec;
        if (!std::filesystem::exists(watched, ec) && !ec) end_process();
        const std::lock_guard held(state->publication);
        if (state->withdrawn || state->stopping > 0) continue;
        const auto published = read_endpoint(config);
        if (!published || published->pid != own.pid) (void)write_endpoint(config, own);
      }
    }).detach();
  } catch (const std::system_error& e) {
    return base::error(fmt::format("failed to start the resident MCP owner watchdog: {}", e.what()));
  }
  return base::ok();
}

base::Status run_owner_server(const SidecarConfig& config, const StartHook& start, LineHandler handler) {
  auto lock = elect(config);
  if (!lock.ok()) return lock.error();
  if (!*lock) return base::ok();
  // Held until the process ends: the kernel lets it go however the process ends.
  static std::optional<OwnerLock>& held = *new std::optional<OwnerLock>(std::move(*lock));
  (void)held;

  if (start) {
    try {
      if (auto s = start(); !s) return s;
    } catch (...) {
      return base::error("the owner's start hook panicked: " + types::panic_message(std::current_exception()));
    }
  }
  auto address = socket::parse_address("127.0.0.1:0");
  auto listener = socket::listen_on(*address);
  if (!listener.ok()) return base::error(fmt::format("failed to bind resident MCP owner socket: {}", listener.message()));
  auto bound = socket::local_address(listener->get());
  if (!bound.ok()) return base::error(fmt::format("failed to read resident MCP owner address: {}", bound.message()));
  auto token = new_token();
  if (!token.ok()) return token.error();
  const OwnerEndpoint own{bound->text(),
                          *token,
                          static_cast<std::uint32_t>(::getpid()),
                          current_build_fingerprint(config),
                          static_cast<std::uint64_t>(config.response_timeout.count()),
                          new_generation()};
  auto serving = std::make_shared<OwnerState>();
  serving->last_activity = now_ns();
  if (auto s = write_endpoint(config, own); !s) return s;
  if (auto s = spawn_owner_watchdog(config, own, serving); !s) return s;
  const int flags = ::fcntl(listener->get(), F_GETFL);
  if (flags < 0 || ::fcntl(listener->get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return base::error(
        fmt::format("failed to set resident MCP owner socket non-blocking: {}", std::strerror(errno)));
  }

  const std::chrono::milliseconds idle = config.effective_idle_timeout();
  const std::chrono::milliseconds poll_interval = idle_poll_interval(idle);
  auto shared_handler = std::make_shared<const LineHandler>(std::move(handler));
  auto last_idle_check = Clock::now();
  while (!serving->shutdown) {
    // Waits at most one slice, so that a shutdown is seen within 25 ms, and accepts at once.
    if (socket::wait_readable(listener->get(), kPollSlice)) {
      auto conn = socket::accept_connection(listener->get());
      if (!conn.ok()) {
        // Out of descriptors, say: try again soon, without spinning.
        std::this_thread::sleep_for(10ms);
        continue;
      }
      serving->last_activity = now_ns();
      const int fd = conn->get();
      const int conn_flags = ::fcntl(fd, F_GETFL);
      if (conn_flags >= 0) ::fcntl(fd, F_SETFL, conn_flags & ~O_NONBLOCK);
      (void)socket::set_read_timeout(fd, kConnectionTimeout);
      (void)socket::set_write_timeout(fd, kConnectionTimeout);
      ++serving->active;
      try {
        std::thread(
            [config, own, serving, shared_handler](socket::Fd connection) {
              try {
                (void)handle_owner_stream(config, own.token, connection.get(), own, *serving, *shared_handler);
              } catch (...) {
                // A panic ends this connection without an answer; the owner lives on.
              }
              connection.reset();
              // A call's answer and what it loaded are gone: an owner waiting for the next
              // call keeps none of their pages.
              base::freed_memory::release();
              serving->last_activity = now_ns();
              --serving->active;
            },
            std::move(*conn))
            .detach();
      } catch (const std::system_error&) {
        // No thread for it: the connection is closed (by its Fd) and the owner keeps serving.
        --serving->active;
      }
      continue;
    }
    const auto now = Clock::now();
    if (now - last_idle_check < poll_interval) continue;
    last_idle_check = now;
    // Idle only while no connection is active, counted from the last one's start or end.
    if (serving->active == 0 && now_ns() - serving->last_activity >= std::chrono::nanoseconds(idle).count()) break;
  }

  listener->reset();
  withdraw_endpoint(config, own, *serving);
  const auto deadline = Clock::now() + kEndWait;
  while (serving->active > 0 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  try {
    config.run_drain();
  } catch (...) {
    // The process ends the same way.
  }
  end_process();
  return base::ok();
}

}  // namespace toolhost::sidecar
