// The `morvex` program: the operator gate, the parse, the borrowed-index note, and the
// route of the command to a refusal, a server mode, the `--json` envelope or dispatch.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

#include "morvex/src/cli.hpp"
#include "morvex/src/command_root.hpp"
#include "morvex/src/dispatch.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/json_output.hpp"
#include "morvex/src/mcp/mod.hpp"

namespace {

namespace c = morvex::cli::commands;

constexpr std::string_view kRefusal =
    "morvex: this command requires operator authorization and is not available here. The supported interface is "
    "the MCP server. To start it now, run `morvex mcp`; to install the resident hub, run `morvex serve "
    "--install-service`.\n";

void print_err(std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stderr);
  (void)std::fflush(stderr);
}

// `mcp`, `serve` and the service flags of `serve`: the mode's own status.
int server_mode(const morvex::cli::Commands& command) {
  if (const auto* mcp = std::get_if<c::Mcp>(&command)) {
    return morvex::mcp::run_server(mcp->root, mcp->allow_other_roots);
  }
  const auto& serve = std::get<c::Serve>(command);
  if (serve.install_service || serve.uninstall_service) {
    return morvex::mcp::run_service_command(serve.port, serve.install_service);
  }
  return morvex::mcp::run_http_server(serve.root, serve.port);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output (`morvex tree | head -1`) ends the process quietly.
  (void)std::signal(SIGPIPE, SIG_DFL);
  const bool authorised = morvex::command_root::authorised(std::getenv("MORVEX_CLI"));
  morvex::cli::Cli cli = morvex::cli::parse(argc, argv, authorised);
  morvex::cli::Commands& command = cli.command;

  const bool writes = morvex::command_root::is_write_command(command);
  if (!writes) {
    if (auto main_root = morvex::index::borrowed_index_root(morvex::command_root::command_root(command))) {
      print_err("morvex: no .morvex/ in this worktree — reading the index from the main worktree at " +
                main_root->string() +
                " (source still comes from here; run `morvex generate` for a worktree-local map)\n");
    }
  }

  const bool server = std::holds_alternative<c::Mcp>(command) || std::holds_alternative<c::Serve>(command);
  if (!authorised && !server && (writes || !cli.json)) {
    print_err(kRefusal);
    return 2;
  }
  if (server) {
    // Calls may still run on other threads: the process ends at once, before any
    // destructor of a static they use.
    const int status = server_mode(command);
    (void)std::fflush(stdout);
    (void)std::fflush(stderr);
    ::_exit(status >= 0 && status <= 255 ? status : 1);
  }
  if (cli.json) return morvex::json_output::run_envelope(std::move(command));
  const base::Status status = morvex::dispatch::dispatch(std::move(command));
  if (!status) {
    print_err("Error: " + status.message() + "\n");
    return 1;
  }
  return 0;
}
