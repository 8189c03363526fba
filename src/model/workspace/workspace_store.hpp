#pragma once
// The record lists of a workspace in their in-memory form, read from a project store and
// written back into one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/types.hpp"

namespace olvet::model::workspace::workspace_store {

struct WorkspaceData {
  std::vector<model_types::Issue> issues;
  std::vector<model_types::Decision> decisions;
  std::vector<model_types::Milestone> milestones;
  std::optional<project_store::milestone_types::VersionConfig> version_config;
  std::vector<model_types::VersionHistoryEntry> version_history;
  std::vector<model_types::Epic> epics;
  std::vector<std::string> roadmap;
  std::vector<model_types::Person> people;

  friend bool operator==(const WorkspaceData&, const WorkspaceData&) = default;
};

struct Snapshot {
  WorkspaceData data;
  project_store::types::ProjectStore store;
};

// Never fails and touches no avatar file; a store read from store.meta alone gives
// empty record lists.
WorkspaceData workspace_data_from_store(const project_store::types::ProjectStore& store);

// The whole store with avatars turned into data URLs.
base::Result<WorkspaceData> load_from_store(const std::filesystem::path& root);

// As above, read under the snapshot lock without any repair or write, with the store.
base::Result<Snapshot> load_snapshot_from_store(const std::filesystem::path& root);

// One issue from its record file; nothing when the store keeps no record files or the
// issue has none.
base::Result<std::optional<model_types::Issue>> single_issue_from_store(const std::filesystem::path& root,
                                                                        std::string_view issue_id);

// Replaces the store's record sections by the data's (and the plan sections when plans
// are given); every other section keeps its value.
void apply_workspace_data_to_store(project_store::types::ProjectStore& store, const WorkspaceData& data,
                                   const plan::AllPlans* plans);

}  // namespace olvet::model::workspace::workspace_store
