#include "src/main_cli/main_cli.hpp"
#include "src/main_dispatch/main_dispatch.hpp"

int main(int argc, char** argv) {
  olvet::main_cli::Cli cli = olvet::main_cli::Cli::parse(argc, argv);
  return olvet::main_dispatch::run(std::move(cli));
}
