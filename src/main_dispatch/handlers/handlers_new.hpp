#pragma once
// Filing issues from the command line: `new` and `decompose`, with the checks every new
// issue must pass before anything is saved.

#include "src/main_dispatch/handlers/handler_exit.hpp"
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/result.hpp"
#include "src/main_cli/main_cli.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"

namespace olvet::main_dispatch::handlers::handlers_new {

HandlerExit run_new(const std::filesystem::path& root, const main_cli::commands::New& args);
HandlerExit run_decompose(const std::filesystem::path& root, const main_cli::commands::Decompose& args);

// What `new` checks and reads before it waits for the writer turn: a plan it cannot file
// into fails at once, and its description, typed or piped in, is read ahead so that no
// other writer waits while its user writes it. The handler checks the plan again under
// the turn. Absent when the command may go on.
std::optional<HandlerExit> before_new_turn(const std::filesystem::path& root, const main_cli::commands::New& args);

// The inline text, the file's whole text, or the empty text; both at once is refused.
base::Result<std::string> resolve_description(const std::optional<std::string>& description,
                                              const std::optional<std::filesystem::path>& description_file);
// The decision ids, or none for "none"; the errors begin with "Error: ".
base::Result<std::vector<std::string>> parse_decisions_arg(const std::optional<std::string>& value);
// The blocking issue ids, or none for "none"; the errors begin with "Error: ".
base::Result<std::vector<std::string>> parse_depends_on_arg(const std::optional<std::string>& value);

}  // namespace olvet::main_dispatch::handlers::handlers_new
