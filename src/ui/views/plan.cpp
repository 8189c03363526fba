/*
 * Draws the plan as a paged strip of cards with its menu and dialogs, and carries the edits made
 * there to the plan store. PlanStrip resolves the visible plan from the `plans` signal, cuts its
 * rows into pages by the window's width and builds the nodes. Adding, removing, moving and
 * prepending entries go through edit_plan, which changes a copy of the plans, saves and publishes
 * it, and sets the signal from a fresh load. Creating, switching and dropping a plan call the
 * store directly and then reload the signal the same way.
 */
#include "src/ui/views/plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "base/src/unicode.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/id_collisions.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/views/plan_row.hpp"
#include "src/ui/views/plan_support.hpp"

namespace olvet::ui::views::plan {

namespace fs = std::filesystem;
using execution::PlanPresentationEntry;
using model::model_types::Issue;
using model::model_types::Status;
using model::plan::AllPlans;
using model::plan::Plan;
using model::plan::PlanEntry;
using model::plan::PlanExecutionState;

// The test is written as a negation so that NaN, like zero and negative widths, gives 5 columns. A
// width of 1280 gives (876 + 20) / 138 = 6.49, so 6. Below a width of 680 the inner minimum of 276
// holds, which gives 296 / 138 = 2.14, so 2; from 3144 on the result stays at 20.
std::size_t plan_column_count(double width) {
  if (!(width > 0)) return 5;
  const double columns = std::floor((std::max(width - 404.0, 276.0) + 20.0) / 138.0);
  return static_cast<std::size_t>(std::clamp(columns, 1.0, 20.0));
}

// Rounds up and counts an empty plan as one row, so the result is at least 1 and PlanStrip can
// subtract 1 from it without wrapping. With 5 columns, 12 rows give 16 / 5 = 3 pages and no rows
// give 5 / 5 = 1. `columns` must not be zero.
std::size_t plan_page_count(std::size_t rows, std::size_t columns) {
  const std::size_t n = std::max<std::size_t>(rows, 1);
  return (n + columns - 1) / columns;
}

// Opens the strip where work remains: with 5 columns and the first 7 rows landed, index 7 is on
// page 1, counted from 0. An empty plan, or one whose rows have all landed, opens at page 0.
std::size_t initial_plan_page(const std::vector<PlanPresentationEntry>& rows, std::size_t columns) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].state != PlanExecutionState::Landed) return i / columns;
  }
  return 0;
}

// Counts by issue status, where initial_plan_page goes by execution state, so the two can disagree
// about a row. Both numbers are padded to two digits: 3 of 12 reads "03 / 12".
std::string position_counter_text(const std::vector<PlanPresentationEntry>& rows) {
  const auto done = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.status == Status::Done; });
  return fmt::format("{:02} / {:02}", done, rows.size());
}

// Only a named plan can be complete here: without an id, which stands for the default plan, the
// answer is false, as it is for an id no named plan has.
bool plan_complete(const AllPlans& plans, const std::optional<std::string>& plan_id,
                   const std::unordered_map<std::string, bool>& finished) {
  if (!plan_id) return false;
  for (const auto& named : plans.named_plans) {
    if (named.id != *plan_id) continue;
    return model::plan::plan_is_complete(
        named.plan.entries, [&](const PlanEntry& e) { return model::plan::finished_local_entry(finished, e); });
  }
  return false;
}

// `open` points into `filtered`, so the vector must stay unchanged until the entries are built.
// Done issues are dropped first; the order of the rest is left to dependency_safe_plan_entries.
std::vector<PlanEntry> populate_entries(const std::vector<Issue>& filtered) {
  std::vector<const Issue*> open;
  for (const Issue& issue : filtered) {
    if (issue.status != Status::Done) open.push_back(&issue);
  }
  return model::plan::dependency_safe_plan_entries(model::plan::kLocalKey, open);
}

// An absent id, or one that no named plan has, selects the default plan, so callers always get a
// plan. The reference points into `plans` and lasts no longer than it does.
const Plan& target_plan(const AllPlans& plans, const std::optional<std::string>& plan_id) {
  if (plan_id) {
    for (const auto& named : plans.named_plans) {
      if (named.id == *plan_id) return named.plan;
    }
  }
  return plans.default_plan;
}

