#pragma once
// The plan rail's data as the dashboard derives it at each render: which plan the rail
// shows (the one picked in its menu, else the visible plan), its presentation as track
// nodes with counters and the next step, the plan menu (unfinished plans first), and the
// inspector records of the linked projects' issues in that plan. Pure; writes nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/ui/execution.hpp"
#include "src/ui/home/inspector.hpp"
#include "src/ui/home/plan_rail.hpp"

namespace olvet::ui::app::plan_rail_data {

inline constexpr std::string_view kMissingIssueTitle = "Missing issue";
inline constexpr std::string_view kNotPresentDescription =
    "This blocking issue is referenced by a local dependency but isn't present in the linked project's store.";

struct PlanRailProjection {
  home::plan_rail::V3PlanData data;
  std::vector<home::inspector::V3Inspector> extra_inspectors;
  // The presentation of the shown plan, for the callers that need more of it.
  std::vector<execution::PlanPresentationEntry> presentation;
};

// Whether every entry names an own issue that is Done, Declined or superseded; an empty
// list is not complete (a plan with nothing in it is not finished).
bool plan_entries_complete(const std::vector<model::plan::PlanEntry>& entries,
                           const std::vector<model::model_types::Issue>& issues);

PlanRailProjection build_plan_rail_projection(const model::plan::AllPlans& plans,
                                              const std::optional<std::string>& picked_plan,
                                              const std::vector<model::model_types::Issue>& issues,
                                              const std::vector<model::model_types::Person>& people,
                                              const std::vector<execution::ExecutionProject>& projects,
                                              const std::filesystem::path& root);

// The `next_ref` of that projection alone, without the rest of it.
std::optional<std::string> plan_rail_next_ref(const model::plan::AllPlans& plans,
                                              const std::optional<std::string>& picked_plan,
                                              const std::vector<model::model_types::Issue>& issues,
                                              const std::vector<execution::ExecutionProject>& projects,
                                              const std::filesystem::path& root);

}  // namespace olvet::ui::app::plan_rail_data
