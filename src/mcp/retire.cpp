#include <chrono>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "src/mcp/mod.hpp"
#include "toolhost/src/sidecar_client.hpp"

namespace olvet::mcp {

namespace fs = std::filesystem;
namespace sidecar = toolhost::sidecar;

namespace {

constexpr int kPings = 80;
constexpr std::chrono::milliseconds kPingPause{25};
constexpr std::uint64_t kMaxEndpointBytes = 1 << 20;

bool failed(const sidecar::SendResult& sent) { return std::holds_alternative<sidecar::OwnerSendError>(sent); }

// The cause alone of a read failure, without the reader's "Failed to read {path}: ".
std::string cause_of(const std::string& message, const fs::path& path) {
  const std::string prefix = fmt::format("Failed to read {}: ", path.string());
  return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

}  // namespace

base::Result<bool> retire_resident_owner(const fs::path& path) {
  const fs::path file = sidecar_config(path).endpoint_path();
  auto text = base::atomic_file::read_regular_file(file, kMaxEndpointBytes);
  if (!text.ok()) {
    std::error_code ec;
    if (!fs::exists(file, ec) && !ec) return false;
    return base::reworded(text.error(), fmt::format("could not read resident owner registration {}: {}", file.string(),
                                   cause_of(text.message(), file)));
  }
  auto endpoint = sidecar::parse_endpoint(*text);
  if (!endpoint.ok()) {
    return base::reworded(endpoint.error(), fmt::format("could not parse resident owner registration {}: {}", file.string(),
                                   endpoint.message()));
  }
  // The file lies in the working tree and the calls carry the owner's token.
  if (!sidecar::is_loopback_addr(endpoint->addr)) {
    return base::error(fmt::format("could not parse resident owner registration {}: the address {} is not on the "
                                   "loopback interface",
                                   file.string(), endpoint->addr));
  }
  // Only a refused connection shows that no owner runs: an owner that took the line but
  // did not answer in time (busy, say) may still be going, and is watched below.
  const sidecar::SendResult shutdown = sidecar::send_line(*endpoint, sidecar::kShutdownLine);
  if (const auto* error = std::get_if<sidecar::OwnerSendError>(&shutdown);
      error != nullptr && error->kind == sidecar::SendErrorKind::Connect) {
    return false;
  }
  for (int ping = 0; ping < kPings; ++ping) {
    if (failed(sidecar::send_line(*endpoint, sidecar::kPingLine))) return true;
    std::this_thread::sleep_for(kPingPause);
  }
  return base::error("resident owner acknowledged shutdown but did not retire within 2 seconds");
}

}  // namespace olvet::mcp
