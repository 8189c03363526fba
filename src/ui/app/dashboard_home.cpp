#include "src/ui/app/dashboard_layouts.hpp"

#include <algorithm>

#include "src/model/current_person.hpp"
#include "src/model/model_time.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace/workspace_store.hpp"
#include "src/ui/app/chrome.hpp"
#include "src/ui/app/modals.hpp"
#include "src/ui/app/plan_rail_data.hpp"
#include "src/ui/app/utils.hpp"

namespace olvet::ui::app {

namespace {

namespace fs = std::filesystem;
using model::model_types::Person;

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
  return home_data::same_but_shown_as_given(made, now) && made.hero_activity == now.hero_activity &&
         made.host_readiness == now.host_readiness;
}

}  // namespace

FirstScreen first_screen(const fs::path& root, model::workspace::Workspace& ws,
                         const model::project_store::types::ProjectStore* meta_read) {
  home_data::Inputs in = home_data::empty_inputs(root);
  in.decisions = std::make_shared<const std::vector<model::model_types::Decision>>(ws.decisions);
  in.people = std::make_shared<const std::vector<Person>>(ws.people);
  // One read of store.meta gives the plans, the focus, the roadmap's metadata and the
  // documents the rail's next issue is read with, as the reads of it the dashboard's first
  // derivation would make give them: the load's own read when it made one.
  std::optional<model::project_store::types::ProjectStore> own;
  const model::project_store::types::ProjectStore* meta = meta_read;
  if (meta == nullptr) {
    if (auto loaded = model::project_store::container::load_meta(root); loaded.ok()) meta = &own.emplace(std::move(*loaded));
  }
  if (meta != nullptr) {
    in.plans = std::make_shared<const model::plan::AllPlans>(model::plan::AllPlans::of_meta(*meta, root));
    in.current_focus = meta->metadata.current_focus_issue_id;
    in.store_meta = std::make_shared<const model::workspace::Workspace>(
        model::workspace::Workspace::from_data(root, model::workspace::workspace_store::workspace_data_from_store(*meta)));
  } else {
    in.plans = std::make_shared<const model::plan::AllPlans>(model::plan::AllPlans::load(root));
  }
  in.current_person = model::current_person::load_current_person(root);
  if (ws.briefs) {
    // The plan rail shows its next step's summary from the description, which briefs
    // leave out: that one issue is read whole.
    const std::optional<std::string> next_ref =
        plan_rail_data::plan_rail_next_ref(*in.plans, std::nullopt, ws.issues, {}, root);
    if (next_ref) {
      const auto next = std::find_if(ws.issues.begin(), ws.issues.end(),
                                     [&](const model::model_types::Issue& i) { return i.id == *next_ref; });
      if (next != ws.issues.end()) {
        if (auto whole = model::workspace::Workspace::reload_single_issue(root, next->id, meta);
            whole.ok() && *whole) {
          *next = std::move(**whole);
        }
      }
    }
  }
  // Briefs are followed by the whole store, whose derivation makes every row.
  in.rows_on_screen_only = ws.briefs;
  in.beside_window_start = true;
  // The loaded issues are taken over as they are: the list's pointers share their vector.
  in.issues = IssueList::over(std::make_shared<const std::vector<model::model_types::Issue>>(std::move(ws.issues)));
  ws.issues.clear();
  in.now = model::model_time::current_recorded_at();
  FirstScreen first;
  first.read = utils::read_copies_of(in.issues);
  first.home = home_data::derive(in, nullptr);
  return first;
}

namespace dashboard_layouts {

Node home_body(Cx& cx, const HomeSignals& hs) {
  const fs::path& root = hs.root;
  const state::AppState& s = hs.s;
  const topbar::FilterSignals& filters = hs.filters;
  const ShellCallbacks& cb = hs.callbacks;
  const home_data::Home* first = hs.first != nullptr && hs.first->home ? hs.first->home.get() : nullptr;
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
    held->home = hs.first->home;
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
  in.picked_plan = hs.picked_plan.get();
  in.current_focus = s.current_focus.get();
  in.hero_activity = hs.hero_activity.get();
  in.current_person = hs.current_person.get();
  in.host_readiness = hs.host_readiness.get();
  in.section_mode = filters.section_mode.get();
  in.search_text = filters.search_text.get();
  in.selected_labels = filters.selected_labels.get();
  in.selected_categories = filters.selected_categories.get();
  in.status_filter = filters.status_filter.get();
  in.now = model::model_time::current_recorded_at();
  // The callbacks and signals the shell is handed with its values.
  in.wiring.on_pick_plan = cb.on_pick_plan;
  in.wiring.on_activate_plan = cb.on_activate_plan;
  in.wiring.on_register_person = cb.on_register_person;
  in.wiring.pending_start = hs.pending_start;
  in.wiring.on_select_person = cb.on_select_person;
  in.wiring.form_seed = hs.form.form_seed;
  in.wiring.on_edit_issue = cb.on_edit_issue;
  in.wiring.on_submit_form = cb.on_submit_form;
  in.wiring.on_delete_issue = cb.on_delete_issue;
  in.wiring.on_ownership = cb.on_ownership;
  in.wiring.on_comment = cb.on_comment;
  in.wiring.on_comment_edit = cb.on_comment_edit;
  in.wiring.on_comment_delete = cb.on_comment_delete;
  in.wiring.saving = utils::pending_saves(s.issues);
  in.wiring.loading = s.briefs;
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
  return layout;
}

}  // namespace dashboard_layouts

}  // namespace olvet::ui::app
