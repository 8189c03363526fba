#pragma once
// Runs a parsed command line and gives the process exit code. For now only `help` runs;
// every other command line says that it is not available yet.

#include "src/main_cli/main_cli.hpp"

namespace olvet::main_dispatch {

int run(main_cli::Cli cli);

}  // namespace olvet::main_dispatch