// std::as_const selects the const overload; without it this function would call itself forever.
// Casting the const away is allowed because `plans` is not const here.
Plan& target_plan(AllPlans& plans, const std::optional<std::string>& plan_id) {
  return const_cast<Plan&>(target_plan(std::as_const(plans), plan_id));
}

// With a queue `edit` runs twice, first on the copy put on screen and later on the plans loaded
// from the store, so it must own what it captures, be repeatable and cope with a plan that has
// changed in between. Without a queue it runs once and the save is finished before the function
// returns.
void edit_plan(const ui::Signal<AllPlans>& plans, const fs::path& root, const std::optional<std::string>& plan_id,
               const std::function<void(Plan&)>& edit, const std::optional<app::state::AppState>& queue) {
  AllPlans edited = plans.peek();
  edit(target_plan(edited, plan_id));
  if (queue) {
    // On screen at once; stored in its turn among the dashboard's saves, off the UI thread,
    // made on the plans as the store then holds them, which then come on screen.
    plans.set(std::move(edited));
    // The save is nested in three steps: `begin` hands over the work, the work touches the store
    // and returns a closure, and that closure prints errors and sets the signal. Captures are
    // copies because these steps run after edit_plan has returned.
    app::utils::QueuedSave save;
    save.pending = "Saving the plan\xe2\x80\xa6";
    save.begin = [plans, root, plan_id, edit, state = *queue]() -> std::optional<app::utils::SaveWork> {
      return app::utils::SaveWork([plans, root, plan_id, edit, state]() -> app::utils::SaveEnd {
        // Loaded when the save's turn comes, not when it is queued, so that changes stored by
        // earlier saves are kept. Saving the on-screen copy instead would carry an older base.
        AllPlans fresh = AllPlans::load(root);
        edit(target_plan(fresh, plan_id));
        std::string line;
        std::optional<app::utils::StoreAfterPublish> merged;
        // Has to be read before the save and the publish, because read_if_merged is given it as
        // the state that came before them.
        const std::optional<std::string> before = app::utils::store_tip_before_publish(root);
        // The first failure ends the chain: a save that fails is not published, and in either
        // failure `merged` stays empty while `line` carries the message.
        if (base::Status saved = fresh.save(root); !saved.ok()) {
          line = fmt::format("Plan save failed: {}", saved.message());
        } else if (auto committed = model::id_collisions::publish_saved_change(root, app::utils::kUiCommitMessage);
                   !committed.ok()) {
          line = fmt::format("Plan store commit failed: {}", committed.message());
        } else {
          merged = app::utils::read_if_merged(root, before, !committed->empty());
        }
        // The store is loaded again after a failure too, so an edit that was not stored leaves the
        // screen. The closure moves `stored` and `merged` out of itself, hence `mutable`, and so
        // is good for one call.
        return [plans, state, line, stored = AllPlans::load(root), merged = std::move(merged)]() mutable {
          if (!line.empty()) app::utils::print_error_line(line);
          plans.set(std::move(stored));
          app::utils::show_store_after_publish(state, std::move(merged));
        };
      });
    };
    app::utils::enqueue_save(*queue, std::move(save));
    return;
  }
  // The path without a queue: the same save and publish, done in place, with errors printed at
  // once.
  if (base::Status saved = edited.save(root); !saved.ok()) {
    app::utils::print_error_line(fmt::format("Plan save failed: {}", saved.message()));
  } else if (auto committed = model::id_collisions::publish_saved_change(root, app::utils::kUiCommitMessage);
             !committed.ok()) {
    app::utils::print_error_line(fmt::format("Plan store commit failed: {}", committed.message()));
  }
  // What the store holds, the base of the next edit: a copy kept with the baseline it was
  // loaded with would make the store refuse that edit as stale.
  plans.set(AllPlans::load(root));
}

// The lambda holds its own copy of the entries, since a queued edit runs after the caller's vector
// may be gone.
void prepend_plan_entries(const ui::Signal<AllPlans>& plans, const fs::path& root,
                          const std::optional<std::string>& plan_id, const std::vector<PlanEntry>& entries,
                          const std::optional<app::state::AppState>& queue) {
  edit_plan(plans, root, plan_id, [entries](Plan& plan) { plan.prepend_entries(entries); }, queue);
}

