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
#include "src/model/project_store/store_index.hpp"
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
  // The record files the load set aside as unreadable; never saved.
  std::vector<project_store::types::QuarantinedRecord> quarantined;

  friend bool operator==(const WorkspaceData&, const WorkspaceData&) = default;
};

struct Snapshot {
  WorkspaceData data;
  project_store::types::ProjectStore store;
};

// Never fails and touches no avatar file; a store read from store.meta alone gives
// empty record lists.
WorkspaceData workspace_data_from_store(const project_store::types::ProjectStore& store);
// The same, moving the records' texts out of a store that is no longer needed.
WorkspaceData workspace_data_from_store(project_store::types::ProjectStore&& store);

// The whole store with avatars turned into data URLs.
base::Result<WorkspaceData> load_from_store(const std::filesystem::path& root);

// The store's sections and every record but the issues, and of the issues only those of
// `ids` that have a record file, from the store folder `store_dir` (of the store at
// `root`); the record files that do not read set aside as a whole load sets them aside.
// With `meta`, a copy of that read of the store's metadata stands for reading it again.
base::Result<WorkspaceData> load_some_from_store(const std::filesystem::path& root,
                                                 const std::filesystem::path& store_dir,
                                                 const std::vector<std::string>& ids,
                                                 const project_store::types::ProjectStore* meta = nullptr);

// The issues of `ids` that have a record file, mapped with the store's documents; those
// that do not read are added to `unreadable`.
base::Result<std::vector<model_types::Issue>> issues_from_store(const std::filesystem::path& store_dir,
                                                                const std::vector<std::string>& ids,
                                                                std::vector<project_store::types::QuarantinedRecord>& unreadable);

// As above, read under the snapshot lock without any repair or write, with the store.
base::Result<Snapshot> load_snapshot_from_store(const std::filesystem::path& root);

// One issue from its record file; nothing when the store keeps no record files or the
// issue has none. `meta`: the store's metadata when the caller has read it already.
base::Result<std::optional<model_types::Issue>> single_issue_from_store(const std::filesystem::path& root,
                                                                        std::string_view issue_id,
                                                                        const project_store::types::ProjectStore* meta = nullptr);

// Replaces the store's record sections by the data's (and the plan sections when plans
// are given); every other section keeps its value. A reference to a linked project takes
// its project id from the store's linked projects, then from `registered`.
void apply_workspace_data_to_store(project_store::types::ProjectStore& store, const WorkspaceData& data,
                                   const plan::AllPlans* plans,
                                   const std::vector<project_store::people_types::SharedLinkedProject>& registered = {});

// The projects registered as linked in the repository of the workspace at `root`, with
// the project ids they were registered with.
std::vector<project_store::people_types::SharedLinkedProject> registered_links(const std::filesystem::path& root);

// The ids of issues present in both whose owner or ownership epoch differs, in the order
// of the new data.
std::vector<std::string> ownership_changed_ids(const WorkspaceData& base, const WorkspaceData& next);

// "owned by \"ann\" (ownership epoch 3)", "owned by nobody (ownership epoch 0)", or "no
// longer in the store".
std::string ownership_description(const std::optional<model_types::Issue>& issue);

// Writes what differs between `base` and `next` (and the plans when given). With ownership
// ids (already inside the owner's write queue), first checks that each of those issues is
// unchanged on disk since `base` was loaded; otherwise runs on the owner's write queue.
// A save of some issues only (`Part`): the store's issue index answers for the others
// (their places in project order), and the record files that do not read are known.
struct Part {
  const project_store::store_index::IssueIndex* index = nullptr;
  const std::vector<project_store::types::QuarantinedRecord>* unreadable = nullptr;
};

base::Status save_prepared_workspace_data(const std::filesystem::path& root, const WorkspaceData& base,
                                          const WorkspaceData& next, const plan::AllPlans* plans,
                                          const std::vector<std::string>* ownership_ids, const Part& part = {});

// The save of a workspace: avatars stored as files, then the prepared save; a save that
// moves ownership takes the authority-confirmed road, starting from `origin_store_tip`
// when a push this command just made set origin's store to it.
base::Status save_to_store_with_optional_plans(const std::filesystem::path& root, const WorkspaceData& base,
                                               const WorkspaceData& current, const plan::AllPlans* plans,
                                               const std::optional<std::string>& origin_store_tip = std::nullopt,
                                               const Part& part = {});

}  // namespace olvet::model::workspace::workspace_store
