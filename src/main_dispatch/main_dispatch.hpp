#pragma once
// Runs one parsed command line and gives its exit code: the commands that need no project
// first, then root discovery, the tool-server modes, the command's handler and, after a
// mutating command that succeeded, the commit of the store on its ref.

#include <filesystem>
#include <string>
#include <string_view>

#include "src/main_cli/main_cli.hpp"
#include "src/model/opened_store.hpp"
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

// A store change committed here that origin's version of the same records keeps from
// being published; followed by the records' paths.
inline constexpr std::string_view kStoreConflictPrefix =
    "Error: the change is committed in this clone but not published: origin changed the same record(s) since, so the "
    "two cannot be merged: ";
inline constexpr std::string_view kStoreConflictKept =
    ". Both versions are kept, this clone's on its refs/olvet/store and the other on origin, until one of them is "
    "chosen for each record: `olvet resolve-store` lists them, and `olvet resolve-store keep-mine`, `take-remote` or "
    "`newest` chooses.\n";
// A store change committed here whose push did not happen; followed by why.
inline constexpr std::string_view kNotPublishedPrefix =
    "Warning: the change is committed locally and not yet published to origin: ";

int run(main_cli::Cli cli);

// Commits and publishes the store after a change (`model::git_remote::store::
// publish_store_mutation`) and says what did not happen: an error, or a conflict with
// origin, prints "Error: …" and gives 1; a push that did not happen prints one warning
// line and keeps `code`.
int publish_change(const std::filesystem::path& root, std::string_view message, int code);

// The routing stage: the command's handler with the root, then the commit rule.
int dispatch_command(const std::filesystem::path& root, const main_cli::Commands& command);

// Whether a successful run of the command is followed by the store commit, from the
// command, its sub-command and its dry-run option.
bool store_mutating(const main_cli::Commands& command);

// The line of a command this build does not have yet, naming `name`.
std::string not_available_line(std::string_view name);

// The loaded workspace; on failure "Error: {}" and the command ends at once with 1.
model::workspace::Workspace load_workspace(const std::filesystem::path& root);
// The same for a command that only reads it (`Workspace::load_to_read`).
model::workspace::Workspace load_workspace_to_read(const std::filesystem::path& root);
// Holds what a report loaded until the process ends (a later call lets the earlier one go):
// the command ends right after it, and its memory goes back with the process, not record
// by record.
void keep_until_exit(model::workspace::Workspace ws);
// The store of the command, in step with the store ref; failing as `load_workspace` fails.
model::opened_store::OpenedStore open_store(const std::filesystem::path& root);
// The issues of `ids` and every other record from the opened store (the whole store when
// its index cannot stand for it); failing as `load_workspace` fails.
model::workspace::Workspace load_issues(model::opened_store::OpenedStore& store, const std::vector<std::string>& ids);
// That failure: "Error: {}" with the message, and the command ends at once with 1.
[[noreturn]] void exit_with_load_error(const std::string& message);

}  // namespace olvet::main_dispatch
