#pragma once
// Work plans: ordered queues of local issues. A project has one default plan ("Backlog")
// and any number of named plans, at most one of them active. `AllPlans` keeps a copy of
// the plans as loaded, the base a save compares against.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/model/project_store/plan_types.hpp"
#include "src/model/project_store/types.hpp"

namespace olvet::model::plan {

inline constexpr std::string_view kLocalKey = "local";

struct PlanEntry {
  std::string project_key;
  std::string issue_id;

  friend bool operator==(const PlanEntry&, const PlanEntry&) = default;
};

struct Plan {
  std::vector<PlanEntry> entries;

  // Stored entries ordered by sort order (stable), keys normalised, then sanitised.
  static Plan from_store(const std::vector<project_store::plan_types::PlanEntryStore>& stored,
                         const project_store::types::ProjectStore& store);
  // A sanitised copy with sort orders 0, 1, 2, ...
  std::vector<project_store::plan_types::PlanEntryStore> to_store(const project_store::types::ProjectStore& store) const;

  // The default plan of the store, else of the legacy Plan.toml; never fails.
  static Plan load(const std::filesystem::path& root);
  // Replaces the stored default plan; deletes Plan.toml on success.
  base::Status save(const std::filesystem::path& root) const;
  // The entries of .olvet/Plan.toml, sanitised; empty for anything that does not read.
  static std::vector<PlanEntry> load_legacy(const std::filesystem::path& root);
  static void remove_legacy_file(const std::filesystem::path& root);

  // Appends a local entry unless it is there; other keys are ignored.
  void add(std::string_view project_key, std::string_view issue_id);
  // Inserts a local entry before or after the anchor; false when the entry is there already.
  base::Result<bool> add_at(std::string_view project_key, std::string_view issue_id, std::string_view anchor_key,
                            std::string_view anchor_id, bool after);
  base::Status move_entry(std::string_view project_key, std::string_view issue_id, std::string_view anchor_key,
                          std::string_view anchor_id, bool after);
  // The given entries first (an entry already planned moves there), then the rest.
  void prepend_entries(const std::vector<PlanEntry>& front);
  // Drops every entry with exactly this key and id.
  void remove(std::string_view project_key, std::string_view issue_id);
  // Inserts the entry behind the last completed entry (or at the end); false when not local or present.
  bool append_completed_entry(std::string_view project_key, std::string_view issue_id,
                              const std::function<bool(const PlanEntry&)>& is_completed);

  friend bool operator==(const Plan&, const Plan&) = default;
};

struct NamedPlan {
  std::string id;
  std::string name;
  Plan plan;
  std::optional<std::string> milestone;
  bool archived = false;

  friend bool operator==(const NamedPlan&, const NamedPlan&) = default;
};

enum class PlanExecutionState { Open, Ready, Blocked, Landed, Missing };

struct AllPlans {
  Plan default_plan;
  std::vector<NamedPlan> named_plans;
  std::optional<std::string> active_plan_id;
  Plan loaded_default_plan;
  std::vector<NamedPlan> loaded_named_plans;
  std::optional<std::string> loaded_active_plan_id;
  std::uint64_t loaded_generation = 0;

  // The plans as recorded in store.meta (the default plan from Plan.toml while the stored one
  // is empty); never fails (no store gives the legacy queue or empty plans).
  static AllPlans load(const std::filesystem::path& root);
  // The same from a store.meta already read, for a caller that reads it for more than plans.
  static AllPlans of_meta(const project_store::types::ProjectStore& meta, const std::filesystem::path& root);
  // Writes what changed since load through the store owner; deletes Plan.toml on success.
  base::Status save(const std::filesystem::path& root) const;
  AllPlans clone() const { return *this; }

  // Each loads, changes and saves by itself.
  static base::Result<std::string> new_plan(const std::filesystem::path& root, std::string_view name);
  static base::Status switch_to(const std::filesystem::path& root, std::string_view plan);
  static base::Status deactivate(const std::filesystem::path& root);
  static base::Status rename_active(const std::filesystem::path& root, std::string_view name);
  static base::Status archive_plan(const std::filesystem::path& root, std::string_view plan);
  static base::Status delete_empty_plan(const std::filesystem::path& root, std::string_view plan);
  static base::Status drop_plan(const std::filesystem::path& root, std::string_view plan);
  static base::Status set_plan_milestone(const std::filesystem::path& root, std::string_view plan,
                                         const std::optional<std::string>& milestone);
  static base::Result<std::size_t> prune_issue_everywhere(const std::filesystem::path& root,
                                                          std::string_view project_key, std::string_view issue_id);
  // Gives every entry of the key and old id, in the default and every named plan (archived
  // ones included), the new id; saves once, and only when an entry changed. The count.
  static base::Result<std::size_t> rename_issue_everywhere(const std::filesystem::path& root,
                                                           std::string_view project_key, std::string_view old_id,
                                                           std::string_view new_id);

