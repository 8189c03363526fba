#pragma once
// Reading one issue and what its card draws on without loading every record: the issue's
// own record, the issues that name it as their replacement (from the replacements index
// of the store), its decomposition children, every decision and the people it names.
// Where only a whole load can answer as a whole load would (no valid index, the record
// unreadable, missing or filed under another id, timestamps still to fill in and save),
// the caller loads the whole store, and passes the outcome back so that the index is
// written for the next read.

#include <filesystem>
#include <optional>
#include <string_view>

#include "src/model/project_store/issue_index.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::workspace::one_issue {

// A workspace holding only those records, in project order, for reading the issue's
// view; never saved. Nothing when the whole store must be loaded instead. `store_root`
// is what Workspace::synced_store_root gave.
std::optional<Workspace> load_issue_neighbourhood(const std::filesystem::path& store_root, std::string_view id);

// Taken before a whole load that `remember_whole_load` is given.
std::optional<project_store::issue_index::FolderLook> look_before_whole_load(const std::filesystem::path& store_root);

// Writes the replacements index from a whole load of `store_root` (see write_replacements).
void remember_whole_load(const std::filesystem::path& store_root,
                         const std::optional<project_store::issue_index::FolderLook>& before, const Workspace& ws);

}  // namespace olvet::model::workspace::one_issue