// Swaps the entry with its neighbour. The bounds are tested here against the plan on screen, so
// that a move past either end queues no save.
void move_plan_entry(const ui::Signal<AllPlans>& plans, const fs::path& root,
                     const std::optional<std::string>& plan_id, std::size_t index, bool earlier,
                     const std::optional<app::state::AppState>& queue) {
  // Must come before `index - 1`, which would wrap at zero.
  if (earlier && index == 0) return;
  const std::size_t other = earlier ? index - 1 : index + 1;
  // The larger of the two positions covers both directions: in a plan of 4 entries, moving index 3
  // later gives `other` 4, and nothing happens.
  if (std::max(index, other) >= target_plan(plans.peek(), plan_id).entries.size()) return;
  edit_plan(
      plans, root, plan_id,
      [index, other](Plan& plan) {
        // Tested again because the plan loaded from the store may be shorter than the one the
        // indexes were taken from.
        if (std::max(index, other) < plan.entries.size()) std::swap(plan.entries[index], plan.entries[other]);
      },
      queue);
}

namespace {

constexpr ui::Literal kListIcon =
    "<svg width=\"10\" height=\"10\" viewBox=\"0 0 10 10\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"1.2\" stroke-linecap=\"round\" aria-hidden=\"true\"><path d=\"M1.5 2.5h7M1.5 5h7M1.5 7.5h7\">"
    "</path></svg>";
constexpr ui::Literal kChevronDown =
    "<svg width=\"10\" height=\"10\" viewBox=\"0 0 10 10\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"1.2\" stroke-linecap=\"round\" aria-hidden=\"true\"><path d=\"M2.5 4l2.5 2.5L7.5 4\"></path>"
    "</svg>";
constexpr ui::Literal kChevronRight =
    "<svg width=\"14\" height=\"14\" viewBox=\"0 0 14 14\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"1.4\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M5.5 3.5L9 7l-3.5 3.5\">"
    "</path></svg>";

// The click handler stays attached when `disabled` is set; the callers that pass the flag check
// their condition again inside `fn`.
ui::Node button(ui::Literal classes, std::string text, std::function<void()> fn, bool disabled = false) {
  return ui::h("button")
      .cls(classes.text)
      .flag("disabled", disabled)
      .text_child(std::move(text))
      .on("click", [fn = std::move(fn)](const ui::Event&) { fn(); });
}

// The three dialogs' frame: a click on the overlay or on "×" closes.
ui::Node dialog(bool confirm, std::string title, std::function<void()> close, std::vector<ui::Node> content) {
  // Stopping the click at the box keeps it from reaching the overlay, whose handler would close
  // the dialog at every click inside it.
  ui::Node box = ui::h("div").cls(confirm ? "modal Plan-modal Plan-confirm-modal" : "modal Plan-modal").stop("click");
  box.child(ui::h("div")
                .cls("m-head")
                .child(ui::h("div").cls("m-title").text_child(std::move(title)))
                .child(button("m-close", "\xc3\x97", close)))
      .child(ui::h("div").cls("m-divider"))
      .child(ui::h("div").cls("m-body Plan-modal-body").children_from(std::move(content)));
  return ui::h("div")
      .cls("modal-overlay open")
      .on("click", [close](const ui::Event&) { close(); })
      .child(std::move(box));
}

// The strip's own state, made at its first render.
struct StripState {
  // In logical pixels, before the division by the interface scale; the resize hook keeps it
  // current.
  ui::Signal<double> width;
  // The page last asked for, counted from 0. It may lie past the end once rows go or columns grow,
  // so rendering uses a clamped copy.
  ui::Signal<std::size_t> page;
  ui::Signal<bool> menu_open;
  ui::Signal<bool> picker_open;
  // Emptied when an issue is picked; closing the picker without a pick leaves the text for the
  // next opening.
  ui::Signal<std::string> search;
  // Set by the populate button when the plan already has entries. While it is set the list to
  // prepend is computed even if the filters have gone.
  ui::Signal<bool> prepend_open;
  ui::Signal<bool> new_plan_open;
  // Emptied on cancel and after a plan is created, so the dialog opens blank.
  ui::Signal<std::string> new_plan_name;
};

// Turns the physical width into a logical one: 2560 at a scale factor of 2 gives 1280. A window
// without these functions, or with a scale that is not positive, gives 0, which plan_column_count
// answers with 5 columns.
double window_width(const ui::Window& w) {
  if (!w.inner_size || !w.scale_factor) return 0;
  const double scale = w.scale_factor();
  return scale > 0 ? static_cast<double>(w.inner_size().width) / scale : 0;
}

}  // namespace

