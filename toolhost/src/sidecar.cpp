#include "toolhost/src/sidecar.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/env_setting.hpp"
#include "base/src/json/codec.hpp"
#include "base/src/process.hpp"
#include "base/src/random.hpp"
#include "base/src/unicode.hpp"
#include "toolhost/src/json_line.hpp"
#include "toolhost/src/types.hpp"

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

template <>
struct RecordSpec<toolhost::sidecar::RetirementRecord> {
  static const StructDesc& desc() {
    using namespace shorthand;
    using R_ = toolhost::sidecar::RetirementRecord;
    static const StructDesc& d = *new StructDesc("RetirementRecord", {
                                                   field<&R_::at_unix>("at_unix", E, E, N),
                                                   field<&R_::pid>("pid", E, E, N),
                                                   field<&R_::generation>("generation", E, E, N),
                                               });
    return d;
  }
};

template <>
struct RecordSpec<toolhost::sidecar::RetirementLedger> {
  static const StructDesc& desc() {
    using namespace shorthand;
    using L_ = toolhost::sidecar::RetirementLedger;
    static const StructDesc& d = *new StructDesc("RetirementLedger", {
                                                   field<&L_::retirements>("retirements", D, D, N),
                                               });
    return d;
  }
};

template <>
struct RecordSpec<toolhost::sidecar::OwnerRequest> {
  static const StructDesc& desc() {
    using namespace shorthand;
    using R_ = toolhost::sidecar::OwnerRequest;
    static const StructDesc& d = *new StructDesc("OwnerRequest", {
                                                   field<&R_::token>("token", E, E, N),
                                                   field<&R_::line>("line", E, E, N),
                                               });
    return d;
  }
};

template <>
struct RecordSpec<toolhost::sidecar::OwnerResponse> {
  static const StructDesc& desc() {
    using namespace shorthand;
    using R_ = toolhost::sidecar::OwnerResponse;
    static const StructDesc& d = *new StructDesc("OwnerResponse", {
                                                   field<&R_::response>("response", D, D, N),
                                               });
    return d;
  }
};

template <>
struct RecordSpec<toolhost::sidecar::OwnerHealthReport> {
  static const StructDesc& desc() {
    using namespace shorthand;
    using R_ = toolhost::sidecar::OwnerHealthReport;
    static const StructDesc& d = *new StructDesc("OwnerHealthReport", {
                                                   field<&R_::state>("state", E, E, N),
                                                   field<&R_::detail>("detail", D, E, W),
                                                   field<&R_::pid>("pid", E, E, N),
                                                   field<&R_::fingerprint>("fingerprint", E, E, N),
                                                   field<&R_::generation>("generation", E, E, N),
                                               });
    return d;
  }
};

}  // namespace base::json::codec

namespace toolhost::sidecar {

namespace codec = base::json::codec;
namespace fs = std::filesystem;

namespace {

// Creates the directory and its missing ancestors (0777 before the umask).
base::Status create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::error(ec.message());
  return base::ok();
}

// The files we read here lie in the working tree; nothing in them is larger than this.
constexpr std::uint64_t kMaxFileBytes = 1 << 20;

std::optional<std::string> read_small_file(const fs::path& path) {
  auto text = base::atomic_file::read_regular_file(path, kMaxFileBytes);
  if (!text.ok()) return std::nullopt;
  return std::move(*text);
}

}  // namespace

SidecarConfig SidecarConfig::make(std::string name, fs::path root, fs::path cache_dir) {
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

SidecarConfig SidecarConfig::with_drain(DrainHook hook) && {
  drain = std::make_shared<const DrainHook>(std::move(hook));
  return std::move(*this);
}

SidecarConfig SidecarConfig::with_health(HealthHook hook) && {
  health = std::make_shared<const HealthHook>(guarded_health_hook(std::move(hook)));
  return std::move(*this);
}

fs::path SidecarConfig::endpoint_path() const { return cache_dir / "mcp-owner.json"; }
fs::path SidecarConfig::lock_path() const { return cache_dir / "mcp-owner.lock"; }
fs::path SidecarConfig::ledger_path() const { return cache_dir / "mcp-owner-retirements.json"; }

std::chrono::milliseconds SidecarConfig::effective_idle_timeout() const {
  if (!idle_timeout_env) return idle_timeout;
  const auto ms = base::env_setting::unsigned_setting(*idle_timeout_env);
  if (!ms) return idle_timeout;
  const auto most = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(*ms, most)));
}

void SidecarConfig::run_drain() const {
  if (drain) (*drain)();
}

