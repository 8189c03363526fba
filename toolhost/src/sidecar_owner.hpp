#pragma once
// The resident owner process of one repository: elected by the lock file, it runs
// the start hook, listens on a loopback port, publishes its endpoint, answers one
// request per connection on a thread of its own (owner/health and owner/shutdown
// itself, every other line through the handler), keeps its endpoint file pointing at
// itself while it serves, and ends after its idle time-out, on shutdown, or when its
// watch path goes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "toolhost/src/sidecar.hpp"

namespace toolhost::sidecar {

using StartHook = std::function<base::Status()>;
using LineHandler = std::function<std::optional<std::string>(std::string_view line)>;

// What the accept loop, the connection threads and the watchdog of an owner share.
struct OwnerState {
  std::atomic<int> active{0};
  std::atomic<std::int64_t> last_activity{0};
  std::atomic<bool> shutdown{false};
  // Guards `withdrawn`, `stopping` and every write or removal of the endpoint file by
  // this owner.
  std::mutex publication;
  // Set once the owner stops serving: from then on it writes its endpoint file no more,
  // so that no client is sent to a listener that is closing.
  bool withdrawn = false;
  // Shutdown answers being written: the watchdog holds off while one is on its way.
  int stopping = 0;
};

// Returns only before serving begins: with success when another process owns the
// repository (at once when that owner answers at its endpoint; when it does not, once
// the lock is still held after 30 s or the watch path is gone), or with an error. Once it serves it ends the
// process with status 0.
base::Status run_owner_server(const SidecarConfig& config, const StartHook& start, LineHandler handler);

// Answers the one request of a connection. A request line longer than 16 MiB, or one
// that is no request, is not answered.
base::Status handle_owner_stream(const SidecarConfig& config, std::string_view own_token, int connection,
                                 const OwnerEndpoint& own, OwnerState& state, const LineHandler& handler);
// {"response": text or null} and a line feed.
base::Status write_owner_response(int connection, const std::optional<std::string>& response);
// Every second: ends the process when the watch path is gone, and, until the owner
// withdraws its endpoint, writes it again when the file names no endpoint or another process.
base::Status spawn_owner_watchdog(const SidecarConfig& config, const OwnerEndpoint& own,
                                  std::shared_ptr<OwnerState> state);
// The idle time-out ÷ 20, within 50 ms and 1 s.
std::chrono::milliseconds idle_poll_interval(std::chrono::milliseconds idle);

}  // namespace toolhost::sidecar
