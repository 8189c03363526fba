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
#include "src/ui/app/home_data.hpp"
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

// A shared copy of a signal's value, made again only when the signal was written.
template <class T>
struct Held {
  std::uint64_t version = 0;
  std::shared_ptr<const T> value;

  const std::shared_ptr<const T>& of(const Signal<T>& signal) {
    const T& now = signal.get();
    if (!value || version != signal.version()) {
      value = std::make_shared<const T>(now);
      version = signal.version();
    }
    return value;
  }
  void seed(const Signal<T>& signal, std::shared_ptr<const T> given) {
    if (value || !given) return;
    value = std::move(given);
    version = signal.version();
  }
};

// Whether a derivation made of `made` stands for the state `now`: the same shared values,
// the same small ones, the same minute of the clock.
bool same_inputs(const home_data::Inputs& made, const home_data::Inputs& now) {
  return made.root == now.root && made.issues.identity() == now.issues.identity() &&
         made.decisions == now.decisions && made.people == now.people && made.linked_projects == now.linked_projects &&
         made.active_linked == now.active_linked && made.plans == now.plans && made.picked_plan == now.picked_plan &&
         made.current_focus == now.current_focus && made.hero_activity == now.hero_activity &&
         made.current_person == now.current_person && made.host_readiness == now.host_readiness &&
         made.section_mode.value == now.section_mode.value && made.search_text == now.search_text &&
         made.selected_labels == now.selected_labels && made.selected_categories == now.selected_categories &&
         made.status_filter == now.status_filter && made.now.substr(0, 16) == now.now.substr(0, 16);
}

