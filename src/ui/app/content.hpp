#pragma once
// The content pane of the legacy layout: one div.content holding the decision registry
// while the dashboard's view is the decisions view, and nothing otherwise. The display
// rows, the excluded issue, the overlays and the section mode take no part in what it
// shows; they only count when the pane decides whether to render again.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/model/cli/support.hpp"
#include "src/model/display.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/execution.hpp"
#include "src/ui/kit/runtime.hpp"
#include "src/ui/view.hpp"

namespace olvet::ui::app::content {

struct ContentPaneProps {
  Signal<View> view;
  std::vector<model::display::DisplayIssue> display_issues;
  std::optional<std::string> excluded_issue_id;
  std::unordered_map<std::string, execution::ExecutionOverlay> overlays;
  Signal<model::cli::SectionMode> section_mode;
  state::AppState app;

  // Signals by identity, the rest by value.
  friend bool operator==(const ContentPaneProps&, const ContentPaneProps&) = default;
};

Node ContentPane(Cx& cx, const ContentPaneProps& props);

}  // namespace olvet::ui::app::content
