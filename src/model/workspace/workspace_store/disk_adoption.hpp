#pragma once
// The base of a workspace save is rebuilt from the lists as loaded, and that mapping is
// lossy (an issue's stored sort order, a decision's blank sections): compared with the
// record files byte for byte it would call every such record changed by another writer.

#include <filesystem>

#include "src/model/project_store/types.hpp"

namespace olvet::model::workspace::workspace_store::disk_adoption {

// For every record the save would write or remove: when the record file on disk maps to
// the same in-memory value as the base's record, the base takes the file's record, so
// that the store's staleness check compares like with like. A file another writer
// changed keeps the rebuilt record and still refuses the save.
void adopt_disk_records(const std::filesystem::path& root, project_store::types::ProjectStore& base,
                        const project_store::types::ProjectStore& next);

}  // namespace olvet::model::workspace::workspace_store::disk_adoption