// The rows of one render, shared by both layouts: the own issues' display rows, the
// issues on screen (a linked project's while one is active) and their rows, those that
// pass the filters, the visible plan, the reachable linked projects and the context their
// execution overlays are read in.
struct RenderRows {
  RenderRows(const fs::path& root, const state::AppState& s, const std::vector<Issue>& own,
             const topbar::FilterSignals& filters)
      : own_issues(own),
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

FirstScreen first_screen(const fs::path& root, model::workspace::Workspace& ws) {
  home_data::Inputs in = home_data::empty_inputs(root);
  in.issues = IssueList(std::move(ws.issues));
  ws.issues.clear();
  in.decisions = std::make_shared<const std::vector<model::model_types::Decision>>(ws.decisions);
  in.people = std::make_shared<const std::vector<Person>>(ws.people);
  in.plans = std::make_shared<const model::plan::AllPlans>(model::plan::AllPlans::load(root));
  in.current_focus = model::focus::load_explicit_current_focus_issue_id(root);
  in.current_person = model::current_person::load_current_person(root);
  in.now = model::model_time::current_recorded_at();
  FirstScreen first;
  first.read = utils::read_copies_of(in.issues);
  first.home = home_data::derive(in, nullptr);
  return first;
}

Node render_dashboard(Cx& cx, const DashboardProps& props) {
  const fs::path& root = props.workspace_path;
  // The loaded project, read at the first render only: the project window lets go of it
  // once the dashboard holds its own lists, so later renders may find none.
  const model::workspace::Workspace* ws = props.workspace.get();
  // What the load worked out on the pool for the first screen, when it did.
  const home_data::Home* first = props.first && props.first->home ? props.first->home.get() : nullptr;

  // 1. The records, then the linked projects with their future.
  state::AppState s;
  s.issues = cx.lazy_state<IssueList>([&] {
    if (first != nullptr) return first->made_of.issues;
    return ws ? IssueList(ws->issues) : IssueList();
  });
  s.decisions = cx.lazy_state<std::vector<model::model_types::Decision>>([&] {
    if (first != nullptr) return *first->made_of.decisions;
    return ws ? ws->decisions : std::vector<model::model_types::Decision>{};
  });
  s.people = cx.lazy_state<std::vector<Person>>([&] {
    if (first != nullptr) return *first->made_of.people;
    return ws ? ws->people : std::vector<Person>{};
  });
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
  s.plans = cx.lazy_state<model::plan::AllPlans>(
      [&] { return first != nullptr ? *first->made_of.plans : model::plan::AllPlans::load(root); });
  const auto picked_plan = cx.state<std::optional<std::string>>(std::nullopt);
  s.current_focus = cx.lazy_state<std::optional<std::string>>([&] {
    return first != nullptr ? first->made_of.current_focus : model::focus::load_explicit_current_focus_issue_id(root);
  });
  // 4. The hero activity with its poll.
  const auto hero_activity = cx.state<std::optional<HeroKind>>(std::nullopt);
  futures::setup_hero_activity_future(cx, root, hero_activity);
  // 5. The context values.
  cx.provide(LocalRevision{local_edit_generation});
  cx.provide(ProjectRoot{root});
  cx.provide(HintText{s.hint_text});
  cx.provide(ProjectPeople{s.people});
  // 6. The recorded-at backfill, once.
  const auto backfill_started = cx.state(false);
  app_runtime::setup_recorded_at_backfill(cx, root, backfill_started, s.issues, s.decisions, s.people);
  // 7. The dialogs and the theme.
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
  // 8. The store watcher, with the issues as loaded as the baseline of the first saves.
  const auto seeded = cx.ref(false);
  if (!*seeded) {
    if (props.first) {
      utils::adopt_read(s.issues, props.first->read);
    } else if (ws != nullptr) {
      utils::remember_read(s.issues, s.issues.peek());
    }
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
  const auto current_person = cx.lazy_state<std::optional<std::string>>([&] {
    return first != nullptr ? first->made_of.current_person : model::current_person::load_current_person(root);
  });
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
    // The legacy layout reads the issues as a vector: one copy per change of the list.
    struct Copy {
      const void* of = nullptr;
      std::vector<Issue> issues;
    };
    const auto copy = cx.ref<Copy>({});
    if (copy->of != s.issues.get().identity()) {
      copy->issues = s.issues.get().to_vector();
      copy->of = s.issues.get().identity();
    }
    const RenderRows rows(root, s, copy->issues, filters);
    const auto overlays =
        projections::overlay_map(rows.filtered, rows.project_key, rows.view_issues, rows.context);
    root_node.child(legacy::render_legacy_layout(
        cx, legacy::LegacyInputs{s, filters, view, rows.view_issues, rows.own_rows, rows.view_rows, rows.filtered,
                                 overlays}));
    return root_node;
  }

  // ----- the home layout's values ------------------------------------------------------------
  // Derived in one pure step from shared copies of the state: at once for a small project;
  // for a large one on the pool, the screen showing the last derivation until the next is
  // ready, so no change costs the window more than what it changed.
  struct Shared {
    Held<std::vector<model::model_types::Decision>> decisions;
    Held<std::vector<Person>> people;
    Held<std::vector<state::LinkedProjectEntry>> linked;
    Held<std::optional<state::LinkedProjectEntry>> active_linked;
    Held<model::plan::AllPlans> plans;
    // The latest derivation, and the one whose inputs the running pool job has.
    std::shared_ptr<const home_data::Home> home;
    std::optional<home_data::Inputs> running;
    // The latest derivation as the shell's props, with this dashboard's callbacks.
    std::shared_ptr<const home::mod::HomeShellProps> props;
    const home_data::Home* props_of = nullptr;
  };
  const auto held = cx.ref<Shared>({});
  if (first != nullptr && !held->home) {
    held->decisions.seed(s.decisions, first->made_of.decisions);
    held->people.seed(s.people, first->made_of.people);
    held->plans.seed(s.plans, first->made_of.plans);
    held->linked.seed(s.linked_projects, first->made_of.linked_projects);
    held->active_linked.seed(s.active_linked_project, first->made_of.active_linked);
    held->home = props.first->home;
  }
  const auto derived = cx.state<std::uint64_t>(0);
  (void)derived.get();
  const auto derivation = cx.task<std::shared_ptr<const home_data::Home>>();

  home_data::Inputs in = home_data::empty_inputs(root);
  in.issues = s.issues.get();
  in.decisions = held->decisions.of(s.decisions);
  in.people = held->people.of(s.people);
  in.linked_projects = held->linked.of(s.linked_projects);
  in.active_linked = held->active_linked.of(s.active_linked_project);
  in.plans = held->plans.of(s.plans);
  in.picked_plan = picked_plan.get();
  in.current_focus = s.current_focus.get();
  in.hero_activity = hero_activity.get();
  in.current_person = current_person.get();
  in.host_readiness = host_readiness.get();
  in.section_mode = section_mode.get();
  in.search_text = filters.search_text.get();
  in.selected_labels = filters.selected_labels.get();
  in.selected_categories = filters.selected_categories.get();
  in.status_filter = filters.status_filter.get();
  in.now = model::model_time::current_recorded_at();
  // The callbacks and signals the shell is handed with its values.
  in.wiring.on_pick_plan = cb.on_pick_plan;
  in.wiring.on_activate_plan = cb.on_activate_plan;
  in.wiring.on_register_person = cb.on_register_person;
  in.wiring.pending_start = pending_start;
  in.wiring.on_select_person = cb.on_select_person;
  in.wiring.form_seed = form.form_seed;
  in.wiring.on_edit_issue = cb.on_edit_issue;
  in.wiring.on_submit_form = cb.on_submit_form;
  in.wiring.on_delete_issue = cb.on_delete_issue;
  in.wiring.on_ownership = cb.on_ownership;
  in.wiring.on_comment = cb.on_comment;
  in.wiring.on_comment_edit = cb.on_comment_edit;
  in.wiring.on_comment_delete = cb.on_comment_delete;
  in.wiring.saving = utils::pending_saves(s.issues);
  in.wiring.store_moved = utils::store_moves(s.issues);

  const bool current = held->home && same_inputs(held->home->made_of, in);
  if (!current && (!held->home || home_data::derive_at_once(in.issues))) {
    held->home = home_data::derive(in, held->home.get());
    held->running.reset();
    derivation.cancel();
  } else if (!current && !(held->running && same_inputs(*held->running, in))) {
    held->running = in;
    std::weak_ptr<Shared> weak = held;
    derivation.start([in, previous = held->home] { return home_data::derive(in, previous.get()); },
                     [weak, derived](std::optional<std::shared_ptr<const home_data::Home>> made) {
                       auto h = weak.lock();
                       if (!h) return;
                       h->running.reset();
                       if (made && *made) h->home = std::move(*made);
                       derived.set(derived.peek() + 1);
                     });
  }
  if (held->props_of != held->home.get()) {
    const std::shared_ptr<const home_data::Home>& home = held->home;
    if (home->made_of.wiring.on_comment == cb.on_comment) {
      held->props = std::shared_ptr<const home::mod::HomeShellProps>(home, &home->shell);
    } else {
      // Derived before this dashboard's callbacks were there (the load's first screen).
      auto dressed = std::make_shared<home::mod::HomeShellProps>(home->shell);
      home_data::wire(*dressed, in.wiring);
      held->props = std::move(dressed);
    }
    held->props_of = home.get();
  }

  Node layout = h("div");
  layout.child(
      h("div").cls("stage win").child(cx.component_shared("HomeShell", "", held->props, &home::mod::HomeShell)));
  if (s.conflict.get()) {
    layout.child(cx.component("ConflictModal", "", modals::ConflictModalProps{s}, &modals::ConflictModal));
  }
  layout.child(chrome::render_resize_handles(cx));
  root_node.child(std::move(layout));
  return root_node;
}

}  // namespace olvet::ui::app