// State and derived values come first, then the header and menu, the lane of cards, the pager and
// whichever dialogs are open. Handlers capture signals and copies of values, never references to
// locals, because they run after the render has returned.
ui::Node PlanStrip(ui::Cx& cx, const PlanStripProps& props) {
  const app::ProjectRoot* root_context = cx.use_context<app::ProjectRoot>();
  const fs::path root = root_context != nullptr ? root_context->path : fs::path();
  const ui::Window window = cx.window();

  StripState st;
  st.width = cx.lazy_state<double>([&] { return window_width(window); });
  // The page is zoomed by the scale, so its cards are counted over the width it gives them.
  const double scale = props.ui_scale > 0 ? static_cast<double>(props.ui_scale) : 1.0;
  // A window of 1280 at an interface scale of 1.25 counts as 1024, which gives 640 / 138 = 4.6, so
  // 4 columns instead of 6.
  const std::size_t columns = plan_column_count(st.width.get() / scale);
  // Registers the resize hook at mount and returns the function that removes it, so the hook does
  // not outlive the strip. Where the window offers no hooks, the width stays as first measured.
  cx.on_mount([window, width = st.width]() -> std::function<void()> {
    if (!window.add_event_hook) return {};
    const std::uint64_t hook = window.add_event_hook([window, width](ui::WindowEvent event) {
      if (event != ui::WindowEvent::Resized) return;
      const double now = window_width(window);
      // Setting the signal only on a real change spares work for resizes that alter the height
      // alone.
      if (now != width.peek()) width.set(now);
    });
    return [window, hook] {
      if (window.remove_event_hook) window.remove_event_hook(hook);
    };
  });

  const AllPlans& plans = props.plans.get();
  const execution::VisiblePlan visible = execution::resolve_visible_plan(plans, props.issues);
  const std::vector<PlanEntry> visible_entries = visible.entries;
  const std::vector<PlanPresentationEntry> rows =
      execution::build_plan_presentation(visible_entries, props.issues, props.projects, root);
  const std::size_t plan_size = visible_entries.size();
  // The starting page is chosen once; afterwards only the pager and a prepend change it, so
  // landing an issue does not move the strip under the reader.
  st.page = cx.lazy_state<std::size_t>([&] { return initial_plan_page(rows, columns); });
  st.menu_open = cx.state(false);
  st.picker_open = cx.state(false);
  st.search = cx.state(std::string());
  st.prepend_open = cx.state(false);
  st.new_plan_open = cx.state(false);
  st.new_plan_name = cx.state(std::string());

  const std::size_t pages = plan_page_count(rows.size(), columns);
  // Clamps without writing back to the signal. With 12 rows and 5 columns, page 2 is the last;
  // when a wider window gives 6 columns there are 2 pages, so page 1 is shown with rows 6 to 11.
  // `pages` is at least 1, so the subtraction cannot wrap.
  const std::size_t shown_page = std::min(st.page.get(), pages - 1);
  const std::size_t first = shown_page * columns;
  const std::size_t last = std::min(rows.size(), first + columns);
  // Zero for an empty plan, where `first` and `last` are both 0.
  const std::size_t on_page = last > first ? last - first : 0;
  // Only a page that is not full ends with the ghost card; an empty plan's page is not full.
  const bool ghost = on_page < columns;
  // Built once per render and shared by the header's badge and the badges in the menu.
  const std::unordered_map<std::string, bool> finished = model::plan::issue_finished_map(props.issues);
  // Only a filtered board offers to prepend its issues, through its dialog.
  const std::vector<PlanEntry> populate = props.has_filters || st.prepend_open.get()
                                              ? populate_entries(props.filtered_issues)
                                              : std::vector<PlanEntry>{};
  // Copies for the handlers below. Each edit thus goes to the plan that was visible at this
  // render.
  const std::optional<std::string> plan_id = visible.id;
  const ui::Signal<AllPlans> plans_signal = props.plans;
  const std::optional<app::state::AppState> queue = props.app;

  // ----- header and plan menu
  ui::Node current = ui::h("span")
                         .cls("plan-current contrast-surface")
                         .child(ui::h("span").cls("pdot"))
                         .child(ui::h("span").cls("plan-name-text").text_child(visible.name));
  if (plan_complete(plans, plan_id, finished)) {
    current.child(ui::h("span").cls("plan-complete-badge").text_child("\xe2\x9c\x93 complete"));
  }
  ui::Node menu_wrap = ui::h("div")
                           .cls("plan-menu-wrap")
                           .attr("style", "position: relative;")
                           .child(ui::h("button")
                                      .cls("all-plans")
                                      .child(ui::raw(kListIcon))
                                      .text_child(" ALL PLANS ")
                                      .child(ui::raw(kChevronDown))
                                      .on("click", [menu = st.menu_open](const ui::Event&) { menu.set(!menu.peek()); }));
  if (st.menu_open.get()) {
    ui::Node menu = ui::h("div").cls("plan-menu open");
    for (const auto& named : plans.named_plans) {
      if (named.archived) continue;
      ui::Node option = ui::h("div").cls("opt");
      // No option is marked when the visible plan has no id.
      if (plan_id && named.id == *plan_id) option.cls("active");
      option.child(ui::h("span").cls("check").text_child("\xe2\x9c\x93"))
          .text_child(named.name)
          .child(ui::h("span").cls("meta").text_child(fmt::format("{} issues", named.plan.entries.size())));
      if (model::plan::plan_is_complete(named.plan.entries, [&](const PlanEntry& e) {
            return model::plan::finished_local_entry(finished, e);
          })) {
        option.child(ui::h("span").cls("plan-complete-badge").text_child("\xe2\x9c\x93"));
      }
      // The click is stopped here because the option around it has its own handler, which would
      // otherwise go on to switch to the plan just dropped.
      option.child(ui::h("span")
                       .cls("plan-name-del")
                       .attr("style", "margin-left: 6px; color: var(--ink3); cursor: pointer; padding: 0 4px;")
                       .text_child("\xc3\x97")
                       .stop("click")
                       .on("click", [plans_signal, root, id = named.id](const ui::Event&) {
                         (void)AllPlans::drop_plan(root, id);
                         // Reloading makes the signal show what the store now holds, whatever the
                         // outcome of the drop.
                         plans_signal.set(AllPlans::load(root));
                       }));
      option.on("click", [plans_signal, root, id = named.id, menu = st.menu_open](const ui::Event&) {
        (void)AllPlans::switch_to(root, id);
        plans_signal.set(AllPlans::load(root));
        menu.set(false);
      });
      menu.child(std::move(option));
    }
    menu.child(ui::h("div").cls("sep"))
        .child(ui::h("div")
                   .cls("opt new")
                   .child(ui::h("span").cls("check").text_child("+"))
                   .text_child("New plan\xe2\x80\xa6")
                   .on("click", [menu = st.menu_open, dialog_open = st.new_plan_open](const ui::Event&) {
                     menu.set(false);
                     dialog_open.set(true);
                   }));
    menu_wrap.child(std::move(menu));
  }

  ui::Node section = ui::h("section").cls("plan-block plan-shell");
  section.child(ui::h("div")
                    .cls("plan-head")
                    .child(ui::h("span").cls("plan-section-title").text_child("Plan"))
                    .child(std::move(current))
                    .child(ui::h("div").cls("head-spacer"))
                    .child(std::move(menu_wrap)));
  section.child(ui::h("div")
                    .cls("plan-meta")
                    .child(ui::h("span").cls("count").text_child(fmt::format("{} ISSUES", plan_size)))
                    .child(ui::h("span").cls("dot-sep"))
                    .child(ui::h("span").text_child("local order with linked blockers")));

  // ----- the lane
  ui::Node lane = ui::h("div")
                      .attr("id", "plan-strip-list")
                      .cls("lane plan-strip")
                      .attr("style", fmt::format("--plan-cols:{};", columns));
  // `i` counts presentation rows, while positions and moves use the row's own `plan_index`; the
  // two must not be interchanged.
  for (std::size_t i = first; i < last; ++i) {
    const PlanPresentationEntry& row = rows[i];
    plan_row::PlanRowProps card;
    card.entry = row;
    card.position = plan_support::PlanPosition{row.plan_index, plan_size};
    card.on_open = [on_open = props.on_open_issue, key = row.project_key, id = row.issue_id] { on_open(key, id); };
    // Removes by project key and issue id, not by index, so the edit still finds its entry when it
    // is repeated on stored plans whose order has changed.
    card.on_remove = [plans_signal, root, plan_id, queue, key = row.project_key, id = row.issue_id] {
      edit_plan(plans_signal, root, plan_id, [key, id](Plan& plan) { plan.remove(key, id); }, queue);
    };
    card.on_reorder = [plans_signal, root, plan_id, queue, index = row.plan_index, plan_size](bool earlier) {
      // A row without a plan index cannot be moved.
      if (!index) return;
      // In a plan of 4, index 0 cannot go earlier and index 3 cannot go later, since 3 + 1 reaches
      // the size. move_plan_entry checks again, against the plans as they are at the click.
      if (earlier ? *index == 0 : *index + 1 >= plan_size) return;
      move_plan_entry(plans_signal, root, plan_id, *index, earlier, queue);
    };
    // The key names the issue and not its slot, so it stays the same when the card moves.
    const std::string key = fmt::format("{}-{}", row.project_key, row.issue_id);
    lane.child(cx.component("PlanRow", key, card, &plan_row::PlanRow));
    // A chevron follows each card that has something after it. On a page for 5 columns, 3 cards
    // get 3 chevrons, the last leading to the ghost card, while 5 cards get 4.
    if (i + 1 < last || ghost) {
      lane.child(ui::h("div").cls("lane-step").attr("aria-hidden", "true").child(ui::raw(kChevronRight)));
    }
  }
  if (ghost) {
    lane.child(ui::h("button")
                   .cls("card add plan-card plan-card-ghost")
                   .child(ui::h("div").cls("status-ring plan-card-ghost-plus").text_child("+"))
                   .child(ui::h("div").cls("add-label plan-card-ghost-label").text_child("ADD ISSUE"))
                   .on("click", [picker = st.picker_open](const ui::Event&) { picker.set(true); }));
  }
  section.child(std::move(lane));

  section.child(
      ui::h("div")
          .cls("lane-progress")
          .child(ui::h("span").cls("pos").text_child(position_counter_text(rows)))
          .child(ui::h("div")
                     .cls("lane-pager")
                     .child(button("plan-pg-btn", "\xe2\x80\xb9 Prev",
                                   [page = st.page, shown_page] {
                                     // Steps from the page shown, not the one stored: with page 4
                                     // stored but page 1 shown, one click leads to page 0 instead
                                     // of spending clicks on pages that no longer exist.
                                     if (shown_page > 0) page.set(shown_page - 1);
                                   },
                                   shown_page == 0))
                     .child(ui::h("span")
                                .cls("page plan-pg-num")
                                .text_child(fmt::format("{} / {}", shown_page + 1, pages)))
                     .child(button("plan-pg-btn", "Next \xe2\x80\xba",
                                   [page = st.page, shown_page, pages] {
                                     // Compared as a sum, so the last page, for instance 2 of 3
                                     // counted from 0, stops here.
                                     if (shown_page + 1 < pages) page.set(shown_page + 1);
                                   },
                                   shown_page + 1 >= pages))));

  if (props.has_filters) {
    section.child(ui::h("div").attr("style", "margin-top: 12px;").child(button(
        "plan-pg-btn plan-populate-btn", "Populate Plan",
        [plans_signal, root, plan_id, queue, populate, nonempty = plan_size > 0, confirm = st.prepend_open,
         page = st.page] {
          if (populate.empty()) return;
          // A plan with entries asks first through the dialog, whose button does the prepending;
          // an empty one is filled at once, as there is nothing to push back.
          if (nonempty) {
            confirm.set(true);
            return;
          }
          prepend_plan_entries(plans_signal, root, plan_id, populate, queue);
          // The new entries go to the front, so the first page is where they appear.
          page.set(0);
        },
        populate.empty())));
  }

  // ----- the dialogs
  if (st.picker_open.get()) {
    // `matching` holds pointers into `items`, so `items` must stay alive and unchanged until the
    // list nodes are built.
    const std::vector<plan_support::PickerItem> items = plan_support::build_all_issues(props.issues);
    const std::vector<const plan_support::PickerItem*> matching =
        plan_support::filtered_picker_items(items, st.search.get());
    const ui::Callback<std::string, std::string> pick = [plans_signal, root, plan_id, queue, search = st.search,
                                                         picker = st.picker_open](std::string key, std::string id) {
      // The search is cleared and the picker closed before the edit, so without a queue both have
      // happened by the time the save blocks.
      search.set(std::string());
      picker.set(false);
      edit_plan(plans_signal, root, plan_id, [key, id](Plan& plan) { plan.add(key, id); }, queue);
    };
    ui::Node list = ui::h("div").cls("Plan-picker-list Plan-modal-list");
    for (const plan_support::PickerItem* item : matching) list.child(plan_support::picker_item_node(*item, pick));
    if (matching.empty()) list.child(ui::h("div").cls("Plan-picker-empty").text_child("No matching issues."));
    std::vector<ui::Node> content;
    // The field shows the signal's text and writes each input back to it, which filters the list
    // anew while typing.
    content.push_back(ui::h("input")
                          .cls("modal-input")
                          .attr("placeholder", "Search local issues...")
                          .attr("value", st.search.get())
                          .on("input", [search = st.search](const ui::Event& e) { search.set(e.value); }));
    content.push_back(std::move(list));
    section.child(dialog(false, "Add To Plan", [picker = st.picker_open] { picker.set(false); }, std::move(content)));
  }
  // Depends on its own flag and not on the filters, so clearing them leaves an open dialog in
  // place.
  if (st.prepend_open.get()) {
    const auto cancel = [confirm = st.prepend_open] { confirm.set(false); };
    std::vector<ui::Node> content;
    content.push_back(ui::h("p").cls("Plan-confirm-copy").text_child(fmt::format(
        "Populate Plan will prepend {} live filtered issue(s) to the front of the planned sequence and keep the "
        "existing plan behind them.",
        populate.size())));
    content.push_back(ui::h("div")
                          .cls("m-actions Plan-confirm-actions")
                          .child(button("m-edit-btn", "Cancel", cancel))
                          .child(button("m-edit-btn active", "Prepend",
                                        [plans_signal, root, plan_id, queue, populate, confirm = st.prepend_open,
                                         page = st.page] {
                                          // Prepends the very list whose size the text above
                                          // states, as both come from the same render.
                                          prepend_plan_entries(plans_signal, root, plan_id, populate, queue);
                                          page.set(0);
                                          confirm.set(false);
                                        })));
    section.child(dialog(true, "Prepend Plan?", cancel, std::move(content)));
  }
  if (st.new_plan_open.get()) {
    // Shared by the Cancel button, the "×" and the overlay, so each way out also discards the
    // typed name.
    const auto cancel = [open = st.new_plan_open, name = st.new_plan_name] {
      open.set(false);
      name.set(std::string());
    };
    const std::string typed = st.new_plan_name.get();
    std::vector<ui::Node> content;
    content.push_back(ui::h("input")
                          .cls("modal-input")
                          .attr("placeholder", "Plan name...")
                          .attr("value", typed)
                          .on("input", [name = st.new_plan_name](const ui::Event& e) { name.set(e.value); }));
    content.push_back(ui::h("div")
                          .cls("m-actions Plan-confirm-actions")
                          .child(button("m-edit-btn", "Cancel", cancel))
                          .child(button("m-edit-btn active", "Create",
                                        [plans_signal, root, open = st.new_plan_open, name = st.new_plan_name] {
                                          // Reads the name at the click instead of using `typed`,
                                          // which is the text as of the render. A name of blanks
                                          // alone trims to nothing and leaves the dialog open.
                                          const std::string trimmed = base::unicode::trim(name.peek());
                                          if (trimmed.empty()) return;
                                          (void)AllPlans::new_plan(root, trimmed);
                                          // Loaded before the dialog closes, so the signal already
                                          // holds the store's plans when the name is cleared.
                                          plans_signal.set(AllPlans::load(root));
                                          open.set(false);
                                          name.set(std::string());
                                        },
                                        base::unicode::is_blank(typed))));
    section.child(dialog(false, "New Plan", cancel, std::move(content)));
  }
  return section;
}

}  // namespace olvet::ui::views::plan
