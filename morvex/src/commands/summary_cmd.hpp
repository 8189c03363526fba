#pragma once
// What the summary command shares with the architecture and documentation builders:
// the names of the subsystems that morvex.toml declares.

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace morvex::commands::summary_cmd {

using SubsystemNames = std::set<std::string, std::less<>>;

// The keys of the top-level `subsystem` table of `root`/morvex.toml (only that file), in
// name order; empty when the file is missing, unreadable, not valid TOML or has no such
// table. Never fails.
SubsystemNames declared_subsystem_names(const std::filesystem::path& root);

}  // namespace morvex::commands::summary_cmd
