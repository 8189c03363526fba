#pragma once
// What the dashboard shows about execution, as pure functions of the plans, the local
// issues and the linked projects: the visible plan, its rows in dependency order with
// each issue's execution state, the cross-project blockers injected before the rows that
// need them, the linked issues a row would unlock, and one overlay per issue (queue
// position, blockers, state). Nothing is stored and nothing fails: what cannot be found
// becomes a Missing row. Ids compare byte-wise, "local" ignoring ASCII case, other
// project keys exactly.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"

namespace olvet::ui::execution {

struct PlanPresentationEntry {
  std::optional<std::size_t> plan_index;      // absent for an injected cross-project row
  std::optional<std::size_t> queue_position;  // 1-based among rows not Landed
  std::string project_key;
  std::string project_label;
  std::string issue_id;
  std::string title;
  std::vector<std::string> blocked_by;
  std::vector<std::string> unlocks;  // "{key}/{id}", sorted, distinct
  bool cross_project = false;
  bool resolved = false;
  model::model_types::Status status = model::model_types::Status::Active;
  model::plan::PlanExecutionState state = model::plan::PlanExecutionState::Open;

  friend bool operator==(const PlanPresentationEntry&, const PlanPresentationEntry&) = default;
};

struct ExecutionOverlay {
  std::optional<std::size_t> queue_position;
  std::vector<std::string> blocked_by;
  model::plan::PlanExecutionState state = model::plan::PlanExecutionState::Open;

  friend bool operator==(const ExecutionOverlay&, const ExecutionOverlay&) = default;
};

struct ExecutionProject {
  std::string key;
  std::string label;
  std::vector<model::model_types::Issue> issues;
  std::optional<std::filesystem::path> root;

  friend bool operator==(const ExecutionProject&, const ExecutionProject&) = default;
};

struct PlanOverview {
  std::optional<std::string> focus_ref;
  std::optional<std::string> focus_title;
  std::size_t outstanding = 0;
  std::size_t open = 0;
  std::size_t ready = 0;
  std::size_t blocked = 0;
  std::size_t missing = 0;
  std::optional<model::model_types::Status> focus_status;

  friend bool operator==(const PlanOverview&, const PlanOverview&) = default;
};

// Borrows from the AllPlans it was resolved from.
struct VisiblePlan {
  std::string name;
  const std::vector<model::plan::PlanEntry>& entries;
  std::optional<std::string> id;
};

// Borrows from the inputs it was resolved from.
struct EntrySnapshot {
  const model::model_types::Issue& issue;
  const std::vector<model::model_types::Issue>& project_issues;
  const std::filesystem::path* root;  // null for a project known only by its remote
};

namespace detail {
struct ExecutionIndex;
}

// The inputs of overlay and status lookups. The id maps they need are built on first use
// and kept with the context, so one context serves many overlays cheaply.
struct ExecutionContext {
  ExecutionContext(const std::vector<model::model_types::Issue>& issues_, const std::vector<ExecutionProject>& projects_,
                   const std::filesystem::path& root_, const std::vector<model::plan::PlanEntry>& plan_)
      : issues(issues_), projects(projects_), root(root_), plan(plan_) {}

  const std::vector<model::model_types::Issue>& issues;
  const std::vector<ExecutionProject>& projects;
  const std::filesystem::path& root;
  const std::vector<model::plan::PlanEntry>& plan;

  mutable std::shared_ptr<const detail::ExecutionIndex> index;
  const detail::ExecutionIndex& lookup() const;
};

VisiblePlan resolve_visible_plan(const model::plan::AllPlans& plans,
                                 const std::vector<model::model_types::Issue>& issues);

std::optional<model::model_types::Status> resolve_status(std::string_view current_key,
                                                         const std::vector<model::model_types::Issue>& current_issues,
                                                         const std::vector<model::model_types::Issue>& issues,
                                                         const std::vector<ExecutionProject>& projects,
                                                         std::string_view target_key, std::string_view target_id);

std::optional<EntrySnapshot> resolve_entry_snapshot(const model::plan::PlanEntry& entry,
                                                    const std::vector<model::model_types::Issue>& issues,
                                                    const std::vector<ExecutionProject>& projects,
                                                    const std::filesystem::path& root);

ExecutionOverlay resolve_issue_execution_overlay(std::string_view project_key,
                                                 const std::vector<model::model_types::Issue>& project_issues,
                                                 const model::model_types::Issue& issue,
                                                 const ExecutionContext& context);

std::vector<PlanPresentationEntry> build_plan_presentation(const std::vector<model::plan::PlanEntry>& entries,
                                                           const std::vector<model::model_types::Issue>& issues,
                                                           const std::vector<ExecutionProject>& projects,
                                                           const std::filesystem::path& root);

// The same over a context's inputs (the visible plan's entries as `plan`), sharing its
// index with the overlays resolved from it.
std::vector<PlanPresentationEntry> build_plan_presentation(const ExecutionContext& context);

// The first presented row that is not Landed.
std::optional<PlanPresentationEntry> current_focus_entry(const std::vector<model::plan::PlanEntry>& entries,
                                                         const std::vector<model::model_types::Issue>& issues,
                                                         const std::vector<ExecutionProject>& projects,
                                                         const std::filesystem::path& root);

// The counts of the visible plan's local entries by overlay state, and its focus.
PlanOverview plan_overview(const std::vector<model::plan::PlanEntry>& entries,
                           const std::vector<model::model_types::Issue>& issues,
                           const std::vector<ExecutionProject>& projects, const std::filesystem::path& root);

// "local", and the folder key of the root (its folder name lower-cased, spaces and
// underscores as hyphens; "docs" and "issues" folders name their parent) when it is
// another word.
std::vector<std::string> local_aliases(const std::filesystem::path& root);

}  // namespace olvet::ui::execution
