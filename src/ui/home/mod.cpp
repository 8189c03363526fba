#include "src/ui/home/mod.hpp"

#include <functional>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "src/model/git_remote/runtime.hpp"
#include "src/ui/app/app.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/modals.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/home/activity.hpp"
#include "src/ui/home/roadmap_view.hpp"
#include "src/ui/home/shell_actions.hpp"
#include "src/ui/home/shell_tasks.hpp"
#include "src/ui/home/shell_overlays.hpp"
#include "src/ui/home/shell_work.hpp"
#include "src/ui/home/status_facts.hpp"
#include "src/ui/home/timeline.hpp"
#include "src/ui/home/views.hpp"

namespace olvet::ui::home::mod {

namespace {

namespace fs = std::filesystem;
using inspector::V3Inspector;



Node gear_icon() {
  return outline_icon("18")
      .child(h("circle").attr("cx", "12").attr("cy", "12").attr("r", "3"))
      .child(h("path").attr("d",
                            "M12 2.8l1.6 2.3 2.7-.6.9 2.6 2.6.9-.6 2.7 2.3 1.6-2.3 1.6.6 2.7-2.6.9-.9 2.6-2.7-.6L12 "
                            "21.2l-1.6-2.3-2.7.6-.9-2.6-2.6-.9.6-2.7L2.8 12l2.3-1.6-.6-2.7 2.6-.9.9-2.6 2.7.6z"));
}


// The project's main working folder, whatever folder of it the window was given.
fs::path project_root_of(const fs::path& workspace) {
  auto found = model::git_remote::runtime::find_repo_root(workspace);
  return model::git_remote::runtime::canonical_workspace_root(found.ok() ? *found : workspace);
}

// What the shell's handlers read at the time they run: the latest props' lists.
struct Latest {
  issue_projection::IssueRows issue_rows;
  std::shared_ptr<const std::vector<adr::V3AdrRow>> adr_rows = std::make_shared<std::vector<adr::V3AdrRow>>();
  std::shared_ptr<const std::vector<V3Inspector>> extra = std::make_shared<std::vector<V3Inspector>>();
  Callback<std::string> on_pick_plan;
  Callback<std::string> on_edit_issue;
};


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
  // A save that ended moved the store: the chip tells what its push did, not what the
  // last poll saw.
  const auto saves_seen = cx.ref<bool>(false);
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
  setup_check(cx, workspace, s);
  const auto setup_task = cx.task<std::string>();
  const auto sync_task = cx.task<SyncOutcome>();
  const auto backup_task = cx.task<std::string>();
  const auto resolve_task = cx.task<status_facts::ConflictResolution>();
  const std::weak_ptr<void> alive = cx.ref<bool>(true);

  const auto latest = cx.ref<Latest>({});
  latest->issue_rows = props.issue_rows;
  if (*latest->adr_rows != props.adr_rows) latest->adr_rows = std::make_shared<std::vector<adr::V3AdrRow>>(props.adr_rows);
  if (*latest->extra != props.extra_inspectors) {
    latest->extra = std::make_shared<std::vector<V3Inspector>>(props.extra_inspectors);
  }
  latest->on_pick_plan = props.on_pick_plan;
  latest->on_edit_issue = props.on_edit_issue;

