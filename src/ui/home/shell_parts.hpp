#pragma once
// The home shell's pieces, each its own file so that the shell compiles in cheap parts:
// the callbacks its children get, its hooks on the window and the store, and the parts
// of its view (the top bar and the switcher, the rail, the main view, the footer, the
// overlays). `HomeShell` calls them in one fixed order, so its hooks keep their order.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/app/context.hpp"
#include "src/ui/home/mod.hpp"
#include "src/ui/home/shell_work.hpp"
#include "src/ui/home/status_facts.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::mod {

// What the shell's handlers read at the time they run: the latest props' lists.
struct Latest {
  issue_projection::IssueRows issue_rows;
  std::shared_ptr<const std::vector<adr::V3AdrRow>> adr_rows = std::make_shared<std::vector<adr::V3AdrRow>>();
  std::shared_ptr<const std::vector<inspector::V3Inspector>> extra =
      std::make_shared<std::vector<inspector::V3Inspector>>();
  Callback<std::string> on_pick_plan;
  Callback<std::string> on_edit_issue;
};

// The callbacks the children get, made once so that their props stay equal.
struct Handlers {
  Callback<std::string> open;
  Callback<inspector::V3Inspector> open_decision;
  Callback<> plan_tab;
  Callback<LeftPanelMode> select_panel;
  Callback<> sync_from_rail;
  Callback<> view_timeline;
  Callback<> close_timeline;
  Callback<> exit_inspector;
  Callback<std::string> inspector_plan;
  Callback<std::string> inspector_edit;
  Callback<> close_people;
  Callback<> manage_identity;
  Callback<> close_picker;
  Callback<> cancel_form;
};

// A save that ended, or a store that moved, asks for the status facts again.
void refresh_on_store_moves(Cx& cx, const HomeShellProps& props, const std::function<void()>& refresh_status);
// The latest props' lists, for the handlers.
std::shared_ptr<Latest> latest_props(Cx& cx, const HomeShellProps& props);
// Escape closes the topmost overlay that holds nothing typed, else the inspector.
void escape_goes_back(Cx& cx, const Window& window, const ShellState& s);
const Handlers& shell_handlers(Cx& cx, const std::shared_ptr<Latest>& latest, const ShellState& s,
                               const std::filesystem::path& workspace, const std::weak_ptr<void>& alive,
                               const Task<SyncOutcome>& sync_task, const HomeShellProps& props);

// What the view's parts read: this render's props, state and facts.
struct ShellView {
  const HomeShellProps& props;
  const ShellState& s;
  const Handlers& hs;
  const std::filesystem::path& workspace;
  const std::filesystem::path& project_root;
  const std::string& project_name;
  const std::optional<app::CurrentProject>& current;
  const Window& window;
  const Dialogs& dialogs;
  const ShellStatusFacts& facts;
  const status_facts::DurabilityChip& chip;
  V3Mode mode;
  bool timeline_open;
  const std::function<void()>& refresh_status;
  const Task<std::string>& setup_task;
  const Task<SyncOutcome>& sync_task;
  const Task<std::string>& backup_task;
  const Task<status_facts::ConflictResolution>& resolve_task;
};

Node top_bar(const ShellView& v);
// The setup bar and the project menu, when shown.
void setup_and_switcher(const ShellView& v, Node& device);
Node rail(Cx& cx, const ShellView& v);
// The main view, with the inspector beside it when a target is open.
Node main_view(Cx& cx, const ShellView& v);
Node footer(const ShellView& v, const std::optional<std::string>& sync_status,
            const std::optional<SyncReport>& sync_report);
void overlays(Cx& cx, const ShellView& v, const std::optional<SyncReport>& sync_report, Node& device);

}  // namespace olvet::ui::home::mod
