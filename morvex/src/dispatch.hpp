#pragma once
// The one place where a parsed command meets the function that carries it out: one row
// per command, each handing the command's fields to its function unchanged, or, for a
// function this build does not have yet, no call at all.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "morvex/src/cli.hpp"

namespace morvex::commands::generate_cmd {
struct GenerateOptions;
}

namespace morvex::dispatch {

// A command's function with its arguments bound, run once.
using Call = std::function<base::Status()>;

// The call of the command's row; empty when the command is not available in this build.
// `mcp` and `serve` never get here: their rows stop the program as an internal error.
Call prepare(cli::Commands command);

// Runs the command's function and gives its result unchanged; a command that is not
// available gives the not-available line as its error.
base::Status dispatch(cli::Commands command);

// "Error: `morvex {words}` is not available yet in this build." and a line feed.
std::string not_available_line(std::string_view words);

// The pipeline's options of a parsed `generate`.
commands::generate_cmd::GenerateOptions generate_options(const cli::commands::Generate& generate);

// The map that `generate` writes: `output`, or `root` joined with "MORVEX.md".
std::filesystem::path generate_output(const std::filesystem::path& root,
                                      const std::optional<std::filesystem::path>& output);

}  // namespace morvex::dispatch
