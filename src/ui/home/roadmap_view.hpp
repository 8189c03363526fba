#pragma once
// The "Plans & Issues" page: a search box, a Filters button with its dialog (status and
// tier chips, the id prefix and label pickers, "Clear all"), the live plans and a
// collapsible section of completed plans, each plan an accordion. The search text and
// facets live as long as the page is mounted; picking a live plan and opening an issue
// go back through the callbacks.

#include <cstddef>
#include <string>

#include "src/ui/home/issues.hpp"
#include "src/ui/home/roadmap.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::roadmap_view {

using ui::Callback;
using ui::Cx;
using ui::Node;

// A search text that is not blank, or any facet set.
bool filters_active(const roadmap::PlanFilterState& filter);
// How many of status, tier, prefix and label are set (the search text does not count).
std::size_t facet_count(const roadmap::PlanFilterState& filter);
// "{query}|{status}|{tier}|{prefix}|{label}", the query exactly as typed, an absent
// facet empty: part of every accordion's key, so a change of the filter starts them afresh.
std::string filter_key(const roadmap::PlanFilterState& filter);

struct RoadmapViewProps {
  roadmap::V3RoadmapData data;
  issue_projection::IssueRows rows;
  Callback<std::string> on_pick;  // a live plan's bar, with the plan id
  Callback<std::string> on_open;  // an issue row, with the issue id

  friend bool operator==(const RoadmapViewProps&, const RoadmapViewProps&) = default;
};

Node RoadmapView(Cx& cx, const RoadmapViewProps& props);

}  // namespace olvet::ui::home::roadmap_view