OwnerHealth SidecarConfig::run_health() const {
  if (!health) return {OwnerHealthState::Unknown, "no application health hook is configured"};
  return (*health)();
}

base::Result<OwnerEndpoint> parse_endpoint(std::string_view text) { return codec::from_json<OwnerEndpoint>(text); }

std::string encode_endpoint(const OwnerEndpoint& endpoint) { return codec::to_compact_json(endpoint); }

bool is_loopback_addr(std::string_view addr) {
  const std::size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = addr.substr(0, colon);
  return host == "127.0.0.1" || host == "[::1]";
}

std::optional<OwnerEndpoint> read_endpoint(const SidecarConfig& config) {
  auto text = read_small_file(config.endpoint_path());
  if (!text) return std::nullopt;
  auto parsed = parse_endpoint(*text);
  if (!parsed.ok() || !is_loopback_addr(parsed->addr)) return std::nullopt;
  return std::move(*parsed);
}

base::Status write_endpoint(const SidecarConfig& config, const OwnerEndpoint& endpoint) {
  if (auto s = create_dirs(config.cache_dir); !s) {
    return base::error(fmt::format("failed to create MCP owner cache dir: {}", s.message()));
  }
  if (auto s = base::atomic_file::write_owner_only_file_in_place(config.endpoint_path(), encode_endpoint(endpoint)); !s) {
    return base::error(fmt::format("failed to write MCP owner endpoint: {}", s.message()));
  }
  return base::ok();
}

bool process_is_alive(std::uint32_t pid) {
  return pid != 0 && pid <= static_cast<std::uint32_t>(INT32_MAX) && base::process::is_running(static_cast<int>(pid));
}

// ----- the retirement ledger ------------------------------------------------------

base::Result<RetirementLedger> parse_ledger(std::string_view text) { return codec::from_json<RetirementLedger>(text); }

std::string encode_ledger(const RetirementLedger& ledger) { return codec::to_compact_json(ledger); }

RetirementLedger read_ledger(const SidecarConfig& config) {
  auto text = read_small_file(config.ledger_path());
  if (!text) return {};
  auto parsed = parse_ledger(*text);
  return parsed.ok() ? std::move(*parsed) : RetirementLedger{};
}

base::Status write_ledger(const SidecarConfig& config, const RetirementLedger& ledger) {
  if (auto s = create_dirs(config.cache_dir); !s) return s;
  return base::atomic_file::write_owner_only_file_in_place(config.ledger_path(), encode_ledger(ledger));
}

// ----- the election lock ----------------------------------------------------------

base::Result<std::optional<OwnerLock>> OwnerLock::try_acquire(const SidecarConfig& config) {
  const fs::path path = config.lock_path();
  if (auto s = create_dirs(path.parent_path()); !s) {
    return base::error(fmt::format("failed to create owner lock dir: {}", s.message()));
  }
  auto held = base::file_lock::try_lock_file(path, std::chrono::milliseconds(0), "owner lock file");
  if (!held.ok()) return held.error();
  if (!*held) return std::optional<OwnerLock>();
  return std::optional<OwnerLock>(OwnerLock{std::move(**held)});
}

// ----- identity of one owner run --------------------------------------------------

namespace {

std::uint64_t nanos_since_epoch() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()));
}

constexpr std::string_view kDeleted = " (deleted)";

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

base::Result<std::string> new_token() {
  auto hex = base::random::hex(32);
  if (!hex.ok()) return base::error(fmt::format("cannot generate a token: {}", hex.message()));
  return std::move(*hex);
}

std::string new_generation() {
  static std::atomic<std::uint64_t> counter{0};
  auto hex = base::random::hex(16);
  if (hex.ok()) return std::move(*hex);
  return fmt::format("degraded-{}-{}-{}", ::getpid(), nanos_since_epoch(), counter.fetch_add(1));
}

std::string current_build_fingerprint(const SidecarConfig& config) {
  std::string build;
  if (auto exe = resolve_owner_exe(config.exe_name); exe.ok()) {
    struct stat st {};
    if (::stat(exe->c_str(), &st) == 0) {
      const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
      build = fmt::format("{}-{}", static_cast<std::uint64_t>(st.st_size), ns > 0 ? static_cast<std::uint64_t>(ns) : 0);
    }
  }
  return config.version + "+" + build;
}

