#pragma once
// The legacy single-pane layout (OLVET_LEGACY=1): the window bar, a switch between the
// issue board and the decision registry, the board (search box, label filter bar, plan
// strip), the issue modal, the conflict dialog and a status bar with the hint of what is
// under the pointer. It works on the dashboard's own state and rows; the values only this
// layout needs are derived here, at each render.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/model/display.hpp"
#include "src/model/model_types.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/app/topbar.hpp"
#include "src/ui/execution.hpp"
#include "src/ui/kit/runtime.hpp"
#include "src/ui/view.hpp"

namespace olvet::ui::app::legacy {

// What the dashboard hands the layout: its state, its filter signals and view, and the
// rows of this render.
struct LegacyInputs {
  const state::AppState& app;
  const topbar::FilterSignals& filters;
  Signal<View> view;
  const std::vector<model::model_types::Issue>& view_issues;  // a linked project's while one is on screen
  const std::vector<model::display::DisplayIssue>& own_rows;
  const std::vector<model::display::DisplayIssue>& view_rows;
  const std::vector<model::display::DisplayIssue>& filtered_rows;
  const std::unordered_map<std::string, execution::ExecutionOverlay>& overlays;
};

// A search text (blank counts), a label, a category or a status chosen.
bool any_filter(const topbar::FilterSignals& filters);
// The search box's placeholder: "Search within filter…" while a filter is set, else "Search…".
std::string_view search_placeholder(bool filtered);

// The conflict dialog while there is a conflict, then the shell: a fragment for the
// dashboard's outer element, after its toasts.
Node render_legacy_layout(Cx& cx, const LegacyInputs& in);

}  // namespace olvet::ui::app::legacy
