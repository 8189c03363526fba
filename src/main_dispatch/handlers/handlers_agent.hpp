#pragma once
// The commands of the agent-host integration, served before a project root is looked
// for: the guard that an agent host asks before each shell command, and `enable`.

#include "src/main_dispatch/handlers/handler_exit.hpp"
#include <filesystem>

#include "src/main_cli/main_cli.hpp"

namespace olvet::main_dispatch::handlers {

// Hook mode reads the host's payload on standard input (at most 1 MiB; more passes):
// a blocked command prints its message on standard error and gives 2, anything else
// prints nothing and gives 0. `--check-rg` gives 86 for rg arguments that engage
// replace, else 0.
HandlerExit run_agent_guard(const main_cli::commands::AgentGuard& args);

// `enable` for the directory the command line was started for: the shell guard, the
// user-level or the repository's host adapters, set up or removed; with `--git-auth`
// the GitHub HTTPS publishing after them. 0 or 1.
HandlerExit run_enable(const std::filesystem::path& start, const main_cli::commands::Enable& args);
// GitHub HTTPS publishing for the repository holding the directory. 0 or 1.
HandlerExit run_git_auth(const std::filesystem::path& dir);

}  // namespace olvet::main_dispatch::handlers
