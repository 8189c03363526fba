#pragma once
// `version` and `milestone`: the project's version source, the version impact of single
// issues, milestones and their release readiness.

#include "src/main_dispatch/handlers/handler_exit.hpp"
#include <filesystem>

#include "src/main_cli/main_cli_milestone.hpp"
#include "src/main_cli/main_cli_version.hpp"

namespace olvet::main_dispatch::handlers::handlers_release {

HandlerExit run_version(const std::filesystem::path& root, const main_cli::main_cli_version::VersionCommand& command);
HandlerExit run_milestone(const std::filesystem::path& root, const main_cli::main_cli_milestone::MilestoneCommand& command);

}  // namespace olvet::main_dispatch::handlers::handlers_release
