/*
 * Assembles the project window's frame on each render. HomeShell first reads the workspace and
 * current project from context, then sets up state, status polling, tasks and handlers, and
 * finally derives the values to show and gathers them in one ShellView. The top bar, rail, main
 * view, footer and overlays are built from that view, so within one render they agree on mode,
 * facts and status chip.
 */
#include "src/ui/home/mod.hpp"

#include <functional>
#include <memory>
#include <utility>

#include "src/model/git_remote/runtime.hpp"
#include "src/ui/app/app.hpp"
#include "src/ui/home/shell_parts.hpp"

namespace olvet::ui::home::mod {

namespace {

namespace fs = std::filesystem;

// The project's main working folder, whatever folder of it the window was given.
fs::path project_root_of(const fs::path& workspace) {
  // When no repository is found, the given folder itself stands for the project; either way the
  // result goes through the same canonicalising call.
  auto found = model::git_remote::runtime::find_repo_root(workspace);
  return model::git_remote::runtime::canonical_workspace_root(found.ok() ? *found : workspace);
}

}  // namespace

Node HomeShell(Cx& cx, const HomeShellProps& props) {
  const app::ProjectRoot* provided = cx.use_context<app::ProjectRoot>();
  const fs::path workspace = provided != nullptr ? provided->path : fs::path();
  const app::CurrentProject* current_ptr = cx.use_context<app::CurrentProject>();
  const std::optional<app::CurrentProject> current =
      current_ptr != nullptr ? std::optional<app::CurrentProject>(*current_ptr) : std::nullopt;
  const Window& window = cx.window();
  const Dialogs& dialogs = cx.dialogs();

  const ShellState s = make_state(cx);
  const std::function<void()> refresh_status = status_poll(cx, workspace, s.status_facts);
  refresh_on_store_moves(cx, props, refresh_status);
  setup_check(cx, workspace, s);
  const auto setup_task = cx.task<std::string>();
  const auto sync_task = cx.task<SyncOutcome>();
  const auto backup_task = cx.task<std::string>();
  const auto resolve_task = cx.task<status_facts::ConflictResolution>();
  // Held weakly, so the handlers that receive it do not keep the shell's ref alive themselves.
  const std::weak_ptr<void> alive = cx.ref<bool>(true);
  const std::shared_ptr<Latest> latest = latest_props(cx, props);
  escape_goes_back(cx, window, s);
  const Handlers& hs = shell_handlers(cx, latest, s, workspace, alive, sync_task, props);

  const fs::path project_root = project_root_of(workspace);
  const std::string project_name = app::folder_name(project_root);
  const ShellStatusFacts& facts = s.status_facts.get();
  const status_facts::DurabilityChip chip = status_facts::durability_chip(facts);
  const V3Mode mode = s.mode.get();
  const bool timeline_open = s.timeline_open.get();
  // Filled by position: a member added to ShellView or moved there must be added or moved here
  // too.
  const ShellView v{props,  s,    hs,   workspace,     project_root,   project_name, current,   window,      dialogs,
                    facts,  chip, mode, timeline_open, refresh_status, setup_task,   sync_task, backup_task, resolve_task};

  Node device = h("div").cls("device");
  device.child(top_bar(v));
  setup_and_switcher(v, device);
  Node rail_node = rail(cx, v);
  Node main = main_view(cx, v);
  device.child(h("div").cls("fbody").child(std::move(rail_node)).child(std::move(main)));
  const std::optional<std::string>& sync_status = s.sync_status.get();
  const std::optional<SyncReport>& sync_report = s.sync_report.get();
  device.child(footer(v, sync_status, sync_report));
  // Works from the same sync report as the footer, and runs once the rest of the frame is in
  // place.
  overlays(cx, v, sync_report, device);

  return h("div").cls("v3shell").attr("data-state", hero_state_word(props.hero_state)).child(std::move(device));
}

}  // namespace olvet::ui::home::mod
