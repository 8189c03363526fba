#pragma once
// The record files that saves removed on purpose since the last store commit, as paths
// below the store directory ("records/issues/ISS-02.rec"), kept in
// `cache/removed-records` so that the commit of every process sees them: a store
// commit takes a record off the store ref only when it is listed here. Callers hold
// the snapshot lock.

#include <filesystem>
#include <string>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::project_store::removed_records {

// Adds the paths; a failure says that nothing was removed.
base::Status note_removed_records(const std::filesystem::path& store_dir, const std::vector<std::string>& relative);
std::vector<std::string> removed_records(const std::filesystem::path& store_dir);
void forget_removed_records(const std::filesystem::path& store_dir);

}  // namespace olvet::model::project_store::removed_records
