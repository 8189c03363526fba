#pragma once
// The label registry that new issues are filtered against, shared by every way of filing
// an issue: the project's own registry when it has entries, else the catalogue.

#include <filesystem>

#include "src/model/project_store/types.hpp"

namespace olvet::model::new_issue_labels {

// The stored registry when the store's metadata reads and holds at least one entry; the
// catalogue otherwise (no entries, or a store that does not load, said nothing about).
project_store::types::LabelRegistry label_registry_for_new_issue(const std::filesystem::path& root);

}  // namespace olvet::model::new_issue_labels
