#pragma once
// `decision`: the architecture decision records of a project, one operation per invocation.
// Section texts, lists and the status are read and checked before anything is loaded.

#include "src/main_dispatch/handlers/handler_exit.hpp"
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "src/main_cli/main_cli_decision.hpp"

namespace olvet::main_dispatch::handlers::handlers_decisions {

HandlerExit run_decision(const std::filesystem::path& root, const main_cli::main_cli_decision::DecisionCommand& command);

// The inline text or the file's whole text, byte for byte; both at once, or a file that
// cannot be read as UTF-8 text, is an error naming `option` (the hyphenated option name).
// Neither gives the empty text.
base::Result<std::string> read_text_arg(const std::optional<std::string>& text,
                                        const std::optional<std::filesystem::path>& file, std::string_view option);
// The same, but neither gives no text.
base::Result<std::optional<std::string>> read_optional_text_arg(const std::optional<std::string>& text,
                                                                const std::optional<std::filesystem::path>& file,
                                                                std::string_view option);

}  // namespace olvet::main_dispatch::handlers::handlers_decisions
