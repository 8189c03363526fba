#include "src/ui/app/dashboard.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/src/unicode.hpp"
#include "src/model/current_person.hpp"
#include "src/model/focus.hpp"
#include "src/model/model_time.hpp"
#include "src/model/adapters/product.hpp"
#include "src/ui/app/app_runtime.hpp"
#include "src/ui/app/chrome.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/futures.hpp"
#include "src/ui/app/handlers.hpp"
#include "src/ui/app/legacy.hpp"
#include "src/ui/app/modals.hpp"
#include "src/ui/app/ownership_actions.hpp"
#include "src/ui/app/person_submit.hpp"
#include "src/ui/app/plan_rail_data.hpp"
#include "src/ui/app/projections.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/app/topbar.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/components.hpp"
#include "src/ui/home/hero.hpp"
#include "src/ui/home/mod.hpp"
#include "src/ui/toast.hpp"
#include "src/ui/view.hpp"
#include "src/ui/views/feed/projection.hpp"
#include "src/ui/window_state.hpp"

namespace olvet::ui::app {

namespace {

namespace fs = std::filesystem;
using home::mod::V3HeroState;
using model::display::DisplayIssue;
using model::model_types::Issue;
using model::model_types::Person;
using model::model_types::Status;
using HostReports = std::vector<toolhost::adapters::HostReadinessReport>;
using HeroKind = futures::HomeHeroActivitySignalKind;

bool is_local(std::string_view key) { return base::unicode::ascii_iequals(key, model::plan::kLocalKey); }

bool blocked(const execution::ExecutionOverlay& overlay) {
  return !overlay.blocked_by.empty() || overlay.state == model::plan::PlanExecutionState::Blocked;
}

int activity_position(const std::optional<HeroKind>& kind) { return kind ? 1 + static_cast<int>(*kind) : 0; }

// The rows of one render, shared by both layouts: the own issues' display rows, the
// issues on screen (a linked project's while one is active) and their rows, those that
// pass the filters, the visible plan, the reachable linked projects and the context their
// execution overlays are read in.
struct RenderRows {
  RenderRows(const fs::path& root, const state::AppState& s, const topbar::FilterSignals& filters)
      : own_issues(s.issues.get()),
        mode(filters.section_mode.get()),
        own_rows(projections::display_rows(own_issues, mode)),
        linked(s.active_linked_project.get()),
        view_issues(linked ? linked->issues : own_issues),
        view_rows(linked ? projections::display_rows(view_issues, mode) : own_rows),
        filtered(model::display::filter_display_issues(
            projections::category_filtered(view_rows, filters.selected_categories.get()), filters.search_text.get(),
            filters.selected_labels.get(), false, filters.status_filter.get())),
        visible(execution::resolve_visible_plan(s.plans.get(), own_issues)),
        projects(utils::execution_linked_projects(s.linked_projects.get())),
        project_key(linked ? linked->key : std::string(model::plan::kLocalKey)),
        execution_root(linked && linked->root ? *linked->root : root),
        context(own_issues, projects, execution_root, visible.entries) {}
  RenderRows(const RenderRows&) = delete;
  RenderRows& operator=(const RenderRows&) = delete;

