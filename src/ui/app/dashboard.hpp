#pragma once
// The dashboard of one loaded project: the component that holds the project's shared
// reactive state (records, plans, filters, dialogs, toasts, pending edits), starts the
// work that keeps it current (linked projects, hero activity, recorded-at backfill, the
// store watcher), derives the views' projections from it at each render and hands them
// with the edit callbacks to the home shell.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/model/display.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/execution.hpp"
#include "src/ui/home/mod_types.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app {

namespace home_data {
struct Home;
}  // namespace home_data

// What the load of a project works out on the pool beside the workspace: the first
// screen's values and the issues' baselines, so the window's first render only shows them.
struct FirstScreen {
  std::shared_ptr<const home_data::Home> home;
  std::map<std::string, std::shared_ptr<const model::model_types::Issue>, std::less<>> read;
  // The store's issue index was left behind the store (the load read every record
  // instead): the dashboard brings it up to date once its first screen shows.
  bool index_behind = false;
};
// Takes the issues out of the workspace into the first screen's values. With `meta_read`,
// the load's read of the store's metadata stands for reading it again.
FirstScreen first_screen(const std::filesystem::path& root, model::workspace::Workspace& ws,
                         const model::project_store::types::ProjectStore* meta_read = nullptr);

// The dashboard's props: the project's root and its loaded workspace (its issues in the
// first screen's values when there are those), read at the first render only. Equal when
// all four are the same: the project window's props without the loaded values, once the
// dashboard holds its own, replace the kept ones, so the load's copies are let go (the
// dashboard's state stays either way).
struct DashboardProps {
  std::filesystem::path workspace_path;
  std::shared_ptr<const model::workspace::Workspace> workspace;
  std::shared_ptr<const FirstScreen> first = nullptr;
  // The workspace holds its issues in brief (`Workspace::briefs`): the dashboard reads the
  // whole store at once and holds every save until it has.
  bool briefs = false;

  friend bool operator==(const DashboardProps& a, const DashboardProps& b) {
    return a.workspace_path == b.workspace_path && a.workspace == b.workspace && a.first == b.first &&
           a.briefs == b.briefs;
  }
};

// The issue in focus as the home layout shows it: its project, its display row, the ids
// of the issues linking to it and its execution overlay.
struct CurrentFocusPanel {
  std::string project_key;
  model::display::DisplayIssue issue;
  std::vector<std::string> backlinks;
  execution::ExecutionOverlay overlay;

  friend bool operator==(const CurrentFocusPanel&, const CurrentFocusPanel&) = default;
};

// The hero's state from the chosen focus (none, or whether it is blocked) and the newest
// activity kind's position (0 for none, else 1 to 5).
home::mod::V3HeroState hero_state_for(std::optional<bool> focus_blocked, int activity);

// Whether OLVET_LEGACY is exactly "1".
bool legacy_layout_requested();

Node Dashboard(Cx& cx, const DashboardProps& props);
// The body of `Dashboard`.
Node render_dashboard(Cx& cx, const DashboardProps& props);

}  // namespace olvet::ui::app
