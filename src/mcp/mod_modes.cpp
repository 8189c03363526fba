// The product's server modes: standard input/output with the resident owner, the same in
// universal hub mode, the loopback HTTP hub, the resident owner process with its start-up
// work, and the hub's user service.
#include <fmt/format.h>

#include <mutex>

#include "base/src/atomic_file.hpp"
#include "src/mcp/mod.hpp"
#include "src/mcp/service.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/publisher.hpp"
#include "src/model/reconciler.hpp"
#include "src/model/store_owner.hpp"
#include "toolhost/src/server_stdio.hpp"

namespace olvet::mcp {

namespace fs = std::filesystem;
namespace server = toolhost::server;

namespace {

// Writes straight to the descriptor and drops a failed write, so the exit code tells how the
// operation went and not whether its text could be printed.
void print_out(const std::string& text) { (void)base::atomic_file::write_all(1, text); }
void print_err(const std::string& text) { (void)base::atomic_file::write_all(2, text); }

// A push a call reported as queued must not be cut off by the end of the process.
int after_pushes(int code) {
  (void)model::git_remote::store::wait_for_background_pushes(model::git_remote::store::store_push_timeout());
  // The server's own exit code passes through: a wait that ends without the pushes landing does
  // not change it.
  return code;
}

}  // namespace

// Reads run side by side, while mutating lines queue at one mutex. The lock covers the whole
// handling of a line, so the next writer starts after the previous one has its answer.
toolhost::sidecar::LineHandler serial_writes_line_handler(server::McpServer server) {
  // Initialised on the first call only, so handlers made for different servers still share this
  // mutex.
  static std::mutex* writes = new std::mutex;  // one per process; never destroyed
  return [server = std::move(server)](std::string_view line) -> std::optional<std::string> {
    if (!server.line_calls_mutating_tool(line)) return server::handle_line_contained(server, line, std::nullopt);
    std::lock_guard lock(*writes);
    return server::handle_line_contained(server, line, std::nullopt);
  };
}

int run_server(const fs::path& root) {
  auto config = server_config_for(root, false).with_sidecar(sidecar_config(root));
  std::error_code ec;
  // A folder that is missing or has no store yet leaves the owner optional. The `ec` overload
  // makes a failed look-up count as "not a directory" instead of throwing.
  if (!fs::is_directory(root, ec) || !model::model_paths::store_present(root)) config.owner_required = false;
  // `run_stdio` is evaluated as the argument, so the wait for pushes begins only after the server
  // has stopped.
  return after_pushes(server::run_stdio(server::McpServer::make(std::move(config))));
}

int run_hub_stdio(const fs::path& root) {
  return after_pushes(server::run_stdio(server::McpServer::make(server_config_for(root, true))));
}

int run_http_server(const fs::path& root, std::uint16_t port) {
  // Hub mode makes calls name their `root`; the launch root serves only `olvet_project`
  // "discover".
  const auto shared = server::McpServer::make(server_config_for(root, true));
  return kHub.serve_with(port, toolhost::http::HubLockMode::SerialWrites, shared);
}

int run_owner_server(const fs::path& given) {
  const fs::path root = model::git_remote::runtime::canonical_workspace_root(given);
  const auto shared = server::McpServer::make(server_config_for(root, false));
  // Handed to the owner server as its start-up step. The store sync goes first on a detached
  // thread, so its fetch does not hold up the rest, yet its "pending" report is recorded before
  // the spawn returns.
  const auto start = [root]() -> base::Status {
    spawn_startup_store_sync(root).detach();
    // Dropped at once: the publisher and the reconciler live as long as the process.
    (void)model::publisher::spawn(root);
    (void)model::reconciler::spawn(root);
    // The store owner is the one step whose failure fails the start; the error goes back to the
    // caller of `start`.
    auto owner = model::store_owner::start(root);
    if (!owner.ok()) return owner.error();
    (*owner)->resident = true;
    return base::ok();
  };
  const auto served =
      toolhost::sidecar::run_owner_server(sidecar_config(root), start, serial_writes_line_handler(shared));
  if (served.ok()) return 0;
  print_err(fmt::format("olvet mcp-owner error: {}\n", served.message()));
  return 1;
}

// Install and uninstall share one outcome type, so the branches below sort out what happened: an
// error, an installed unit, a removal, or a reason why neither was possible. Only a healthy
// install and a removal return 0.
int run_service_command(const fs::path& root, std::uint16_t port, bool install) {
  namespace svc = toolhost::service;
  const svc::Service descriptor = hub_service();
  // `service` is this program's own namespace, `svc` the library's: installing goes through the
  // former, removing through the descriptor.
  auto outcome = install ? service::install(root, port) : descriptor.uninstall();
  if (!outcome.ok()) {
    print_err(fmt::format("olvet serve: {}\n", outcome.message()));
    return 1;
  }
  if (const auto* installed = std::get_if<svc::Installed>(&*outcome)) {
    print_out(fmt::format("Installed {}\n  unit:    {}\n  enabled: {}\n  active:  {}\n  serving: {}\n",
                          descriptor.unit_name(), installed->unit_path.string(), installed->enabled,
                          installed->active, kHub.url_for(port)));
    // A warning is printed but does not decide the exit code; `healthy` does.
    if (installed->warning) print_err(fmt::format("\nwarning: {}\n", *installed->warning));
    if (installed->healthy) {
      print_out("\nThe hub now survives reboots and restarts if it ever crashes.\n");
      return 0;
    }
    print_err(fmt::format("\nThe supervisor was written but reports enabled={}, active={}, so the hub is not being "
                          "supervised.\n",
                          installed->enabled, installed->active));
    return 1;
  }
  if (const auto* removed = std::get_if<svc::Removed>(&*outcome)) {
    // Removing a service that was not installed also succeeds, so running the command twice
    // returns 0 both times.
    print_out(removed->removed
                  ? fmt::format("Removed {} ({})\n", descriptor.unit_name(), removed->unit_path.string())
                  : fmt::format("No {} was installed ({})\n", descriptor.unit_name(), removed->unit_path.string()));
    print_out("`olvet serve` no longer starts automatically.\n");
    return 0;
  }
  // `std::get` throws for any alternative but `Unavailable`, so a new kind of outcome needs its
  // own branch above.
  print_err(fmt::format("olvet serve: {}\n", std::get<svc::Unavailable>(*outcome).reason));
  return 1;
}

}  // namespace olvet::mcp
