// The tool-server library's test program, driven by the tests and by the MCP peers:
//   stdio [--root R] [--codemap] [--owner required|optional]
//     the product-like server (or the code-map-like one) on standard input/output,
//     with the resident owner of R when --owner is given;
//   serve --hub NAME --port P [--busy-reject] [--root R] [--codemap]
//     the same server on a loopback HTTP hub named NAME (port 0: the system's choice);
//   --path ROOT mcp-owner
//     the resident owner of ROOT.
// Its few words are read by hand: it is no product command line.

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tests/toolhost/fixture_server/fixture_config.hpp"
#include "toolhost/src/http.hpp"
#include "toolhost/src/server_stdio.hpp"

namespace {

int usage() {
  std::fputs("usage: fixture_server stdio [--root R] [--codemap] [--owner required|optional]\n"
             "       fixture_server serve --hub NAME --port P [--busy-reject] [--root R] [--codemap]\n"
             "       fixture_server --path ROOT mcp-owner\n",
             stderr);
  return 2;
}

int run_stdio(int argc, char** argv) {
  std::filesystem::path root = std::filesystem::current_path();
  bool codemap = false;
  std::string owner;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--codemap") {
      codemap = true;
    } else if (arg == "--owner" && i + 1 < argc) {
      owner = argv[++i];
    } else {
      return usage();
    }
  }
  auto config = codemap ? toolhost_fixture::codemap_like(root) : toolhost_fixture::product_like(root);
  if (!owner.empty()) {
    if (owner != "required" && owner != "optional") return usage();
    config.sidecar = toolhost_fixture::owner_config(root);
    config.owner_required = owner == "required";
  }
  return toolhost::server::run_stdio(toolhost::server::McpServer::make(std::move(config)));
}

int run_serve(int argc, char** argv) {
  std::filesystem::path root = std::filesystem::current_path();
  bool codemap = false;
  std::string_view hub_name;
  std::optional<std::uint16_t> port;
  auto mode = toolhost::http::HubLockMode::Concurrent;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--hub" && i + 1 < argc) {
      hub_name = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      const std::string_view text = argv[++i];
      std::uint16_t value = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec != std::errc() || end != text.data() + text.size()) return usage();
      port = value;
    } else if (arg == "--busy-reject") {
      mode = toolhost::http::HubLockMode::BusyReject;
    } else if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--codemap") {
      codemap = true;
    } else {
      return usage();
    }
  }
  if (hub_name.empty() || !port) return usage();
  auto config = codemap ? toolhost_fixture::codemap_like(root) : toolhost_fixture::product_like(root);
  const toolhost::http::Hub hub{hub_name, 0};
  return hub.serve_with(*port, mode, toolhost::server::McpServer::make(std::move(config)));
}

int run(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "stdio") == 0) return run_stdio(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) return run_serve(argc, argv);
  toolhost_fixture::run_owner_if_asked(argc, argv);
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  const int code = run(argc, argv);
  // Calls may still run on other threads: end without running destructors under them.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}
