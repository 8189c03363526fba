#pragma once
// The in-memory form of one project, as every front end loads, changes and saves it.
// Loading brings the working store in step with the store ref first; saving writes only
// what differs from the lists as last loaded or saved (the baseline), through the store
// owner of the repository.

#include <filesystem>
#include <map>
#include <string_view>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/workspace/workspace_store.hpp"

namespace olvet::model::workspace {

struct Snapshot;
namespace single_record {
struct CheckedPersistOutcome;
struct IssuesWithPlans;
}  // namespace single_record

// What merging one person into another changed.
struct PeopleMergeReport {
  std::vector<std::string> conflicts;  // profile fields that differed, ascending
  std::size_t owner_refs = 0;
  std::size_t completed_by_refs = 0;
  bool current_person_was_source = false;

  friend bool operator==(const PeopleMergeReport&, const PeopleMergeReport&) = default;
};

struct Workspace {
  std::filesystem::path root;
  std::vector<model_types::Issue> issues;
  std::vector<model_types::Decision> decisions;
  std::vector<model_types::Milestone> milestones;
  std::optional<project_store::milestone_types::VersionConfig> version_config;
  std::vector<model_types::VersionHistoryEntry> version_history;
  std::vector<model_types::Epic> epics;
  std::vector<std::string> roadmap;
  std::vector<model_types::Person> people;
  // The lists as last read or written; only a save replaces it, also on a const Workspace.
  mutable workspace_store::WorkspaceData baseline;

  static base::Result<Workspace> load(const std::filesystem::path& dir);
  // As load, with missing timestamps filled (and saved) first.
  static base::Result<Workspace> load_with_recorded_timestamps(const std::filesystem::path& dir);
  // From store.meta alone: the record lists are empty.
  static base::Result<Workspace> load_meta(const std::filesystem::path& dir);
  // Read-only under the snapshot lock; refused when records could not be read.
  static base::Result<Snapshot> load_read_only_snapshot(const std::filesystem::path& dir);
  // `dir`, or the canonical root of its repository when only that holds a store.
  static std::filesystem::path resolved_store_root(const std::filesystem::path& dir);

  // A new id of the (normalised) category, never handed out twice by this process for
  // this root, even when the issue it went to was never saved.
  base::Result<std::string> allocate_issue_id(std::string_view category) const;
  // DEC-nn and MS-nn, counted per process like issue ids.
  std::string allocate_decision_id() const;
  std::string allocate_milestone_id() const;

  // Removes the first record of the id and saves; the record stays removed if the save fails.
  base::Result<model_types::Issue> delete_issue(std::string_view id);
  base::Result<model_types::Decision> delete_decision(std::string_view id);

  // Folds the source person into the survivor (profile, issue owners and completers); the
  // caller saves, and makes the survivor current when the source was.
  base::Result<PeopleMergeReport> merge_people(std::string_view source_id, std::string_view survivor_id,
                                               bool prefer_source);

  // File path to the ids of the issues that list it, in issue order.
  std::map<std::string, std::vector<std::string>> file_heatmap() const;
  // (document name, Markdown text) of every projected document, in name order.
  std::vector<std::pair<std::string, std::string>> rendered_markdown_projections() const;

  base::Status save() const;
  base::Status save_with_plans(const plan::AllPlans& plans) const;

  // Single-record saves: each loads the project afresh, puts the given record(s) into the
  // loaded lists and saves, so records that others changed meanwhile keep their change.
  static base::Result<std::vector<model_types::Issue>> persist_single_issue(const std::filesystem::path& dir,
                                                                            model_types::Issue issue);
  // Refuses, as a conflict, an issue stored differently from the version the caller began with.
  static base::Result<single_record::CheckedPersistOutcome> persist_single_issue_checked(
      const std::filesystem::path& dir, model_types::Issue issue, std::optional<model_types::Issue> expected);
  static base::Result<single_record::IssuesWithPlans> persist_single_issue_with_plans(
      const std::filesystem::path& dir, model_types::Issue issue, const plan::AllPlans& plans);
  static base::Result<single_record::IssuesWithPlans> persist_created_issue(const std::filesystem::path& dir,
                                                                            model_types::Issue issue);
  static base::Result<single_record::IssuesWithPlans> persist_deleted_issue(const std::filesystem::path& dir,
                                                                            std::string_view id);
  static base::Result<std::vector<model_types::Decision>> persist_decisions(
      const std::filesystem::path& dir, std::vector<model_types::Decision> decisions);
  // The one issue from its record file, timestamps filled in memory; nothing without a record.
  static base::Result<std::optional<model_types::Issue>> reload_single_issue(const std::filesystem::path& dir,
                                                                             std::string_view id);
  // The caller's lists over the store's baseline (the given lists when nothing loads).
  static Workspace from_current_state(std::filesystem::path dir, std::vector<model_types::Issue> issues,
                                      std::vector<model_types::Decision> decisions,
                                      std::vector<model_types::Milestone> milestones,
                                      std::optional<project_store::milestone_types::VersionConfig> version_config,
                                      std::vector<model_types::Epic> epics, std::vector<std::string> roadmap,
                                      std::vector<model_types::Person> people);

  // Lists 2 to 9 as one value.
  workspace_store::WorkspaceData data() const;
  static Workspace from_data(std::filesystem::path root, workspace_store::WorkspaceData data);

 private:
  base::Status save_impl(const plan::AllPlans* plans) const;
};

struct Snapshot {
  Workspace workspace;
  project_store::types::ProjectStore store;
};

// What a save changed for issue search: issues new or different from the base, and
// issues of the base that are gone, each in the order of its list.
struct EmbedDelta {
  std::vector<std::string> changed;
  std::vector<std::string> removed;

  friend bool operator==(const EmbedDelta&, const EmbedDelta&) = default;
};

EmbedDelta issue_embed_delta(const std::vector<model_types::Issue>& before, const std::vector<model_types::Issue>& after);
// Sends the delta to the store owner's embedding worker; never fails.
void enqueue_embed_delta(const std::filesystem::path& root, EmbedDelta delta);

// What to tell a user whose store root holds no store.
std::string missing_store_guidance(const std::filesystem::path& store_root);

}  // namespace olvet::model::workspace
