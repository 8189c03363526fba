/*
 * Computes everything the home screen shows from one set of inputs, and reuses the previous result
 * where its inputs have not changed. derive first looks for the case where only passed-through
 * values moved, and then copies the earlier projections. Otherwise it collects the costly parts as
 * steps, runs them in parallel or in turn, and only afterwards fills in the values that read their
 * results. Steps share the Home being built and a few locals without a lock, so each must write
 * only its own fields and read nothing that another step writes.
 */
#include "src/ui/app/home_data.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_set>

#include "base/src/parallel.hpp"
#include "base/src/unicode.hpp"
#include "src/model/focus.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/dashboard.hpp"
#include "src/ui/app/handlers.hpp"
#include "src/ui/app/plan_rail_data.hpp"
#include "src/ui/app/projections.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/execution.hpp"
#include "src/ui/home/hero.hpp"

namespace olvet::ui::app::home_data {

namespace {

namespace fs = std::filesystem;
using model::display::DisplayIssue;
using model::model_types::Issue;
using model::model_types::Person;
using model::model_types::Status;

// The comparison ignores ASCII case, so a project key that differs from the local key only in case
// still counts as this project.
bool is_local(std::string_view key) { return base::unicode::ascii_iequals(key, model::plan::kLocalKey); }

bool blocked(const execution::ExecutionOverlay& overlay) {
  return !overlay.blocked_by.empty() || overlay.state == model::plan::PlanExecutionState::Blocked;
}

// Shifted by one so that 0 is left for no activity: the kind with enumerator value 0 gives 1, the
// next one 2.
int activity_position(const std::optional<HeroKind>& kind) { return kind ? 1 + static_cast<int>(*kind) : 0; }

}  // namespace

// The shared pointers are filled with empty values and not left null, because derive and the
// comparison below dereference them without a check. active_linked is thus a valid pointer to an
// empty optional.
Inputs empty_inputs(fs::path root) {
  Inputs in;
  in.root = std::move(root);
  in.decisions = std::make_shared<const std::vector<model::model_types::Decision>>();
  in.people = std::make_shared<const std::vector<Person>>();
  in.linked_projects = std::make_shared<const std::vector<state::LinkedProjectEntry>>();
  in.active_linked = std::make_shared<const std::optional<state::LinkedProjectEntry>>();
  in.plans = std::make_shared<const model::plan::AllPlans>();
  in.section_mode = model::cli::SectionMode{model::cli::SectionMode::Document};
  return in;
}

// Copies handlers and passed-through state, and leaves the derived fields alone, which is why
// derive can also call it on a copy of an earlier result. A field added to the wiring must be
// added here as well, or the shell keeps the old value when projections are reused.
void wire(home::mod::HomeShellProps& props, const home::mod::HomeShellProps& wiring) {
  props.on_pick_plan = wiring.on_pick_plan;
  props.on_activate_plan = wiring.on_activate_plan;
  props.on_register_person = wiring.on_register_person;
  props.pending_start = wiring.pending_start;
  props.on_select_person = wiring.on_select_person;
  props.form_seed = wiring.form_seed;
  props.on_edit_issue = wiring.on_edit_issue;
  props.on_submit_form = wiring.on_submit_form;
  props.on_delete_issue = wiring.on_delete_issue;
  props.on_ownership = wiring.on_ownership;
  props.on_comment = wiring.on_comment;
  props.on_comment_edit = wiring.on_comment_edit;
  props.on_comment_delete = wiring.on_comment_delete;
  props.saving = wiring.saving;
  props.loading = wiring.loading;
  props.store_moved = wiring.store_moved;
}

bool derive_at_once(const IssueList& issues) { return issues.size() < kDeriveAtOnceBelow; }

namespace {

// Runs the steps, on one thread per usable CPU when the project is large (each step writes
// only its own values), else one after the other here. More threads than CPUs would only
// take turns, each start and end a change of the process's memory map that the UI thread
// may have to wait for.
void run_steps(const std::vector<std::function<void()>>& steps, bool large) {
  // The steps capture the caller's locals by reference, and the caller reads their results right
  // after this call, so they must all have finished on return. A single step gains nothing from a
  // thread and runs here.
  if (!large || steps.size() < 2) {
    for (const auto& step : steps) step();
    return;
  }
  (void)base::parallel::for_each_index(steps.size(), 0, [&](std::size_t i) { steps[i](); });
}

// A copy of every issue, made in slices on several threads for a large list.
std::vector<Issue> copy_issues(const IssueList& issues, bool large) {
  // Sized up front, so the slices assign to existing elements and the vector never reallocates
  // while several threads write to it.
  std::vector<Issue> out(issues.size());
  const std::size_t slices = large ? 8 : 1;
  // Rounded up so that no issue is left over: 1001 issues in 8 slices give (1001 + 7) / 8 = 126
  // each, and the last slice takes the 119 from 882 on. With fewer issues than slices, the surplus
  // slices have an empty range.
  const std::size_t per = (issues.size() + slices - 1) / slices;
  std::vector<std::function<void()>> steps;
  for (std::size_t s = 0; s < slices; ++s) {
    // The slice number is captured by value because the loop changes it before the step runs;
    // everything else outlives run_steps.
    steps.push_back([&, s] {
      for (std::size_t i = s * per; i < std::min(issues.size(), (s + 1) * per); ++i) out[i] = issues[i];
    });
  }
  run_steps(steps, large);
  return out;
}

}  // namespace

// Leaves out the wiring, the host readiness and the hero activity, which derive sets anew on its
// short path. An input that a projection reads must be compared here, or a change to it would not
// show.
bool same_but_shown_as_given(const Inputs& made, const Inputs& now) {
  // The shared lists count as the same only when they are the same object, which avoids comparing
  // contents. Linked projects are the exception: one empty list replaced by another, as after a
  // load that found nothing, is no reason to derive again.
  const bool same_linked = made.linked_projects == now.linked_projects ||
                           (made.linked_projects->empty() && now.linked_projects->empty());
  // Of the time, only the first 16 characters count. For a time written like 2030-01-02T10:15:42Z
  // they end at 10:15, so a new second keeps the projections and a new minute renews them.
  return made.root == now.root && made.issues.identity() == now.issues.identity() &&
         made.decisions == now.decisions && made.people == now.people && same_linked &&
         made.active_linked == now.active_linked && made.plans == now.plans && made.picked_plan == now.picked_plan &&
         made.current_focus == now.current_focus && made.current_person == now.current_person &&
         made.section_mode.value == now.section_mode.value && made.search_text == now.search_text &&
         made.selected_labels == now.selected_labels && made.selected_categories == now.selected_categories &&
         made.status_filter == now.status_filter && made.now.substr(0, 16) == now.now.substr(0, 16);
}

// Returns a new Home each time and leaves the previous one unchanged, so a render still holding
// the old one is not disturbed. The previous one may be null, as on the first derivation; then
// nothing is reused.
std::shared_ptr<const Home> derive(const Inputs& in, const Home* previous) {
  // Only what the shell shows as it is given moved: the previous projections stand.
  if (previous != nullptr && same_but_shown_as_given(previous->made_of, in)) {
    auto made = std::make_shared<Home>(*previous);
    // The new inputs are recorded even though the projections are old, so the next call compares
    // against the latest ones.
    made->made_of = in;
    wire(made->shell, in.wiring);
    made->shell.host_readiness = in.host_readiness;
    // The hero state mixes a derived value with a passed-through one: whether the focus is blocked
    // comes from the earlier derivation, the activity from the new inputs.
    made->shell.hero_state = hero_state_for(made->focus_blocked, activity_position(in.hero_activity));
    return made;
  }
  auto made = std::make_shared<Home>();
  Home& out = *made;
  out.made_of = in;
  const bool large = !derive_at_once(in.issues);
  // Points into the previous result and is null without one. The three flags below include that
  // check, so a true flag means that both pointers may be dereferenced.
  const Inputs* before = previous != nullptr ? &previous->made_of : nullptr;
  const bool same_issues = before != nullptr && before->issues.identity() == in.issues.identity();
  const bool same_plans = before != nullptr && before->plans == in.plans;
  const bool same_decisions = before != nullptr && before->decisions == in.decisions;

  // ----- the inputs as the steps read them ---------------------------------------------------
  // A list still exactly the vector it was made over is read as that vector, not copied.
  if (same_issues) {
    out.own_issues = previous->own_issues;
  } else if (in.issues.whole()) {
    out.own_issues = in.issues.whole();
  } else {
    out.own_issues = std::make_shared<const std::vector<Issue>>(copy_issues(in.issues, large));
  }
  const std::vector<Issue>& own_issues = *out.own_issues;
  const std::optional<state::LinkedProjectEntry>& linked = *in.active_linked;
  // Two lists are in play from here on: own_issues belongs to the project at the root, view_issues
  // to the linked project on screen, if there is one. Both are references, so choosing between
  // them copies nothing.
  const std::vector<Issue>& view_issues = linked ? linked->issues : own_issues;
  const model::plan::AllPlans& plans = *in.plans;
  // Set before any step runs, because the row steps read it and the choice between keeping and
  // rebuilding the rows compares it.
  out.people_on_display = projections::people_on_display(linked, *in.people);
  home::mod::HomeShellProps& shell = out.shell;
  wire(shell, in.wiring);
  std::vector<std::function<void()>> steps;

  // ----- the memos: each kept while what it reads is the same --------------------------------
  const bool roadmap_kept = same_issues && same_plans;
  if (roadmap_kept) shell.roadmap_data = previous->shell.roadmap_data;
  if (roadmap_kept && same_decisions) shell.feed_events = previous->shell.feed_events;
  if (!roadmap_kept || !same_decisions) {
    // Roadmap and feed share one step because the feed is built from the roadmap data; as two
    // steps they could run at the same time. When only the decisions changed, the kept roadmap is
    // used and just the feed is rebuilt.
    steps.push_back([&] {
      if (!roadmap_kept) {
        shell.roadmap_data = in.store_meta ? home::roadmap::build_roadmap_data(own_issues, *in.store_meta, plans)
                                           : projections::roadmap_of(in.root, own_issues, plans);
      }
      shell.feed_events = projections::feed_events_of(plans, shell.roadmap_data, own_issues, *in.decisions);
    });
  }
  if (same_decisions) {
    shell.adr_rows = previous->shell.adr_rows;
  } else {
    shell.adr_rows = home::adr::build_adr_rows(*in.decisions);
  }
  // Covers what the rows read apart from the issues themselves. If it holds, the old rows are
  // kept, or brought up to date from the old and new issue lists; if not, they are built from
  // nothing.
  const bool rows_inputs_same = previous != nullptr && same_plans &&
                                before->section_mode.value == in.section_mode.value &&
                                previous->people_on_display == out.people_on_display &&
                                before->current_person == in.current_person;
  const bool by_document = in.section_mode.value == model::cli::SectionMode::Document;
  if (rows_inputs_same && same_issues) {
    shell.issue_rows = previous->shell.issue_rows;
  } else if (rows_inputs_same) {
    steps.push_back([&] {
      shell.issue_rows = home::issue_projection::update_issue_rows(previous->shell.issue_rows, before->issues.shared(),
                                                                   in.issues.shared(), by_document,
                                                                   out.people_on_display, in.current_person, plans);
    });
  } else if (!in.rows_on_screen_only) {
    steps.push_back([&] {
      shell.issue_rows = home::issue_projection::IssueRows(home::issue_projection::build_issue_rows(
          own_issues, by_document, out.people_on_display, in.current_person, plans));
    });
  }
  // These rows wait until the steps are done, since the choice of issues needs the focus and the
  // feed events that the steps produce.
  const bool rows_on_screen = !rows_inputs_same && in.rows_on_screen_only;

  // ----- the values of every render ------------------------------------------------------------
  std::optional<std::string> focus_issue_id;
  // Has a value only when the focus issue is active. An inactive issue can still be the focus, and
  // then this stays empty, which is not the same as false.
  std::optional<bool> focus_blocked;
  std::uint64_t active_count = 0;
  plan_rail_data::PlanRailProjection rail;
  steps.push_back([&] {
    const execution::VisiblePlan visible = execution::resolve_visible_plan(plans, own_issues);
    const std::vector<execution::ExecutionProject> projects = utils::execution_linked_projects(*in.linked_projects);
    const std::string project_key = linked ? linked->key : std::string(model::plan::kLocalKey);
    // A linked project without a root of its own falls back to this project's root.
    const fs::path execution_root = linked && linked->root ? *linked->root : in.root;
    const execution::ExecutionContext context(own_issues, projects, execution_root, visible.entries);
    const std::optional<execution::PlanPresentationEntry> focus_entry =
        execution::current_focus_entry(visible.entries, own_issues, projects, in.root);
    const std::optional<std::string> model_focus =
        model::focus::resolve_current_focus_issue_id(in.current_focus, own_issues, model::plan::Plan{visible.entries});
    const auto first_of = [](const std::vector<Issue>& list, std::string_view id) -> const Issue* {
      const auto found = std::find_if(list.begin(), list.end(), [&](const Issue& i) { return i.id == id; });
      return found == list.end() ? nullptr : &*found;
    };

    // The focus panel's issue and overlay.
    struct Focus {
      const Issue* issue = nullptr;
      execution::ExecutionOverlay overlay;
    };
    std::optional<Focus> panel;
    // The plan's focus entry comes first. If its project or issue cannot be found, the panel stays
    // empty and the model's own focus is tried below.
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
        // The first project with the key decides, even when it does not hold the issue; later ones
        // with the same key are not searched.
        break;
      }
    }
    if (!panel && model_focus) {
      if (const Issue* issue = first_of(own_issues, *model_focus)) {
        // Its entry of the overlay map: the overlay of the last row of that id that passes
        // the filters (with none set, every issue on screen passes).
        execution::ExecutionOverlay overlay;
        const bool filtering = !in.selected_categories.empty() || !in.search_text.empty() ||
                               !in.selected_labels.empty() || in.status_filter.has_value();
        const Issue* in_map = nullptr;
        std::optional<DisplayIssue> filtered_row;
        if (!filtering) {
          // Searched from the end so that the last of several equal ids wins, while first_of takes
          // the first. With the ids A, B, A, the panel's issue is the one at 0 and the overlay
          // comes from the one at 2.
          const auto last = std::find_if(view_issues.rbegin(), view_issues.rend(),
                                         [&](const Issue& i) { return i.id == *model_focus; });
          if (last != view_issues.rend()) in_map = &*last;
        } else {
          const std::vector<DisplayIssue> rows = model::display::filter_display_issues(
              projections::category_filtered(projections::display_rows(view_issues, in.section_mode),
                                             in.selected_categories),
              in.search_text, in.selected_labels, false, in.status_filter);
          const auto last = std::find_if(rows.rbegin(), rows.rend(),
                                         [&](const DisplayIssue& r) { return r.issue.id == *model_focus; });
          // The row is copied out because the filtered list ends with this block, while in_map is
          // still read after it.
          if (last != rows.rend()) filtered_row = *last;
          if (filtered_row) in_map = &filtered_row->issue;
        }
        if (in_map != nullptr) {
          overlay = execution::resolve_issue_execution_overlay(project_key, view_issues, *in_map, context);
        }
        panel = Focus{issue, std::move(overlay)};
      }
    }

    // The home layout's focus and counts.
    const auto is_active = [](const Issue& i) { return i.status == Status::Active; };
    active_count = static_cast<std::uint64_t>(std::count_if(own_issues.begin(), own_issues.end(), is_active));
    // An active panel issue comes first, then the first active issue in the list, and last a panel
    // issue that is not active. So if the panel holds an inactive issue and another one is active,
    // the active one becomes the focus.
    if (panel && panel->issue->status == Status::Active) {
      focus_issue_id = panel->issue->id;
      focus_blocked = blocked(panel->overlay);
    } else if (const auto first_active = std::find_if(own_issues.begin(), own_issues.end(), is_active);
               first_active != own_issues.end()) {
      // The context above may be rooted in a linked project, but this issue is from the project's
      // own list, so its overlay is worked out against in.root.
      const execution::ExecutionContext own_context(own_issues, projects, in.root, visible.entries);
      focus_issue_id = first_active->id;
      focus_blocked =
          blocked(execution::resolve_issue_execution_overlay("local", own_issues, *first_active, own_context));
    } else if (panel) {
      focus_issue_id = panel->issue->id;
    }
    // Built inside this step because it needs the linked projects collected above, which are local
    // to it.
    rail = plan_rail_data::build_plan_rail_projection(plans, in.picked_plan, own_issues, *in.people, projects, in.root);
  });
  // Beside the window's start the steps run in turn even for a large project, as thread starts
  // could hold up the UI thread.
  run_steps(steps, large && !in.beside_window_start);
  if (rows_on_screen) {
    // The issues the screen can open: those of every plan, the focus and the recent work.
    std::unordered_set<std::string_view> wanted;
    const auto add_plan = [&](const model::plan::Plan& plan) {
      for (const model::plan::PlanEntry& entry : plan.entries) {
        // Entries of other projects are skipped: their ids could match an unrelated issue of this
        // project.
        if (is_local(entry.project_key)) wanted.insert(entry.issue_id);
      }
    };
    add_plan(plans.default_plan);
    for (const model::plan::NamedPlan& named : plans.named_plans) add_plan(named.plan);
    if (focus_issue_id) wanted.insert(*focus_issue_id);
    if (in.current_focus) wanted.insert(*in.current_focus);
    const std::size_t recent = std::min(shell.feed_events.size(), home::mod::kRecentFeedEvents);
    for (std::size_t i = 0; i < recent; ++i) wanted.insert(shell.feed_events[i].id);
    shell.issue_rows = home::issue_projection::IssueRows(home::issue_projection::build_issue_rows_of(
        own_issues, [&](const Issue& issue) { return wanted.contains(issue.id); }, by_document,
        out.people_on_display, in.current_person, plans));
  }

  // ----- what reads the steps' values -------------------------------------------------------------
  const std::vector<home::feed::V3FeedEvent>& events = shell.feed_events;
  shell.focus_issue_id = focus_issue_id;
  shell.active_count = active_count;
  out.focus_blocked = focus_blocked;
  shell.hero_state = hero_state_for(focus_blocked, activity_position(in.hero_activity));
  // Must run before plan_data is set below, because that moves the rail data away.
  shell.hero_stats = home::hero::build_hero_stats(own_issues, rail.data, shell.roadmap_data, in.now, 7);
  shell.recent_events.assign(events.begin(),
                             events.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min(events.size(), home::mod::kRecentFeedEvents)));
  shell.plan_data = std::move(rail.data);
  shell.people_cards = home::people::build_people_cards(*in.people, in.current_person);
  shell.host_readiness = in.host_readiness;
  shell.current_person_id = in.current_person;
  shell.extra_inspectors = std::move(rail.extra_inspectors);
  // The form offers the people of the project on display, while the people cards above come from
  // this project's own list.
  shell.person_options = handlers::person_options(out.people_on_display);
  shell.decision_options = handlers::decision_options(*in.decisions);
  return made;
}

}  // namespace olvet::ui::app::home_data
