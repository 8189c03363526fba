// The move and the comparisons of a command, apart from its copy and destructor: each
// half expands its members for all sixty-two alternatives, and together they made the
// slowest unit of the build.
#include "src/main_cli/main_cli.hpp"

namespace olvet::main_cli {

Commands::Commands(Commands&&) noexcept = default;
bool operator==(const Commands&, const Commands&) = default;
bool operator==(const Cli&, const Cli&) = default;

}  // namespace olvet::main_cli
