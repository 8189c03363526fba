#include "src/ui/app/dashboard.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "src/model/current_person.hpp"
#include "src/model/focus.hpp"
#include "src/model/adapters/product.hpp"
#include "src/ui/app/app_runtime.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/dashboard_layouts.hpp"
#include "src/ui/app/futures.hpp"
#include "src/ui/app/handlers.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/app/topbar.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/home/mod.hpp"
#include "src/ui/toast.hpp"
#include "src/ui/view.hpp"
#include "src/ui/window_state.hpp"

namespace olvet::ui::app {

namespace {

namespace fs = std::filesystem;
using home::mod::V3HeroState;
using model::model_types::Issue;
using model::model_types::Person;
using HostReports = std::vector<toolhost::adapters::HostReadinessReport>;
using HeroKind = futures::HomeHeroActivitySignalKind;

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
  s.briefs = cx.lazy_state<bool>([&] { return props.briefs; });
  s.linked_projects = cx.state(std::vector<state::LinkedProjectEntry>{});
  futures::setup_linked_projects_future(cx, root, s.linked_projects);
  // 2. The signals of constant start.
  s.active_linked_project = cx.state<std::optional<state::LinkedProjectEntry>>(std::nullopt);
  const topbar::FilterSignals filters = topbar::start_filters(cx);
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
  app_runtime::setup_recorded_at_backfill(cx, root, backfill_started, s.issues, s.decisions, s.people,
                                          s.briefs);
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
                                       s.plans, s.current_focus, std::move(on_damaged), s.briefs);
  // The store's issue index was left behind the store at launch: it is brought up to date
  // on the pool once the first screen shows, so the next launch and every command read it.
  const auto index_taken_up = cx.ref(false);
  if (!*index_taken_up && props.first && props.first->index_behind) {
    *index_taken_up = true;
    if (Runtime* runtime = owner_runtime(s.issues)) {
      runtime->when_shown([root] { app_runtime::start_index_catch_up(root); });
    }
  }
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
  const auto callbacks = cx.ref<std::optional<dashboard_layouts::ShellCallbacks>>(std::nullopt);
  if (!*callbacks) *callbacks = dashboard_layouts::shell_callbacks(root, s, picked_plan, pending_start, form, alive);
  const dashboard_layouts::ShellCallbacks& cb = **callbacks;

  Node root_node = h("div").attr("class", s.dark_mode.get() ? "dark" : "");
  root_node.child(cx.component("ToastContainer", "", toast::ToastContainerProps{s.toasts.get(), cb.on_dismiss},
                               &toast::ToastContainer));
  if (legacy_layout_requested()) {
    root_node.child(dashboard_layouts::legacy_body(cx, root, s, filters, view));
  } else {
    root_node.child(dashboard_layouts::home_body(
        cx, dashboard_layouts::HomeSignals{root, s, filters, picked_plan, hero_activity, current_person, host_readiness,
                                         pending_start, form, cb, props.first.get()}));
  }
  return root_node;
}

}  // namespace olvet::ui::app
