#pragma once
// The lifecycle guard's view of the store: a small focus state file that every store
// write refreshes, so that the guard can decide without loading the store.

#include <filesystem>
#include <string>

#include "src/model/project_store/types.hpp"

namespace olvet::model::lifecycle_guard {

// The three lines of agent-guard.state for a store: its focus issue and that
// issue's status in capitals ("NONE" without a focus, "UNKNOWN" when no issue has it).
std::string projection_text(const project_store::types::ProjectStore& store);

// Writes <store_dir>/cache/agent-guard.state through a temporary file; failures are
// ignored.
void write_projection(const std::filesystem::path& store_dir, const project_store::types::ProjectStore& store);

}  // namespace olvet::model::lifecycle_guard
