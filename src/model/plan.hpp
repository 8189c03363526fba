#pragma once
// Work plans: ordered queues of local issues. A project has one default plan ("Backlog")
// and any number of named plans, at most one of them active. `AllPlans` keeps a copy of
// the plans as loaded, the base a save compares against.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

  // Appends a local entry unless it is there; other keys are ignored.
  void add(std::string_view project_key, std::string_view issue_id);
  // Drops every entry with exactly this key and id.
  void remove(std::string_view project_key, std::string_view issue_id);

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

  // The plans as recorded in store.meta; never fails (no store gives empty plans).
  static AllPlans load(const std::filesystem::path& root);

  // The active named plan when it exists and is not archived, else the default plan.
  Plan& active_plan_mut();
  const Plan& active_plan() const;
  // The active named plan's name, or "Backlog".
  std::string active_label() const;

  std::vector<project_store::plan_types::NamedPlanRecord> loaded_named_plans_store(
      const project_store::types::ProjectStore& store) const;

  friend bool operator==(const AllPlans&, const AllPlans&) = default;
};

// "key/id" split at the first slash; nothing when either side is empty.
std::optional<PlanEntry> parse_plan_ref(std::string_view ref);

// Only "local" keys (any ASCII case, written "local"), first of duplicates kept, in order.
std::vector<PlanEntry> sanitize_entries(std::vector<PlanEntry> entries);

// A cross-project ref gives its key and id; any other ref is an id of `project_key`.
std::pair<std::string, std::string> parse_dependency_target(std::string_view project_key, std::string_view ref);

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

// The status of an issue by (project key, issue id); nothing when unknown.
using StatusLookup = std::function<std::optional<model_types::Status>(std::string_view, std::string_view)>;

// The issue's dependencies that are not Done (unknown ones included), in order, repeats kept.
std::vector<std::string> unresolved_plan_dependencies(std::string_view project_key, const model_types::Issue& issue,
                                                      const StatusLookup& status_of);

// False for an empty plan; else whether every entry is done.
bool plan_is_complete(const std::vector<PlanEntry>& entries, const std::function<bool(const PlanEntry&)>& is_done);

}  // namespace olvet::model::plan
