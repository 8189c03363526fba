/*
 * Defines the special members of Commands and Cli out of line, so that units including the header
 * need not expand them.
 */
#include "src/main_cli/main_cli.hpp"

#include <utility>

namespace olvet::main_cli {

Commands::Commands(const Commands&) = default;
Commands::~Commands() = default;

Cli::Cli() = default;
Cli::Cli(std::filesystem::path path, std::optional<Commands> command)
    : path(std::move(path)), command(std::move(command)) {}
Cli::Cli(const Cli&) = default;
Cli::Cli(Cli&&) noexcept = default;
Cli::~Cli() = default;

}  // namespace olvet::main_cli
