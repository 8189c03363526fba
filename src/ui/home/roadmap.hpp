#pragma once
// The roadmap's data: the named plans as live and completed rows with their progress,
// and the project's version texts and release history; the search-and-facet choices of
// the roadmap and their application to the rows; and the facet options over the issues
// that belong to some plan. Pure projections, UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::ui::home::issue_projection {
struct V3IssueRow;
class IssueRows;
}  // namespace olvet::ui::home::issue_projection

namespace olvet::ui::home::roadmap {

struct V3RoadmapPlanRow {
  std::string id;
  std::string name;
  std::vector<std::string> issue_ids;  // local entries in plan order
  std::uint64_t done = 0;
  std::uint64_t retired = 0;
  std::uint64_t total = 0;  // every entry, other projects' included

  friend bool operator==(const V3RoadmapPlanRow&, const V3RoadmapPlanRow&) = default;
};

struct V3RoadmapData {
  std::vector<V3RoadmapPlanRow> live;
  std::vector<V3RoadmapPlanRow> completed;  // most recently closed first
  std::string current_version;
  std::string version_source;
  std::vector<model::model_types::VersionHistoryEntry> version_history;  // stored order

  friend bool operator==(const V3RoadmapData&, const V3RoadmapData&) = default;
};

// The roadmap's search text (as typed) and facets; every text empty and both optional
// values absent by default.
struct PlanFilterState {
  std::string query;
  std::string status;  // "", "active", "backlog", "done" or "declined"
  std::string tier;    // "", a tier label, or "none"
  std::optional<std::string> prefix;
  std::optional<std::string> label;

  friend bool operator==(const PlanFilterState&, const PlanFilterState&) = default;
};

// The five tier labels, matched exactly.
inline constexpr std::string_view kTierLabels[] = {"urgent", "important", "mid", "later", "shelved"};
bool is_tier_label(std::string_view label);

// The named plans of `plans` over the workspace's issues, version source and history.
// Never fails: a version that cannot be read leaves `current_version` empty.
V3RoadmapData build_roadmap_data(const model::workspace::Workspace& workspace, const model::plan::AllPlans& plans);
// The same over `issues` in place of the workspace's own (its version source and history
// are still read from it): the dashboard's list is not copied into a workspace first.
V3RoadmapData build_roadmap_data(const std::vector<model::model_types::Issue>& issues,
                                 const model::workspace::Workspace& workspace, const model::plan::AllPlans& plans);

// The rows that match, in input order, each narrowed to its matching issue ids.
std::vector<V3RoadmapPlanRow> filter_plans(const std::vector<V3RoadmapPlanRow>& rows,
                                           const issue_projection::IssueRows& issue_rows,
                                           const PlanFilterState& filter);

// The issue rows whose id is in some row of either list, in the order of `issue_rows`,
// each once.
std::vector<const issue_projection::V3IssueRow*> issue_rows_in_plans(const std::vector<V3RoadmapPlanRow>& live,
                                                                     const std::vector<V3RoadmapPlanRow>& completed,
                                                                     const issue_projection::IssueRows& issue_rows);

// (value, count) per id prefix, and per label other than the tier labels; largest count
// first, equal counts by value in byte order.
std::vector<std::pair<std::string, std::uint64_t>> prefix_options(
    const std::vector<const issue_projection::V3IssueRow*>& rows);
std::vector<std::pair<std::string, std::uint64_t>> label_options(
    const std::vector<const issue_projection::V3IssueRow*>& rows);

}  // namespace olvet::ui::home::roadmap
