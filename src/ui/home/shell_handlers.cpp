/*
 * Keeps the home shell's event side: effects that ask for the status facts again, an Escape hook
 * on the window, and the callbacks its children get. The callbacks are built on the first render
 * and kept, so the lists they need from later renders reach them through the shared `Latest`,
 * which `latest_props` rewrites on each call. Mostly they act by setting signals in `ShellState`,
 * which the view reads.
 */
#include "src/ui/home/shell_parts.hpp"

#include <cstdint>
#include <utility>

#include "src/ui/home/shell_actions.hpp"

namespace olvet::ui::home::mod {

using inspector::V3Inspector;

void refresh_on_store_moves(Cx& cx, const HomeShellProps& props, const std::function<void()>& refresh_status) {
  // A save that ended moved the store: the chip tells what its push did, not what the
  // last poll saw.
  const auto saves_seen = cx.ref<bool>(false);
  // Each run compares with the one before: when `saving` goes from "a" to "", the first run stores
  // true and the second finds it not busy and refreshes. A first run with nothing saving just
  // stores false.
  cx.effect([saving = props.saving, saves_seen, refresh_status] {
    if (!saving.cell) return;
    const bool busy = !saving.get().empty();
    if (*saves_seen && !busy) refresh_status();
    *saves_seen = busy;
  });
  // So does a store that moved: a push, a pull or another process's write.
  const auto moves_seen = cx.ref<std::uint64_t>(0);
  cx.effect([moved = props.store_moved, moves_seen, refresh_status] {
    if (!moved.cell) return;
    const std::uint64_t now = moved.get();
    if (now != *moves_seen) {
      *moves_seen = now;
      refresh_status();
    }
  });
}

std::shared_ptr<Latest> latest_props(Cx& cx, const HomeShellProps& props) {
  const auto latest = cx.ref<Latest>({});
  latest->issue_rows = props.issue_rows;
  // The vector pointed to is const, so a change comes in as a new vector; equal contents keep the
  // old pointer and spare the copy.
  if (*latest->adr_rows != props.adr_rows) latest->adr_rows = std::make_shared<std::vector<adr::V3AdrRow>>(props.adr_rows);
  if (*latest->extra != props.extra_inspectors) {
    latest->extra = std::make_shared<std::vector<V3Inspector>>(props.extra_inspectors);
  }
  latest->on_pick_plan = props.on_pick_plan;
  latest->on_edit_issue = props.on_edit_issue;
  return latest;
}

void escape_goes_back(Cx& cx, const Window& window, const ShellState& s) {
  cx.on_mount([window, s]() -> std::function<void()> {
    if (!window.add_event_hook) return {};
    const std::uint64_t id = window.add_event_hook([s](WindowEvent e) {
      if (e != WindowEvent::Escape) return;
      // One press closes one overlay, the first open one in this order. With settings and the
      // switcher both open, the first press closes settings and the second the switcher; the
      // inspector goes once none of the four is open.
      for (const Signal<bool>& open : {s.settings_open, s.status_modal_open, s.sync_modal_open, s.switcher_open}) {
        if (open.peek()) {
          open.set(false);
          return;
        }
      }
      if (s.selected_target.peek()) s.selected_target.set(std::nullopt);
    });
    return [window, id] {
      if (window.remove_event_hook) window.remove_event_hook(id);
    };
  });
}

const Handlers& shell_handlers(Cx& cx, const std::shared_ptr<Latest>& latest, const ShellState& s,
                               const std::filesystem::path& workspace, const std::weak_ptr<void>& alive,
                               const Task<SyncOutcome>& sync_task, const HomeShellProps& props) {
  const auto handlers = cx.ref<std::optional<Handlers>>(std::nullopt);
  // Runs once, so the captured state, workspace, tasks and `props` signals are those of the first
  // render. A handler that needs a later render's value must read it through `latest` when it
  // runs.
  if (!*handlers) {
    Handlers hs;
    hs.open = [latest, s, workspace, alive](std::string id) {
      const std::optional<V3Inspector> record =
          shell_actions::resolve_target(id, latest->issue_rows, *latest->adr_rows, *latest->extra);
      if (!record) return;
      // Cleared before the check, so a hand-off from the target shown earlier does not stay when
      // the new one has no landing. An id that resolves to nothing has already returned and
      // changes nothing.
      s.restore_handoff.set(std::nullopt);
      if (const issue_projection::V3IssueRow* row = latest->issue_rows.get(id); row != nullptr && row->landing) {
        check_restore(workspace, s, alive, id, *row);
      }
      s.selected_target.set(id);
    };
    // Copies `hs.open`, so this has to stay below its assignment.
    hs.open_decision = [open = hs.open](V3Inspector record) { open(record.id); };
    hs.plan_tab = [s] {
      s.timeline_open.set(false);
      s.mode.set(V3Mode::Plan);
    };
    hs.select_panel = [s](LeftPanelMode m) { s.left_panel.set(m); };
    hs.sync_from_rail = [sync_task, workspace, s] { catch_up(sync_task, workspace, s, false); };
    hs.view_timeline = [s] { s.timeline_open.set(true); };
    hs.close_timeline = [s] { s.timeline_open.set(false); };
    hs.exit_inspector = [s] { s.selected_target.set(std::nullopt); };
    hs.inspector_plan = [latest, s](std::string plan) {
      latest->on_pick_plan(std::move(plan));
      s.mode.set(V3Mode::Plan);
      s.selected_target.set(std::nullopt);
    };
    hs.inspector_edit = [latest, s](std::string id) {
      s.selected_target.set(std::nullopt);
      latest->on_edit_issue(std::move(id));
    };
    hs.close_people = [s] { s.people_open.set(false); };
    hs.manage_identity = [s] {
      s.settings_open.set(false);
      s.people_open.set(true);
    };
    hs.close_picker = [pending = props.pending_start] { pending.set(std::nullopt); };
    hs.cancel_form = [seed = props.form_seed] { seed.set(std::nullopt); };
    *handlers = std::move(hs);
  }
  return **handlers;
}

}  // namespace olvet::ui::home::mod