  // The window hook: Escape goes back one step, as the footer says: the topmost of the
  // overlays that hold nothing typed (settings, project status, sync details, the project
  // menu), else the inspector.
  cx.on_mount([window, s]() -> std::function<void()> {
    if (!window.add_event_hook) return {};
    const std::uint64_t id = window.add_event_hook([s](WindowEvent e) {
      if (e != WindowEvent::Escape) return;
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

  // The callbacks the children get, made once so that their props stay equal.
  struct Handlers {
    Callback<std::string> open;
    Callback<V3Inspector> open_decision;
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
  const auto handlers = cx.ref<std::optional<Handlers>>(std::nullopt);
  if (!*handlers) {
    Handlers hs;
    hs.open = [latest, s, workspace, alive](std::string id) {
      const std::optional<V3Inspector> record =
          shell_actions::resolve_target(id, latest->issue_rows, *latest->adr_rows, *latest->extra);
      if (!record) return;
      s.restore_handoff.set(std::nullopt);
      if (const issue_projection::V3IssueRow* row = latest->issue_rows.get(id); row != nullptr && row->landing) {
        check_restore(workspace, s, alive, id, *row);
      }
      s.selected_target.set(id);
    };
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
  const Handlers& hs = **handlers;

  const fs::path project_root = project_root_of(workspace);
  const std::string project_name = app::folder_name(project_root);
  const ShellStatusFacts& facts = s.status_facts.get();
  const status_facts::DurabilityChip chip = status_facts::durability_chip(facts);
  const V3Mode mode = s.mode.get();
  const bool timeline_open = s.timeline_open.get();

  // ----- the top bar ---------------------------------------------------------------------
  Node top = h("div").cls("top").on("mousedown", [window](const Event&) {
    if (window.start_move) window.start_move();
  });
  top.child(h("span").cls("brand").child(app::brand_mark()).text_child("Olvet"));
  top.child(h("div")
                .cls("projsw")
                .attr("title", display_path(project_root))
                .stop("mousedown")
                .on("click", [open = s.switcher_open](const Event&) { open.set(!open.peek()); })
                .child(h("span").cls("projsw-name").text_child(project_name))
                .child(h("span").cls("projsw-caret").text_child("\xe2\x96\xbe")));
  if (const std::string& version = props.roadmap_data.current_version; !version.empty()) {
    top.child(h("span")
                  .cls("appver")
                  .attr("title", fmt::format("Version {} \xe2\x80\x94 read from {}", version,
                                             props.roadmap_data.version_source))
                  .text_child("v" + version));
  }
  top.child(h("span").cls("grow"));
  Node tabs = h("div").cls("ftabs").stop("mousedown");
  for (const auto& tab : {std::pair<const char*, V3Mode>{"Home", V3Mode::Home},
                          std::pair<const char*, V3Mode>{"Your plan", V3Mode::Plan},
                          std::pair<const char*, V3Mode>{"Project decisions", V3Mode::Decisions}}) {
    const V3Mode value = tab.second;
    tabs.child(h("button")
                   .cls(mode == value ? "ftab on" : "ftab")
                   .text_child(tab.first)
                   .on("click", [s, value](const Event&) {
                     s.timeline_open.set(false);
                     s.mode.set(value);
                   }));
  }
  top.child(std::move(tabs));
  top.child(h("span").cls("grow"));
  if (props.saving.cell) {
    if (const std::vector<std::string>& saving = props.saving.get(); !saving.empty()) {
      top.child(h("span")
                    .cls("save-pending")
                    .attr("title", fmt::format("{}", fmt::join(saving, "\n")))
                    .child(h("span").cls("save-pending-dot"))
                    .text_child(saving.size() == 1 ? saving.front()
                                                   : fmt::format("{} (+{} more)", saving.front(), saving.size() - 1)));
    }
  }
  top.child(h("div")
                .cls("durachip-wrap")
                .stop("mousedown")
                .child(h("button")
                           .cls(fmt::format("durachip durachip-{}", chip.tone))
                           .attr("title", chip.explanation)
                           .child(h("span").cls("durachip-dot"))
                           .child(h("span").cls("durachip-label").text_child(chip.label))
                           .on("click", [open = s.status_modal_open, refresh_status](const Event&) {
                             open.set(true);
                             refresh_status();
                           })));
  top.child(h("button")
                .cls("settings-trigger")
                .attr("title", "Settings")
                .attr("aria-label", "Open settings")
                .stop("mousedown")
                .child(gear_icon())
                .on("click", [open = s.settings_open](const Event&) { open.set(true); }));
  top.child(h("div")
                .cls("winctrls")
                .stop("mousedown")
                .child(h("button")
                           .cls("winbtn")
                           .attr("title", "Minimize")
                           .text_child("\xe2\x88\x92")
                           .on("click",
                               [window](const Event&) {
                                 if (window.minimize) window.minimize();
                               }))
                .child(h("button")
                           .cls("winbtn close")
                           .attr("title", "Close")
                           .text_child("\xc3\x97")
                           .on("click", [window](const Event&) {
                             if (window.close) window.close();
                           })));

  Node device = h("div").cls("device");
  device.child(std::move(top));

  // ----- the setup bar and the switcher menu --------------------------------------------
  if (const std::optional<std::string>& banner = s.setup_banner.get()) {
    Node bar = h("div").cls("setupbar").child(h("span").cls("setupbar-text").text_child(*banner));
    if (s.setup_offered.get()) {
      bar.child(h("button")
                    .cls("setupbar-action")
                    .text_child(std::string(shell_tasks::kFinishSetup))
                    .on("click", [setup_task, workspace, s](const Event&) { finish_setup(setup_task, workspace, s); }));
    }
    device.child(std::move(bar));
  }
  if (s.switcher_open.get()) {
    device.child(h("div").cls("projsw-scrim").stop("mousedown").on("click", [open = s.switcher_open](const Event&) {
      open.set(false);
    }));
    Node menu = h("div").cls("projsw-menu").stop("mousedown");
    const auto rows = status_facts::switcher_projects(facts.projects, project_root);
    if (rows.empty()) menu.child(h("div").cls("projsw-empty").text_child("No other projects yet"));
    for (const auto& entry : rows) {
      menu.child(h("div")
                     .cls("projsw-item")
                     .child(h("div").cls("projsw-item-name").text_child(entry.name))
                     .child(h("div").cls("projsw-item-path").text_child(display_path(entry.path)))
                     .on("click", [open = s.switcher_open, current, path = entry.path](const Event&) {
                       open.set(false);
                       set_workspace_path(path);
                       if (current) current->set(path);
                     }));
    }
    menu.child(h("div").cls("projsw-all").text_child("All projects\xe2\x80\xa6").on(
        "click", [open = s.switcher_open, current](const Event&) {
          open.set(false);
          if (current) current->set(std::nullopt);
        }));
    device.child(std::move(menu));
  }

  // ----- the rail ------------------------------------------------------------------------
  std::optional<std::string> focus_title;
  if (props.focus_issue_id) {
    if (const auto* row = props.issue_rows.get(*props.focus_issue_id)) focus_title = row->title;
  }
  hero::HeroProps hero_props{s.syncing.get() ? V3HeroState::Syncing : props.hero_state,
                             props.hero_stats,
                             props.plan_data.next_ref,
                             props.plan_data.next_title,
                             props.focus_issue_id,
                             focus_title,
                             hs.open,
                             hs.plan_tab};
  std::optional<std::string> plan_tile;
  for (const feed::V3FeedEvent& event : props.recent_events) {
    if (event.kind == feed::V3FeedKind::Land) {
      plan_tile = event.id;
      break;
    }
  }
  const LeftPanelMode panel = s.left_panel.get();
  Node panel_card = h("div").cls("railcard railcard-panel");
  panel_card.child(cx.component("RailSwitcher", "",
                                hero::RailSwitcherProps{plan_tile, facts.store_label, props.active_count, panel,
                                                        hs.select_panel},
                                &hero::RailSwitcher));
  switch (panel) {
    case LeftPanelMode::Plan:
      panel_card.child(cx.component(
          "PlanRail", "",
          plan_rail::PlanRailProps{props.plan_data, props.on_pick_plan, props.on_activate_plan, hs.open},
          &plan_rail::PlanRail));
      break;
    case LeftPanelMode::Activity:
      panel_card.child(cx.component("ActivityRail", "",
                                    activity::ActivityRailProps{workspace, s.syncing.get(), hs.sync_from_rail},
                                    &activity::ActivityRail));
      break;
    case LeftPanelMode::People: {
      Node people = h("div").cls("railpanel");
      people.child(h("div")
                       .cls("railpanel-h")
                       .child(h("span").text_child("People"))
                       .child(h("button")
                                  .cls("railpanel-manage")
                                  .attr("title", "Register or edit yourself")
                                  .text_child("Manage")
                                  .on("click", [open = s.people_open](const Event&) { open.set(true); })));
      if (props.people_cards.empty()) {
        people.child(h("div").cls("railpanel-empty").text_child("No people registered yet."));
      }
      for (const people::V3PersonCard& card : props.people_cards) {
        Node meta = h("div").cls("rail-person-meta").child(h("div").cls("rail-person-name").text_child(card.name));
        if (card.title) meta.child(h("div").cls("rail-person-title").text_child(*card.title));
        people.child(h("div")
                         .cls(card.is_you ? "rail-person is-you" : "rail-person")
                         .child(cx.component("HeaderAvatar", card.user_id,
                                             people::HeaderAvatarProps{card.avatar, card.name}, &people::HeaderAvatar))
                         .child(std::move(meta)));
      }
      panel_card.child(std::move(people));
      break;
    }
  }
  Node rail = h("div")
                  .cls("frail")
                  .child(h("div").cls("railcard railcard-hero").child(
                      cx.component("Hero", "", hero_props, &hero::Hero)))
                  .child(std::move(panel_card));

  // ----- the main view and the inspector -------------------------------------------------
  Node pane = h("div").cls("fpane on");
  switch (mode) {
    case V3Mode::Home:
      if (timeline_open) {
        pane.child(cx.component("TimelineView", "",
                                timeline::TimelineViewProps{props.feed_events, hs.open, hs.close_timeline},
                                &timeline::TimelineView));
      } else {
        pane.child(cx.component("HomeView", "", views::HomeViewProps{props.recent_events, hs.open, hs.view_timeline},
                                &views::HomeView));
      }
      break;
    case V3Mode::Decisions:
      pane.child(cx.component("AdrView", "", adr::AdrViewProps{props.adr_rows, hs.open_decision}, &adr::AdrView));
      break;
    case V3Mode::Plan:
      pane.child(cx.component(
          "RoadmapView", "",
          roadmap_view::RoadmapViewProps{props.roadmap_data, props.issue_rows, props.on_pick_plan, hs.open},
          &roadmap_view::RoadmapView));
      break;
  }
  Node main = h("div").cls("fmain").child(std::move(pane));
  if (const std::optional<std::string>& selected = s.selected_target.get()) {
    if (auto record = shell_actions::resolve_target(*selected, props.issue_rows, props.adr_rows, props.extra_inspectors)) {
      // A fresh panel per record and ownership epoch: no draft or hand-off choice of one
      // record reaches another.
      const std::string key =
          fmt::format("{}:{}", record->id, record->ownership ? record->ownership->ownership_epoch : 0);
      main.child(cx.component("Inspector", key,
                              inspector::InspectorProps{std::move(*record), props.person_options,
                                                        s.restore_handoff.get(), hs.exit_inspector, hs.open,
                                                        hs.inspector_plan, hs.inspector_edit, props.on_ownership,
                                                        props.on_comment, props.on_comment_edit,
                                                        props.on_comment_delete},
                              &inspector::Inspector));
    }
  }
  device.child(h("div").cls("fbody").child(std::move(rail)).child(std::move(main)));

  // ----- the footer ------------------------------------------------------------------------
  Node foot = h("div").cls("foot");
  for (const auto& hint : {std::pair<const char*, const char*>{"\xe2\x86\x91\xe2\x86\x93", " browse"},
                           std::pair<const char*, const char*>{"\xe2\x86\xb5", " open"},
                           std::pair<const char*, const char*>{"esc", " back"}}) {
    foot.child(h("span").cls("kbd").text_child(hint.first));
    foot.child(txt(hint.second));
  }
  foot.child(h("span").cls("host-status").text_child(shell_tasks::agents_text(props.host_readiness)));
  foot.child(h("span").cls("grow"));
  const std::optional<std::string>& sync_status = s.sync_status.get();
  const std::optional<SyncReport>& sync_report = s.sync_report.get();
  if (!sync_status) {
    foot.child(h("span").cls("foot-tagline").text_child("a calm machine that watches the AI for you"));
  } else if (sync_report) {
    foot.child(h("span")
                   .cls("sync-status sync-clickable")
                   .attr("title", "Click for sync details")
                   .text_child(*sync_status)
                   .on("click", [open = s.sync_modal_open](const Event&) { open.set(true); }));
  } else {
    foot.child(h("span").cls("sync-status").text_child(*sync_status));
  }
  device.child(std::move(foot));

  // ----- the overlays ---------------------------------------------------------------------
  if (s.sync_modal_open.get() && sync_report) {
    const auto close = [open = s.sync_modal_open](const Event&) { open.set(false); };
    device.child(h("div").cls("syncm-scrim").on("click", close));
    device.child(h("div")
                     .cls("syncm")
                     .child(modal_head(shell_tasks::sync_modal_title(*sync_report), close))
                     .child(h("div").cls("syncm-summary").text_child(sync_report->ui_summary()))
                     .child(h("div").cls("syncm-explain").text_child(std::string(sync_report->ui_explanation()))));
  }
  if (s.status_modal_open.get()) {
    const auto close = [open = s.status_modal_open](const Event&) { open.set(false); };
    Node modal = status_modal(StatusModalWork{s, workspace, window, dialogs, sync_task, backup_task, resolve_task},
                              facts, chip, close);
    device.child(h("div").cls("syncm-scrim").on("click", close));
    device.child(std::move(modal));
  }
  if (s.people_open.get()) {
    device.child(cx.component("PeopleView", "",
                              people::PeopleViewProps{props.people_cards, props.current_person_id,
                                                      props.on_register_person, props.on_select_person,
                                                      hs.close_people},
                              &people::PeopleView));
  }
  if (s.settings_open.get()) {
    device.child(cx.component("SettingsModal", "",
                              app::modals::SettingsModalProps{s.settings_open, props.people_cards,
                                                              props.current_person_id, facts.store_currency,
                                                              facts.publish_health, facts.store_unpublished,
                                                              hs.manage_identity},
                              &app::modals::SettingsModal));
  }
  if (const std::optional<std::string>& waiting = props.pending_start.get()) {
    device.child(cx.component("IdentityPicker", "",
                              people::IdentityPickerProps{props.people_cards, *waiting, props.on_select_person,
                                                          hs.close_picker},
                              &people::IdentityPicker));
  }
  if (const std::optional<issue_form::V3FormSeed>& seed = props.form_seed.get()) {
    device.child(cx.component("IssueForm", seed->id.value_or(std::string()),
                              issue_form::IssueFormProps{*seed, props.person_options, props.decision_options,
                                                         props.on_submit_form, hs.cancel_form, props.on_delete_issue},
                              &issue_form::IssueForm));
  }

  return h("div").cls("v3shell").attr("data-state", hero_state_word(props.hero_state)).child(std::move(device));
}

}  // namespace olvet::ui::home::mod
