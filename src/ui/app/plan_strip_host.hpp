#pragma once
// The plan strip's host in the legacy layout: it hands the strip the dashboard's plans, all
// the project's issues, the linked projects it can reach, the board's filtered issues and
// the zoom, and opens the issue the strip points at: one of the project's own in the issue
// modal, or a linked project's by making that project the one on screen.

#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/kit/runtime.hpp"
#include "src/ui/view.hpp"

namespace olvet::ui::app::plan_strip_host {

struct PlanStripHostProps {
  std::vector<model::model_types::Issue> issues;  // the board's filtered issues
  state::AppState app_state;
  Signal<View> view;
  bool filtered = false;  // a search text, label, category or status is chosen

  // The issues by value, the signals by identity.
  friend bool operator==(const PlanStripHostProps&, const PlanStripHostProps&) = default;
};

// What the strip's open-issue callback does: for the key "local" in any letter case the
// own issue in the modal (no linked project on screen); else the first usable linked
// project of that key becomes the one on screen with the issue to jump to; else nothing.
void open_strip_issue(const state::AppState& app, std::string_view project_key, std::string_view issue_id);

Node PlanStripHost(Cx& cx, const PlanStripHostProps& props);

}  // namespace olvet::ui::app::plan_strip_host