base::Result<fs::path> resolve_owner_exe(std::string_view name) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  std::string file_name;
  if (!ec) {
    if (is_file(self)) return self;
    std::string text = self.native();
    if (text.ends_with(kDeleted)) {
      const fs::path shortened(text.substr(0, text.size() - kDeleted.size()));
      if (is_file(shortened)) return shortened;
    }
    file_name = base::unicode::to_valid_utf8(self.filename().native());
    if (file_name.ends_with(kDeleted)) file_name.resize(file_name.size() - kDeleted.size());
  }
  if (file_name.empty()) file_name = std::string(name);
  if (!file_name.empty()) {
    if (auto found = base::process::find_on_path({file_name})) return std::move(*found);
  }
  return base::error(fmt::format(
      "failed to locate an executable to spawn the resident MCP owner: current_exe is unavailable/deleted and '{}' "
      "was not found on PATH",
      file_name));
}

bool same_token(std::string_view ours, std::string_view theirs) {
  if (ours.size() != theirs.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) diff |= static_cast<unsigned char>(ours[i] ^ theirs[i]);
  return diff == 0;
}

// ----- the loopback protocol ------------------------------------------------------

base::Result<OwnerRequest> parse_owner_request(std::string_view text) { return codec::from_json<OwnerRequest>(text); }
std::string encode_owner_request(const OwnerRequest& request) { return codec::to_compact_json(request); }
base::Result<OwnerResponse> parse_owner_response(std::string_view text) {
  return codec::from_json<OwnerResponse>(text);
}
std::string encode_owner_response(const OwnerResponse& response) { return codec::to_compact_json(response); }

base::Result<OwnerHealthReport> parse_health_report(std::string_view text) {
  return codec::from_json<OwnerHealthReport>(text);
}

Json health_report_json(const OwnerHealthReport& report) {
  Json out = Json::object();
  out["state"] = std::string(base::enum_words::word(report.state));
  if (report.detail) out["detail"] = *report.detail;
  out["pid"] = report.pid;
  out["fingerprint"] = report.fingerprint;
  out["generation"] = report.generation;
  return out;
}

std::string RetiredOwner::text() const {
  std::string out = fmt::format("pid {} generation {} build {}", pid, generation.empty() ? "<none>" : generation,
                                fingerprint.empty() ? "<none>" : fingerprint);
  if (detail) out += ": " + *detail;
  return out;
}

std::optional<std::string> line_method(std::string_view line) {
  Json value;
  if (!json_line::parse(line, value) || !value.is_object()) return std::nullopt;
  auto it = value.find("method");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

response::RequestId line_id(std::string_view line) {
  Json value;
  json_line::Parsed parsed;
  if (!json_line::parse(line, value, &parsed) || !value.is_object()) return response::RequestId();
  auto it = value.find("id");
  if (it == value.end()) return response::RequestId();
  return response::RequestId::from_text(json_line::id_text(*it, parsed.raw_id));
}

// ----- the guarded health hook ----------------------------------------------------

namespace {

constexpr auto kHealthHookLimit = std::chrono::seconds(2);

struct HealthSlot {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<OwnerHealth> health;
  std::optional<std::string> panic;
};

}  // namespace

HealthHook guarded_health_hook(HealthHook hook) {
  auto shared = std::make_shared<const HealthHook>(std::move(hook));
  auto in_flight = std::make_shared<std::atomic<bool>>(false);
  return [shared, in_flight]() -> OwnerHealth {
    if (in_flight->exchange(true)) {
      return {OwnerHealthState::Unknown, "a previous application health hook invocation has not returned"};
    }
    auto slot = std::make_shared<HealthSlot>();
    try {
      std::thread([shared, in_flight, slot] {
        std::optional<OwnerHealth> health;
        std::optional<std::string> panic;
        try {
          health = (*shared)();
        } catch (...) {
          panic = types::panic_message(std::current_exception());
        }
        in_flight->store(false);
        std::lock_guard lock(slot->mutex);
        slot->health = std::move(health);
        slot->panic = std::move(panic);
        slot->done.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      in_flight->store(false);
      return {OwnerHealthState::Unknown, "failed to spawn thread"};
    }
    std::unique_lock lock(slot->mutex);
    if (!slot->done.wait_for(lock, kHealthHookLimit, [&] { return slot->health || slot->panic; })) {
      return {OwnerHealthState::Unknown,
              fmt::format("application health hook did not answer within {}s",
                          std::chrono::duration<double>(kHealthHookLimit).count())};
    }
    if (slot->panic) return {OwnerHealthState::Unknown, "application health hook panicked: " + *slot->panic};
    return *slot->health;
  };
}

}  // namespace toolhost::sidecar
