#pragma once
// Once the dependency graph has tagged the shared files of a project, a weak generic
// description of such a file ("Handles ...", "Implements ...", "... functionality.")
// is replaced by one that says what the file is for in the project's structure.

#include <optional>
#include <string>
#include <string_view>

#include "morvex/src/types.hpp"

namespace morvex::inference::topology {

// Rewrites the description of every tagged entry without its own file documentation
// whose description is generic; nothing else changes.
void apply_topology_inference(types::MorvexFile& map);

// The new description of one entry, or none when it keeps its own.
std::optional<std::string> topology_description(const types::FileEntry& entry);

}  // namespace morvex::inference::topology