  // Changes in memory; the caller saves.
  base::Result<std::string> add_named_plan(std::string_view name);
  void remove_from_inactive_plans(std::string_view project_key, std::string_view issue_id);
  // Clears an active plan id that names no live plan or a plan whose entries are all done.
  bool heal_active_plan(const std::function<bool(const PlanEntry&)>& is_done);
  // The first named plan whose id equals the text or, failing that, whose name equals it
  // ignoring ASCII case; archived plans included.
  NamedPlan* find_plan(std::string_view text);

  // The active named plan when it exists and is not archived, else the default plan.
  Plan& active_plan_mut();
  const Plan& active_plan() const;
  // The active named plan's name, or "Backlog".
  std::string active_label() const;

  std::vector<project_store::plan_types::NamedPlanRecord> loaded_named_plans_store(
      const project_store::types::ProjectStore& store) const;
  // Gives a store read from `root` the plans as they were loaded, and their generation:
  // the base against which a save of these plans merges what others saved meanwhile.
  void restore_loaded_plans(project_store::types::ProjectStore& store, const std::filesystem::path& root) const;

  friend bool operator==(const AllPlans&, const AllPlans&) = default;
};

// "key/id" split at the first slash; nothing when either side is empty.
std::optional<PlanEntry> parse_plan_ref(std::string_view ref);

// Only "local" keys (any ASCII case, written "local"), first of duplicates kept, in order.
std::vector<PlanEntry> sanitize_entries(std::vector<PlanEntry> entries);

// A cross-project ref gives its key and id; any other ref is an id of `project_key`.
std::pair<std::string, std::string> parse_dependency_target(std::string_view project_key, std::string_view ref);
// The same split as views into the arguments.
std::pair<std::string_view, std::string_view> dependency_target_view(std::string_view project_key,
                                                                     std::string_view ref);

// "plan-<slug>-<milliseconds>".
std::string generate_plan_id(std::string_view name);

// The own project's id for "local" or the own key, a linked project's id, or empty.
std::string project_id_for_key(const project_store::types::ProjectStore& store, std::string_view key);
// "local" for the own project, else the stored key.
std::string normalize_project_key(const project_store::plan_types::PlanEntryStore& entry,
                                  const project_store::types::ProjectStore& store);

std::vector<PlanEntry> plan_entries_from_store_slice(
    const std::vector<project_store::plan_types::PlanEntryStore>& stored, const project_store::types::ProjectStore& store);

project_store::plan_types::NamedPlanRecord named_plan_to_record(const NamedPlan& plan,
                                                                const project_store::types::ProjectStore& store);
NamedPlan named_plan_from_record(const project_store::plan_types::NamedPlanRecord& record,
                                 const project_store::types::ProjectStore& store);

// Issue id to finished (Done, Declined or superseded); the last issue of an id decides.
std::unordered_map<std::string, bool> issue_finished_map(const std::vector<model_types::Issue>& issues);
// A "local" entry (any ASCII case) whose issue the map marks finished.
bool finished_local_entry(const std::unordered_map<std::string, bool>& finished, const PlanEntry& entry);

// The status of an issue by (project key, issue id); nothing when unknown.
using StatusLookup = std::function<std::optional<model_types::Status>(std::string_view, std::string_view)>;

// The issue's dependencies that are not Done (unknown ones included), in order, repeats kept.
std::vector<std::string> unresolved_plan_dependencies(std::string_view project_key, const model_types::Issue& issue,
                                                      const StatusLookup& status_of);

// The positions of `issues` with every issue after those of the list it depends on; cycle
// members and their dependents keep input order at the end.
std::vector<std::size_t> topological_order(std::string_view project_key, const std::vector<model_types::Issue>& issues);
std::vector<std::size_t> topological_order(std::string_view project_key,
                                           const std::vector<const model_types::Issue*>& issues);
// One entry of `project_key` per issue, in topological order.
std::vector<PlanEntry> dependency_safe_plan_entries(std::string_view project_key,
                                                    const std::vector<model_types::Issue>& issues);
std::vector<PlanEntry> dependency_safe_plan_entries(std::string_view project_key,
                                                    const std::vector<const model_types::Issue*>& issues);

// False for an empty plan; else whether every entry is done.
bool plan_is_complete(const std::vector<PlanEntry>& entries, const std::function<bool(const PlanEntry&)>& is_done);

}  // namespace olvet::model::plan

namespace base::enum_words {

// The JSON name, and the queue word of the plan listings ("Done" for a landed item).
template <>
struct EnumWords<olvet::model::plan::PlanExecutionState> {
  static constexpr std::string_view name = "PlanExecutionState";
  static constexpr std::array<std::string_view, 5> words = {"Open", "Ready", "Blocked", "Landed", "Missing"};
  static constexpr std::array<std::string_view, 5> labels = {"OPEN", "READY", "BLOCKED", "Done", "MISSING"};
};

}  // namespace base::enum_words