  const std::vector<Issue>& own_issues;
  const model::cli::SectionMode mode;
  const std::vector<DisplayIssue> own_rows;
  const std::optional<state::LinkedProjectEntry>& linked;
  const std::vector<Issue>& view_issues;
  const std::vector<DisplayIssue> view_rows;
  const std::vector<DisplayIssue> filtered;
  const execution::VisiblePlan visible;
  const std::vector<execution::ExecutionProject> projects;
  const std::string project_key;
  const fs::path execution_root;
  const execution::ExecutionContext context;
};

// The callbacks of the home shell, made once for the dashboard's life.
struct ShellCallbacks {
  Callback<std::string> on_pick_plan;
  Callback<std::string> on_activate_plan;
  Callback<home::people::V3PersonSubmit> on_register_person;
  Callback<std::string> on_select_person;
  Callback<std::string> on_edit_issue;
  Callback<home::issue_form::V3FormSubmit> on_submit_form;
  Callback<std::string> on_delete_issue;
  Callback<home::inspector::V3OwnershipRequest> on_ownership;
  Callback<std::string, std::string> on_comment;
  Callback<std::string, std::size_t, std::string> on_comment_edit;
  Callback<std::string, std::size_t> on_comment_delete;
  Callback<std::uint64_t> on_dismiss;
};

}  // namespace

V3HeroState hero_state_for(std::optional<bool> focus_blocked, int activity) {
  if (focus_blocked && *focus_blocked) return V3HeroState::Attention;
  static constexpr V3HeroState with_focus[] = {V3HeroState::Active, V3HeroState::Active, V3HeroState::Checking,
                                               V3HeroState::Active, V3HeroState::Waiting, V3HeroState::Ready};
  static constexpr V3HeroState without[] = {V3HeroState::Calm,   V3HeroState::Active,  V3HeroState::Checking,
                                            V3HeroState::Active, V3HeroState::Waiting, V3HeroState::Ready};
  const int k = std::clamp(activity, 0, 5);
  return focus_blocked ? with_focus[k] : without[k];
}

bool legacy_layout_requested() {
  const char* v = std::getenv("OLVET_LEGACY");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

Node Dashboard(Cx& cx, const DashboardProps& props) { return render_dashboard(cx, props); }

Node render_dashboard(Cx& cx, const DashboardProps& props) {
  const fs::path& root = props.workspace_path;
  // The loaded project, read at the first render only: the project window lets go of it
  // once the dashboard holds its own lists, so later renders may find none.
  const model::workspace::Workspace* ws = props.workspace.get();

  // 1. The records, then the linked projects with their future.
  state::AppState s;
  s.issues = cx.lazy_state<std::vector<Issue>>([&] { return ws ? ws->issues : std::vector<Issue>{}; });
  s.decisions = cx.lazy_state<std::vector<model::model_types::Decision>>(
      [&] { return ws ? ws->decisions : std::vector<model::model_types::Decision>{}; });
  s.people = cx.lazy_state<std::vector<Person>>([&] { return ws ? ws->people : std::vector<Person>{}; });
  s.linked_projects = cx.state(std::vector<state::LinkedProjectEntry>{});
  futures::setup_linked_projects_future(cx, root, s.linked_projects);
  // 2. The signals of constant start.
  s.active_linked_project = cx.state<std::optional<state::LinkedProjectEntry>>(std::nullopt);
  const topbar::FilterSignals filters = topbar::start_filters(cx);
  const Signal<model::cli::SectionMode>& section_mode = filters.section_mode;
  s.reload_hold = cx.state(false);
  const auto local_edit_generation = cx.state<std::uint64_t>(0);
  s.toasts = cx.state(std::vector<toast::Toast>{});
  s.next_toast_id = cx.state<std::uint64_t>(0);
  s.hint_text = cx.state(std::string(state::kDefaultHint));
  s.aux_flag = cx.state(false);
  s.zoom = cx.state(1.0f);
  s.linked_issue_id = cx.state<std::optional<std::string>>(std::nullopt);
  // 3. The plans and the explicit focus, read once.
  s.plans = cx.lazy_state<model::plan::AllPlans>([&] { return model::plan::AllPlans::load(root); });
  const auto picked_plan = cx.state<std::optional<std::string>>(std::nullopt);
  s.current_focus = cx.lazy_state<std::optional<std::string>>(
      [&] { return model::focus::load_explicit_current_focus_issue_id(root); });
  // 4. The memos.
  const Memo<std::vector<Person>> people_memo = cx.memo<std::vector<Person>>([s] {
    const std::optional<state::LinkedProjectEntry>& linked = s.active_linked_project.get();
    return linked ? linked->people : s.people.get();
  });
  const Memo<std::vector<home::adr::V3AdrRow>> decision_rows =
      cx.memo<std::vector<home::adr::V3AdrRow>>([s] { return home::adr::build_adr_rows(s.decisions.get()); });
  const Memo<home::roadmap::V3RoadmapData> roadmap = cx.memo<home::roadmap::V3RoadmapData>(
      [s, root] { return projections::roadmap_of(root, s.issues.get(), s.plans.get()); });
  const Memo<std::vector<home::feed::V3FeedEvent>> feed_events =
      cx.memo<std::vector<home::feed::V3FeedEvent>>([s, roadmap] {
        const model::plan::AllPlans& plans = s.plans.get();
        return projections::feed_events_of(plans, roadmap.get(), s.issues.get(), s.decisions.get());
      });
  // 5. The hero activity with its poll.
  const auto hero_activity = cx.state<std::optional<HeroKind>>(std::nullopt);
  futures::setup_hero_activity_future(cx, root, hero_activity);
  // 6. The issue rows.
  const Memo<home::issue_projection::IssueRows> issue_rows =
      cx.memo<home::issue_projection::IssueRows>([s, root, section_mode, people_memo] {
        return projections::issue_rows_of(root, s.issues.get(), section_mode.get(), people_memo.get(), s.plans.get());
      });
  // 7. The context values.
  cx.provide(LocalRevision{local_edit_generation});
  cx.provide(ProjectRoot{root});
  cx.provide(HintText{s.hint_text});
  cx.provide(ProjectPeople{s.people});
  // 8. The recorded-at backfill, once.
  const auto backfill_started = cx.state(false);
  app_runtime::setup_recorded_at_backfill(cx, root, backfill_started, s.issues, s.decisions, s.people);
  // 9. The dialogs and the theme.
  const handlers::FormState form{cx.state<std::optional<home::issue_form::V3FormSeed>>(std::nullopt),
                                 cx.state<std::optional<Issue>>(std::nullopt)};
  const auto pending_start = cx.state<std::optional<std::string>>(std::nullopt);
  s.modal_issue_id = cx.state<std::optional<std::string>>(std::nullopt);
  s.modal_closing = cx.state(false);
  s.dark_mode = cx.lazy_state<bool>([&] {
    const std::optional<WindowState> saved = load_window_state(root);
    return saved && saved->theme == Theme::Dark;
  });
  s.conflict = cx.state<std::optional<state::IssueConflict>>(std::nullopt);
  const auto view = cx.state(View::Board);
  // 10. The store watcher, with the issues as loaded as the baseline of the first saves.
  const auto seeded = cx.ref(false);
  if (!*seeded) {
    if (ws != nullptr) utils::remember_read(s.issues, ws->issues);
    *seeded = true;
  }
  // A vanished records folder takes the window to the load error, which offers nothing to
  // save; unreadable records are said once per change of what is unreadable.
  const StoreDamaged* damaged = cx.use_context<StoreDamaged>();
  const auto damage_said = cx.ref<std::string>({});
  auto on_damaged = [s, damage_said, window_error = damaged != nullptr ? std::optional(damaged->signal) : std::nullopt](
                        app_runtime::StoreDamage damage) {
    if (damage.records_gone && window_error) {
      window_error->set(std::move(damage.message));
      return;
    }
    if (*damage_said == damage.message) return;
    *damage_said = damage.message;
    utils::add_toast(s, std::move(damage.message), true);
  };
  app_runtime::setup_workspace_watcher(cx, root, s.reload_hold, local_edit_generation, s.issues, s.decisions, s.people,
                                       s.plans, s.current_focus, std::move(on_damaged));
  // Origin's store, every few seconds while the window is shown: another clone's work
  // reaches this window through the watcher within seconds.
  app_runtime::setup_store_sync(cx, root);
  // The agent hosts' readiness and this machine's current person, read on the pool after
  // every change of the issues or the people.
  const auto host_readiness = cx.state(HostReports{});
  const auto current_person = cx.lazy_state<std::optional<std::string>>(
      [&] { return model::current_person::load_current_person(root); });
  const auto local_reads = cx.task<std::pair<HostReports, std::optional<std::string>>>();
  cx.effect([s, root, local_reads, host_readiness, current_person] {
    (void)s.issues.get();
    (void)s.people.get();
    local_reads.start(
        [root] {
          return std::make_pair(model::adapters::host_readiness(root), model::current_person::load_current_person(root));
        },
        [host_readiness, current_person](std::optional<std::pair<HostReports, std::optional<std::string>>> read) {
          if (!read) return;
          if (read->first != host_readiness.peek()) host_readiness.set(std::move(read->first));
          if (read->second != current_person.peek()) current_person.set(std::move(read->second));
        });
  });

  const std::weak_ptr<void> alive = cx.ref<bool>(true);
  const auto callbacks = cx.ref<std::optional<ShellCallbacks>>(std::nullopt);
  if (!*callbacks) {
    ShellCallbacks c;
    c.on_pick_plan = [picked_plan](std::string id) { picked_plan.set(std::move(id)); };
    c.on_activate_plan = [root, s, picked_plan](std::string id) { handlers::activate_plan(root, s, picked_plan, id); };
    c.on_register_person = [root, s](home::people::V3PersonSubmit submit) {
      person_submit::on_register_person(root, s, submit);
    };
    c.on_select_person = [root, s, pending_start, alive](std::string id) {
      ownership_actions::on_select_person(root, s, pending_start, alive, id);
    };
    c.on_edit_issue = [s, form](std::string id) { handlers::edit_issue(s, form, id); };
    c.on_submit_form = [root, s, form](home::issue_form::V3FormSubmit submit) {
      handlers::submit_form(root, s, form, submit);
    };
    c.on_delete_issue = [s, form](std::string id) { handlers::delete_issue(s, form, id); };
    c.on_ownership = [root, s, pending_start, alive](home::inspector::V3OwnershipRequest request) {
      ownership_actions::on_ownership(root, s, pending_start, alive, request);
    };
    c.on_comment = [root, s](std::string id, std::string text) { handlers::add_comment(root, s, id, text); };
    c.on_comment_edit = [s](std::string id, std::size_t index, std::string text) {
      handlers::edit_comment(s, id, index, text);
    };
    c.on_comment_delete = [s](std::string id, std::size_t index) { handlers::delete_comment(s, id, index); };
    c.on_dismiss = [toasts = s.toasts](std::uint64_t id) { utils::remove_toast(toasts, id); };
    *callbacks = std::move(c);
  }
  const ShellCallbacks& cb = **callbacks;

  Node root_node = h("div").attr("class", s.dark_mode.get() ? "dark" : "");
  root_node.child(cx.component("ToastContainer", "", toast::ToastContainerProps{s.toasts.get(), cb.on_dismiss},
                               &toast::ToastContainer));
  if (legacy_layout_requested()) {
    const RenderRows rows(root, s, filters);
    const auto overlays =
        projections::overlay_map(rows.filtered, rows.project_key, rows.view_issues, rows.context);
    root_node.child(legacy::render_legacy_layout(
        cx, legacy::LegacyInputs{s, filters, view, rows.view_issues, rows.own_rows, rows.view_rows, rows.filtered,
                                 overlays}));
    return root_node;
  }

  // Every value the home layout derives reads only these signals and memos (and the
  // clock, for the hero's statistics): while none of them moved, the last derivation is
  // what a fresh one would give, and only the statistics are made again.
  const std::vector<std::uint64_t> versions = {
      s.issues.version(), s.decisions.version(), s.people.version(), s.linked_projects.version(),
      s.active_linked_project.version(), s.plans.version(), picked_plan.version(), s.current_focus.version(),
      hero_activity.version(), current_person.version(), host_readiness.version(), section_mode.version(),
      filters.search_text.version(), filters.selected_labels.version(), filters.selected_categories.version(),
      filters.status_filter.version(), people_memo.version(), decision_rows.version(), roadmap.version(),
      feed_events.version(), issue_rows.version()};
  struct ShellCache {
    std::vector<std::uint64_t> versions;
    std::optional<home::mod::HomeShellProps> props;
    // The minute the statistics were counted for: they read the clock, and only a minute
    // changes what they show (counting them reads every issue).
    std::string stats_minute;
  };
  const auto cache = cx.ref<ShellCache>({});
  // Read for the render's tracking, whichever way the props are made.
  (void)s.issues.get(), (void)s.decisions.get(), (void)s.people.get(), (void)s.linked_projects.get();
  (void)s.active_linked_project.get(), (void)s.plans.get(), (void)picked_plan.get(), (void)s.current_focus.get();
  (void)hero_activity.get(), (void)current_person.get(), (void)host_readiness.get(), (void)section_mode.get();
  (void)filters.search_text.get(), (void)filters.selected_labels.get(), (void)filters.selected_categories.get();
  (void)filters.status_filter.get(), (void)people_memo.get(), (void)decision_rows.get(), (void)roadmap.get();
  (void)feed_events.get(), (void)issue_rows.get();
  const std::string now = model::model_time::current_recorded_at();
  const std::string minute = now.substr(0, 16);
  if (!cache->props || cache->versions != versions) {
    cache->versions = versions;
    cache->stats_minute = minute;
    cache->props = [&] {
    // ----- the values of every render (steps 1 to 10) ----------------------------------------
    // The home layout reads the issues themselves: display rows of every issue (a copy of
    // each with its search text) are the legacy layout's, and cost a pass over the project.
    const std::vector<Issue>& own_issues = s.issues.get();
    const std::optional<state::LinkedProjectEntry>& linked = s.active_linked_project.get();
    const std::vector<Issue>& view_issues = linked ? linked->issues : own_issues;
    const model::plan::AllPlans& plans = s.plans.get();
    const execution::VisiblePlan visible = execution::resolve_visible_plan(plans, own_issues);
    const std::vector<execution::ExecutionProject> projects = utils::execution_linked_projects(s.linked_projects.get());
    const std::string project_key = linked ? linked->key : std::string(model::plan::kLocalKey);
    const fs::path execution_root = linked && linked->root ? *linked->root : root;
    const execution::ExecutionContext context(own_issues, projects, execution_root, visible.entries);
    const std::optional<execution::PlanPresentationEntry> focus_entry =
        execution::current_focus_entry(visible.entries, own_issues, projects, root);
    const std::optional<std::string> model_focus =
        model::focus::resolve_current_focus_issue_id(s.current_focus.get(), own_issues,
                                                     model::plan::Plan{visible.entries});
    const auto first_of = [](const std::vector<Issue>& list, std::string_view id) -> const Issue* {
      const auto found = std::find_if(list.begin(), list.end(), [&](const Issue& i) { return i.id == id; });
      return found == list.end() ? nullptr : &*found;
    };

    // The focus panel's issue and overlay (its project, row and backlinks are the legacy
    // layout's).
    struct Focus {
      const Issue* issue = nullptr;
      execution::ExecutionOverlay overlay;
    };
    std::optional<Focus> panel;
    if (focus_entry && is_local(focus_entry->project_key)) {
      if (const Issue* issue = first_of(own_issues, focus_entry->issue_id)) {
        panel = Focus{issue, execution::ExecutionOverlay{focus_entry->queue_position, focus_entry->blocked_by,
                                                         focus_entry->state}};
      }
    } else if (focus_entry) {
      for (const execution::ExecutionProject& p : projects) {
        if (p.key != focus_entry->project_key) continue;
        if (const Issue* issue = first_of(p.issues, focus_entry->issue_id)) {
          panel = Focus{issue, execution::ExecutionOverlay{focus_entry->queue_position, focus_entry->blocked_by,
                                                           focus_entry->state}};
        }
        break;
      }
    }
    if (!panel && model_focus) {
      if (const Issue* issue = first_of(own_issues, *model_focus)) {
        // Its entry of the overlay map: the overlay of the last row of that id that passes the
        // filters (with none set, every issue on screen passes).
        execution::ExecutionOverlay overlay;
        const bool filtering = !filters.selected_categories.get().empty() || !filters.search_text.get().empty() ||
                               !filters.selected_labels.get().empty() || filters.status_filter.get().has_value();
        const Issue* in_map = nullptr;
        std::optional<DisplayIssue> filtered_row;
        if (!filtering) {
          const auto last = std::find_if(view_issues.rbegin(), view_issues.rend(),
                                         [&](const Issue& i) { return i.id == *model_focus; });
          if (last != view_issues.rend()) in_map = &*last;
        } else {
          const RenderRows rows(root, s, filters);
          const auto last = std::find_if(rows.filtered.rbegin(), rows.filtered.rend(),
                                         [&](const DisplayIssue& r) { return r.issue.id == *model_focus; });
          if (last != rows.filtered.rend()) filtered_row = *last;
          if (filtered_row) in_map = &filtered_row->issue;
        }
        if (in_map != nullptr) {
          overlay = execution::resolve_issue_execution_overlay(project_key, view_issues, *in_map, context);
        }
        panel = Focus{issue, std::move(overlay)};
      }
    }

    // ----- the home layout (H1 to H6) ---------------------------------------------------------
    const auto is_active = [](const Issue& i) { return i.status == Status::Active; };
    const auto active_count = static_cast<std::uint64_t>(std::count_if(own_issues.begin(), own_issues.end(), is_active));
    std::optional<std::string> focus_issue_id;
    std::optional<bool> focus_blocked;
    if (panel && panel->issue->status == Status::Active) {
      focus_issue_id = panel->issue->id;
      focus_blocked = blocked(panel->overlay);
    } else if (const auto first_active = std::find_if(own_issues.begin(), own_issues.end(), is_active);
               first_active != own_issues.end()) {
      const execution::ExecutionContext own_context(own_issues, projects, root, visible.entries);
      focus_issue_id = first_active->id;
      focus_blocked = blocked(execution::resolve_issue_execution_overlay("local", own_issues, *first_active, own_context));
    } else if (panel) {
      focus_issue_id = panel->issue->id;
    }
    const plan_rail_data::PlanRailProjection rail = plan_rail_data::build_plan_rail_projection(
        plans, picked_plan.get(), own_issues, s.people.get(), projects, root);
    const std::vector<home::feed::V3FeedEvent>& events = feed_events.get();
    const std::optional<std::string>& me = current_person.get();

    home::mod::HomeShellProps shell;
    shell.focus_issue_id = focus_issue_id;
    shell.active_count = active_count;
    shell.hero_state = hero_state_for(focus_blocked, activity_position(hero_activity.get()));
    shell.hero_stats = home::hero::build_hero_stats(own_issues, rail.data, roadmap.get(), now, 7);
    shell.recent_events.assign(events.begin(),
                               events.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min(events.size(), home::mod::kRecentFeedEvents)));
    shell.feed_events = events;
    shell.plan_data = rail.data;
    shell.on_pick_plan = cb.on_pick_plan;
    shell.on_activate_plan = cb.on_activate_plan;
    shell.issue_rows = issue_rows.get();
    shell.adr_rows = decision_rows.get();
    shell.roadmap_data = roadmap.get();
    shell.people_cards = home::people::build_people_cards(s.people.get(), me);
    shell.host_readiness = host_readiness.get();
    shell.current_person_id = me;
    shell.on_register_person = cb.on_register_person;
    shell.pending_start = pending_start;
    shell.on_select_person = cb.on_select_person;
    shell.extra_inspectors = rail.extra_inspectors;
    shell.form_seed = form.form_seed;
    shell.person_options = handlers::person_options(people_memo.get());
    shell.decision_options = handlers::decision_options(s.decisions.get());
    shell.on_edit_issue = cb.on_edit_issue;
    shell.on_submit_form = cb.on_submit_form;
    shell.on_delete_issue = cb.on_delete_issue;
    shell.on_ownership = cb.on_ownership;
    shell.on_comment = cb.on_comment;
    shell.on_comment_edit = cb.on_comment_edit;
    shell.on_comment_delete = cb.on_comment_delete;
    shell.saving = utils::pending_saves(s.issues);
    shell.store_moved = utils::store_moves(s.issues);
    return shell;
    }();
  } else if (cache->stats_minute != minute) {
    cache->stats_minute = minute;
    cache->props->hero_stats =
        home::hero::build_hero_stats(s.issues.peek(), cache->props->plan_data, roadmap.get(), now, 7);
  }
  const home::mod::HomeShellProps& shell = *cache->props;

  Node layout = h("div");
  layout.child(h("div").cls("stage win").child(cx.component("HomeShell", "", shell, &home::mod::HomeShell)));
  if (s.conflict.get()) {
    layout.child(cx.component("ConflictModal", "", modals::ConflictModalProps{s}, &modals::ConflictModal));
  }
  layout.child(chrome::render_resize_handles(cx));
  root_node.child(std::move(layout));
  return root_node;
}

}  // namespace olvet::ui::app
