#include "toolhost/src/sidecar.hpp"

#include <signal.h>

#include <cerrno>

#include "base/src/atomic_file.hpp"
#include "base/src/json/codec.hpp"

namespace base::json::codec {

template <>
struct RecordSpec<toolhost::sidecar::OwnerEndpoint> {
  static const StructDesc& desc() {
    using namespace shorthand;
    using E_ = toolhost::sidecar::OwnerEndpoint;
    static const StructDesc& d = *new StructDesc("OwnerEndpoint", {
                                                   field<&E_::addr>("addr", E, E, N),
                                                   field<&E_::token>("token", E, E, N),
                                                   field<&E_::pid>("pid", E, E, N),
                                                   field<&E_::fingerprint>("fingerprint", D, D, N),
                                                   field<&E_::response_timeout_ms>("response_timeout_ms", D, D, N),
                                                   field<&E_::generation>("generation", D, D, N),
                                               });
    return d;
  }
};

}  // namespace base::json::codec

namespace toolhost::sidecar {

SidecarConfig SidecarConfig::make(std::string name, std::filesystem::path root, std::filesystem::path cache_dir) {
  SidecarConfig c;
  c.exe_name = name;
  c.name = std::move(name);
  c.root = std::move(root);
  c.cache_dir = std::move(cache_dir);
  return c;
}

SidecarConfig SidecarConfig::with_owner_args(std::vector<std::string> args) && {
  owner_args = std::move(args);
  return std::move(*this);
}

SidecarConfig SidecarConfig::with_idle_timeout_env(std::string variable) && {
  idle_timeout_env = std::move(variable);
  return std::move(*this);
}

std::filesystem::path SidecarConfig::endpoint_path() const { return cache_dir / "mcp-owner.json"; }

base::Result<OwnerEndpoint> parse_endpoint(std::string_view text) {
  return base::json::codec::from_json<OwnerEndpoint>(text);
}

std::optional<OwnerEndpoint> read_endpoint(const SidecarConfig& config) {
  auto text = base::json::reader::load_file(config.endpoint_path());
  if (!text.ok()) return std::nullopt;
  auto parsed = base::json::codec::from_json<OwnerEndpoint>(*text);
  if (!parsed.ok()) return std::nullopt;
  return std::move(*parsed);
}

bool process_is_alive(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == EPERM;
  const auto stat = base::atomic_file::read_regular_file("/proc/" + std::to_string(pid) + "/stat", 64 * 1024);
  if (!stat.ok()) return true;
  const std::size_t close = stat->rfind(')');
  if (close == std::string::npos) return true;
  const std::size_t state = stat->find_first_not_of(" \t\n", close + 1);
  if (state == std::string::npos) return true;
  const std::size_t end = stat->find_first_of(" \t\n", state);
  return stat->substr(state, end == std::string::npos ? std::string::npos : end - state) != "Z";
}

}  // namespace toolhost::sidecar
