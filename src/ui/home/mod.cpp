#include "src/ui/home/mod.hpp"

#include <functional>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "src/model/gates.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/project_backup.hpp"
#include "src/mcp/setup.hpp"
#include "src/ui/app/app.hpp"
#include "src/ui/app/background.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/modals.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/home/activity.hpp"
#include "src/ui/home/roadmap_view.hpp"
#include "src/ui/home/shell_actions.hpp"
#include "src/ui/home/shell_tasks.hpp"
#include "src/ui/home/status_facts.hpp"
#include "src/ui/home/timeline.hpp"
#include "src/ui/home/views.hpp"

namespace olvet::ui::home::mod {

namespace {

namespace fs = std::filesystem;
using inspector::V3Inspector;
using inspector::V3RestoreHandoff;
using model::git_remote::integration::SyncReport;
using status_facts::ShellStatusFacts;


Node outline_icon(std::string size) {
  return h("svg")
      .attr("viewBox", "0 0 24 24")
      .attr("width", size)
      .attr("height", std::move(size))
      .attr("fill", "none")
      .attr("stroke", "currentColor")
      .attr("stroke-width", "1.5")
      .attr("stroke-linecap", "round")
      .attr("stroke-linejoin", "round");
}

Node gear_icon() {
  return outline_icon("18")
      .child(h("circle").attr("cx", "12").attr("cy", "12").attr("r", "3"))
      .child(h("path").attr("d",
                            "M12 2.8l1.6 2.3 2.7-.6.9 2.6 2.6.9-.6 2.7 2.3 1.6-2.3 1.6.6 2.7-2.6.9-.9 2.6-2.7-.6L12 "
                            "21.2l-1.6-2.3-2.7.6-.9-2.6-2.6-.9.6-2.7L2.8 12l2.3-1.6-.6-2.7 2.6-.9.9-2.6 2.7.6z"));
}

Node copy_icon() {
  return outline_icon("14")
      .child(h("rect").attr("x", "8").attr("y", "8").attr("width", "12").attr("height", "12").attr("rx", "2"))
      .child(h("path").attr("d", "M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2"));
}

Node check_icon() { return outline_icon("14").child(h("path").attr("d", "M5 12.5l4.5 4.5L19 7.5")); }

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

// The shell's own signals.
struct ShellState {
  Signal<V3Mode> mode;
  Signal<bool> timeline_open;
  Signal<bool> people_open;
  Signal<bool> settings_open;
  Signal<LeftPanelMode> left_panel;
  Signal<std::optional<std::string>> sync_status;
  Signal<bool> syncing;
  Signal<std::optional<SyncReport>> sync_report;
  Signal<bool> sync_modal_open;
  Signal<bool> status_modal_open;
  Signal<bool> agent_message_copied;
  Signal<std::optional<std::string>> backup_result;
  Signal<bool> backing_up;
  Signal<std::optional<std::string>> setup_banner;
  Signal<bool> setup_offered;
  Signal<bool> switcher_open;
  Signal<ShellStatusFacts> status_facts;
  Signal<std::optional<std::string>> selected_target;
  Signal<std::optional<V3RestoreHandoff>> restore_handoff;
  Signal<bool> resolving;
  Signal<std::optional<std::string>> resolve_result;
};

ShellState make_state(Cx& cx) {
  return ShellState{
      cx.state(V3Mode::Home),
      cx.state(false),
      cx.state(false),
      cx.state(false),
      cx.state(LeftPanelMode::Plan),
      cx.state<std::optional<std::string>>(std::nullopt),
      cx.state(false),
      cx.state<std::optional<SyncReport>>(std::nullopt),
      cx.state(false),
      cx.state(false),
      cx.state(false),
      cx.state<std::optional<std::string>>(std::nullopt),
      cx.state(false),
      cx.state<std::optional<std::string>>(std::nullopt),
      cx.state(false),
      cx.state(false),
      cx.lazy_state<ShellStatusFacts>(&status_facts::initial_status_facts),
      cx.state<std::optional<std::string>>(std::nullopt),
      cx.state<std::optional<V3RestoreHandoff>>(std::nullopt),
      cx.state(false),
      cx.state<std::optional<std::string>>(std::nullopt),
  };
}

// The status facts at mount and 15 seconds after each computation ends, written only
// when they differ.
void status_poll(Cx& cx, const fs::path& workspace, const Signal<ShellStatusFacts>& facts) {
  const auto task = cx.task<ShellStatusFacts>();
  const Timers timers = cx.timers();
  const auto poll = cx.ref<std::function<void()>>({});
  if (!*poll) {
    std::weak_ptr<std::function<void()>> weak = poll;
    *poll = [task, timers, facts, workspace, weak] {
      task.start([workspace] { return status_facts::compute_shell_status_facts(workspace); },
                 [timers, facts, weak](std::optional<ShellStatusFacts> next) {
                   if (next && !(*next == facts.peek())) facts.set(std::move(*next));
                   timers.after(kStatusPoll, [weak] {
                     if (auto again = weak.lock()) (*again)();
                   });
                 });
    };
  }
  cx.on_mount([poll] {
    (*poll)();
    return std::function<void()>();
  });
}

// Setup is only checked at mount; "Finish setup" runs it.
void setup_check(Cx& cx, const fs::path& workspace, const ShellState& s) {
  const auto task = cx.task<bool>();
  cx.on_mount([task, workspace, banner = s.setup_banner, offered = s.setup_offered] {
    task.start([workspace] { return mcp::setup::already_complete(workspace); },
               [banner, offered](std::optional<bool> complete) {
                 if (complete && *complete) return;
                 banner.set(std::string(shell_tasks::kSetupIncomplete));
                 offered.set(true);
               });
    return std::function<void()>();
  });
}

void finish_setup(const Task<std::string>& task, const fs::path& workspace, const ShellState& s) {
  if (!s.setup_offered.peek()) return;
  s.setup_offered.set(false);
  s.setup_banner.set(std::string(shell_tasks::kFinishingSetup));
  task.start([workspace] { return shell_tasks::setup_banner_line(mcp::setup::perform_setup(workspace)); },
             [banner = s.setup_banner](std::optional<std::string> line) {
               banner.set(line ? std::move(*line) : std::string(shell_tasks::kSetupDidNotFinish));
             });
}

using SyncOutcome = std::pair<std::string, std::optional<SyncReport>>;

void catch_up(const Task<SyncOutcome>& task, const fs::path& workspace, const ShellState& s, bool from_modal) {
  if (s.syncing.peek()) return;
  if (from_modal) s.status_modal_open.set(false);
  s.syncing.set(true);
  s.sync_status.set(std::string(shell_tasks::kUpdatingProject));
  s.sync_report.set(std::nullopt);
  task.start(
      [workspace]() -> SyncOutcome {
        auto root = model::git_remote::runtime::find_repo_root(workspace);
        if (!root.ok()) return {fmt::format("Not in a git repository ({}).", root.message()), std::nullopt};
        SyncReport report = model::git_remote::integration::sync_with_remote(*root);
        std::string summary = report.ui_summary();
        return {std::move(summary), std::move(report)};
      },
      [s, from_modal](std::optional<SyncOutcome> outcome) {
        SyncOutcome result = outcome ? std::move(*outcome) : SyncOutcome{std::string(shell_tasks::kUpdateTaskFailed), {}};
        const bool reported = result.second.has_value();
        s.sync_status.set(std::move(result.first));
        s.sync_report.set(std::move(result.second));
        s.syncing.set(false);
        if (from_modal && reported) s.sync_modal_open.set(true);
      });
}

void back_up(const Dialogs& dialogs, const Task<std::string>& task, const fs::path& workspace, const ShellState& s) {
  if (s.backing_up.peek() || !dialogs.pick_folder) return;
  dialogs.pick_folder("", [task, workspace, s](std::optional<fs::path> folder) {
    if (!folder || s.backing_up.peek()) return;
    s.backing_up.set(true);
    s.backup_result.set(std::string(shell_tasks::kBackingUp));
    task.start(
        [workspace, folder = *folder] {
          return shell_tasks::backup_result_line(model::project_backup::back_up_project(workspace, folder));
        },
        [s](std::optional<std::string> line) {
          s.backup_result.set(line ? std::move(*line) : std::string(shell_tasks::kBackupDidNotRun));
          s.backing_up.set(false);
        });
  });
}

// One side for every conflicting record, on the pool; the facts drop the conflicts once
// it worked, and the next poll reads them again.
void resolve_conflicts(const Task<status_facts::ConflictResolution>& task, const fs::path& workspace,
                       const ShellState& s, const status_facts::ConflictChoice& choice) {
  if (s.resolving.peek()) return;
  s.resolving.set(true);
  s.resolve_result.set(std::nullopt);
  task.start([workspace, choice] { return status_facts::resolve_conflicts(workspace, choice); },
             [s](std::optional<status_facts::ConflictResolution> done) {
               s.resolving.set(false);
               s.resolve_result.set(done ? std::move(done->line) : std::string("The conflict was not resolved."));
               if (done && done->resolved) {
                 s.status_facts.update([](ShellStatusFacts& f) { f.store_conflicts.clear(); });
               }
             });
}

Node modal_head(std::string_view title, std::function<void(const Event&)> close) {
  return h("div")
      .cls("syncm-head")
      .child(h("div").cls("syncm-title").text_child(std::string(title)))
      .child(h("button").cls("syncm-x").attr("title", "Close").text_child("\xc3\x97").on("click", std::move(close)));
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
  status_poll(cx, workspace, s.status_facts);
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

  // The window hook: Escape closes the inspector.
  cx.on_mount([window, selected = s.selected_target]() -> std::function<void()> {
    if (!window.add_event_hook) return {};
    const std::uint64_t id = window.add_event_hook([selected](WindowEvent e) {
      if (e == WindowEvent::Escape && selected.peek()) selected.set(std::nullopt);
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
        const std::string commit = row->landing->first;
        const std::string tree = row->landing->second;
        const std::string status(row->status_key);
        app::background::run_job<std::optional<V3RestoreHandoff>>(
            s.selected_target, alive,
            [workspace, commit, tree, status]() -> std::optional<V3RestoreHandoff> {
              if (status == "done" && model::gates::landing_identity_verified(workspace, commit, tree)) {
                return V3RestoreHandoff{commit};
              }
              return std::nullopt;
            },
            [s, id](app::background::JobEnd<std::optional<V3RestoreHandoff>> end) {
              if (s.selected_target.peek() != id) return;
              s.restore_handoff.set(end.value ? std::move(*end.value) : std::nullopt);
            });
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
  top.child(h("div")
                .cls("durachip-wrap")
                .stop("mousedown")
                .child(h("button")
                           .cls(fmt::format("durachip durachip-{}", chip.tone))
                           .attr("title", chip.explanation)
                           .child(h("span").cls("durachip-dot"))
                           .child(h("span").cls("durachip-label").text_child(chip.label))
                           .on("click", [open = s.status_modal_open](const Event&) { open.set(true); })));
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
    Node modal = h("div").cls("syncm duram");
    modal.child(modal_head("Project status", close));
    modal.child(h("div").cls("syncm-summary").text_child(chip.label));
    modal.child(h("div").cls("syncm-explain").text_child(chip.explanation));
    if (!facts.store_conflicts.empty()) {
      Node conflict = h("div").cls("duram-agent duram-conflict");
      conflict.child(h("div").cls("duram-agent-kicker").text_child("What you need to do"));
      conflict.child(h("div").cls("duram-agent-title").text_child("Choose which version to keep"));
      for (const std::string& path : facts.store_conflicts) {
        conflict.child(h("div").cls("duram-conflict-record").attr("title", path).text_child(
            status_facts::conflict_record_name(path)));
      }
      for (const status_facts::ConflictChoice& choice : status_facts::kConflictChoices) {
        conflict.child(h("button")
                           .cls("syncm-action duram-conflict-choice")
                           .attr("data-side", std::string(choice.word))
                           .flag("disabled", s.resolving.get())
                           .text_child(std::string(choice.label))
                           .on("click", [resolve_task, workspace, s, choice](const Event&) {
                             resolve_conflicts(resolve_task, workspace, s, choice);
                           }));
      }
      modal.child(std::move(conflict));
    }
    if (const std::optional<std::string>& line = s.resolve_result.get()) {
      modal.child(h("div").cls("duram-backup-status duram-resolve-status").text_child(*line));
    }
    modal.child(h("button")
                    .cls("syncm-action")
                    .flag("disabled", s.backing_up.get())
                    .text_child("Back up project\xe2\x80\xa6")
                    .on("click", [dialogs, backup_task, workspace, s](const Event&) {
                      back_up(dialogs, backup_task, workspace, s);
                    }));
    if (const std::optional<std::string>& line = s.backup_result.get()) {
      modal.child(h("div").cls("duram-backup-status").text_child(*line));
    }
    const status_facts::CatchUpBlock block = status_facts::catch_up_block(facts.code_branch);
    if (block.kind == status_facts::CatchUpBlock::Kind::Button) {
      modal.child(h("button")
                      .cls("syncm-action")
                      .flag("disabled", s.syncing.get())
                      .text_child("Catch up")
                      .on("click", [sync_task, workspace, s](const Event&) { catch_up(sync_task, workspace, s, true); }));
    } else if (block.kind == status_facts::CatchUpBlock::Kind::Blocked) {
      const bool copied = s.agent_message_copied.get();
      const std::string message = shell_tasks::agent_sync_message(facts.code_branch);
      modal.child(h("button").cls("syncm-action is-blocked").flag("disabled", true).text_child("Catch up"));
      modal.child(h("div").cls("duram-blocked-reason").text_child(block.reason));
      modal.child(
          h("div")
              .cls("duram-agent")
              .child(h("div").cls("duram-agent-kicker").text_child("What you need to do"))
              .child(h("div").cls("duram-agent-title").text_child("Ask your agent to sync project files"))
              .child(h("div").cls("duram-agent-copy").text_child(block.instruction))
              .child(h("button")
                         .attr("type", "button")
                         .attr("title", "Copy this message to paste into your agent")
                         .cls(copied ? "duram-copy is-copied" : "duram-copy")
                         .child(h("div").cls("duram-copy-quote").text_child("\"" + message + "\""))
                         .child(h("div")
                                    .cls("duram-copy-cta")
                                    .child(h("span").cls("duram-copy-icon").child(copied ? check_icon() : copy_icon()))
                                    .child(h("span").cls("duram-copy-cta-label").text_child(
                                        copied ? "Copied \xe2\x80\x94 paste it into your agent"
                                               : "Copy message for your agent")))
                         .on("click", [window, message, copied_flag = s.agent_message_copied](const Event&) {
                           copied_flag.set(true);
                           if (window.eval) window.eval(shell_actions::copy_text_to_clipboard_script(message));
                         })));
    }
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
