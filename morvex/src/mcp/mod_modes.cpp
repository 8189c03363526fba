// The server modes: standard input/output, the loopback hub with its busy refusal, and
// the hub's user service.
#include <fmt/format.h>

#include <csignal>

#include "base/src/atomic_file.hpp"
#include "morvex/src/mcp/mod.hpp"
#include "toolhost/src/http.hpp"
#include "toolhost/src/server.hpp"
#include "toolhost/src/server_stdio.hpp"
#include "toolhost/src/service.hpp"

namespace morvex::mcp {

namespace fs = std::filesystem;
namespace server = toolhost::server;
namespace svc = toolhost::service;

// Runs the server over standard input/output or as the loopback hub, and installs or removes the
// hub's user service. Both serving modes take their configuration from server_config_for and
// differ in the root rules and the transport. HUB and SERVICE describe the same server, so their
// name and port have to be changed together.
const toolhost::http::Hub HUB{"morvex", 7978};
// MORVEX_CLI is the variable main reads to decide whether the caller is authorised.
const svc::Service SERVICE{"morvex", 7978, "morvex MCP hub (loopback HTTP)", {{"MORVEX_CLI", "1"}}, {}, std::nullopt};

namespace {

// Writes straight to the descriptor, past the stdio buffers, so the report and the messages on
// standard error appear in the order they are written. A failed write is ignored.
void print_out(const std::string& text) { (void)base::atomic_file::write_all(1, text); }
void print_err(const std::string& text) { (void)base::atomic_file::write_all(2, text); }

// A host that closes its pipe, or a client that leaves before its answer, must cost a
// write error, not the server.
void ignore_broken_pipes() { (void)std::signal(SIGPIPE, SIG_IGN); }

}  // namespace

int run_server(const fs::path& root, bool other_roots) {
  // Main has set SIGPIPE to its default, which ends the process; this must undo it before serving
  // starts.
  ignore_broken_pipes();
  const RootRules rules{.hub = false, .other_roots = other_roots};
  return server::run_stdio(server::McpServer::make(server_config_for(root, rules)));
}

int run_http_server(const fs::path& root, std::uint16_t port) {
  ignore_broken_pipes();
  // `other_roots` stays false and is not consulted, because the hook takes the hub branch.
  const auto shared = server::McpServer::make(server_config_for(root, {.hub = true}));
  return HUB.serve_with(port, toolhost::http::HubLockMode::BusyReject, shared);
}

int run_service_command(std::uint16_t port, bool install) {
  // Both actions give the same result type, a variant over Installed, Removed and Unavailable, or
  // an error when the action itself failed.
  auto outcome = install ? SERVICE.install(port) : SERVICE.uninstall();
  if (!outcome.ok()) {
    print_err(fmt::format("morvex serve: {}\n", outcome.message()));
    return 1;
  }
  if (const auto* installed = std::get_if<svc::Installed>(&*outcome)) {
    print_out(fmt::format("Installed {}\n  unit:    {}\n  enabled: {}\n  active:  {}\n  serving: {}\n",
                          SERVICE.unit_name(), installed->unit_path.string(), installed->enabled, installed->active,
                          HUB.url_for(port)));
    // A warning goes to standard error and leaves the status alone; only `healthy` decides between
    // 0 and 1.
    if (installed->warning) print_err(fmt::format("\nwarning: {}\n", *installed->warning));
    if (installed->healthy) {
      print_out("\nThe hub now survives reboots and restarts if it ever crashes.\n");
      return 0;
    }
    print_err(fmt::format(
        "\nThe supervisor was written but reports enabled={}, active={}, so the hub is not being supervised.\n",
        installed->enabled, installed->active));
    return 1;
  }
  if (const auto* removed = std::get_if<svc::Removed>(&*outcome)) {
    // Removing a service that is not there is reported as such and still counts as success, so the
    // command can be repeated.
    print_out(removed->removed ? fmt::format("Removed {}\n", removed->unit_path.string())
                               : fmt::format("No unit at {} \u2014 nothing to remove\n", removed->unit_path.string()));
    return 0;
  }
  // Only Unavailable is left at this point; a further alternative in the variant would make
  // std::get throw here.
  print_err(fmt::format("morvex serve: {}\n", std::get<svc::Unavailable>(*outcome).reason));
  return 1;
}

}  // namespace morvex::mcp
