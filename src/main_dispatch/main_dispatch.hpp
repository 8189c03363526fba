#pragma once
// Runs one parsed command line and gives its exit code: the commands that need no project
// first, then root discovery, the tool-server modes, the command's handler and, after a
// mutating command that succeeded, the commit of the store on its ref.

#include <filesystem>
#include <string_view>

#include "src/main_cli/main_cli.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch {

inline constexpr std::string_view kStoreCommitMessage = "chore(olvet): commit store mutation";
// `people merge` commits by itself, under its own message.
inline constexpr std::string_view kPersonMergeCommitMessage = "chore(olvet): commit person merge";
inline constexpr std::string_view kCommitFailedNote =
    "Note: the change is saved in .olvet/ but was not committed; do not repeat the command.\n";
inline constexpr std::string_view kSetupNeedsUser =
    "olvet setup: pass --user. This sets up the hub services and agent-host \n"
    "registrations for YOUR account; there is no system-wide form.\n";

int run(main_cli::Cli cli);

// The routing stage: the command's handler with the root, then the commit rule.
int dispatch_command(const std::filesystem::path& root, const main_cli::Commands& command);

// Whether a successful run of the command is followed by the store commit, from the
// command, its sub-command and its dry-run option.
bool store_mutating(const main_cli::Commands& command);

// The line of a command this build does not have yet, naming `name`.
std::string not_available_line(std::string_view name);

// The loaded workspace; on failure "Error: {}" and the command ends at once with 1.
model::workspace::Workspace load_workspace(const std::filesystem::path& root);

}  // namespace olvet::main_dispatch
