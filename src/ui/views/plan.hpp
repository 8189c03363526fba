#pragma once
// The plan strip of the legacy layout: the visible plan as a lane of cards, one page at a
// time with a pager and a position counter; a header with the plan's name, its completion
// badge and a menu that switches, deletes and creates plans; a ghost card that opens the
// issue picker; and, while the board is filtered, a button that puts the filtered issues
// at the front of the plan.
//
// A plan edit (move, remove, add, prepend) saves the plans and commits the store ref on
// the UI thread, then puts the plans as stored on screen, whether the save held or not, so
// that the next edit saves against what the store holds. Switch, delete and create use the
// plan operations that load and save by themselves, and make no commit.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/execution.hpp"
#include "src/ui/kit/runtime.hpp"
#include "src/ui/view.hpp"

namespace olvet::ui::views::plan {

struct PlanStripProps {
  ui::Signal<model::plan::AllPlans> plans;
  std::vector<model::model_types::Issue> issues;
  std::vector<execution::ExecutionProject> projects;
  std::vector<model::model_types::Issue> filtered_issues;
  bool has_filters = false;
  float ui_scale = 1.0f;  // the page zoom: the cards of a page fit the zoomed width
  ui::Signal<ui::View> view;  // not read by the strip
  ui::Callback<std::string, std::string> on_open_issue;  // (project key, issue id)
  // The dashboard whose save queue the strip's edits join; none: each is saved at once.
  std::optional<app::state::AppState> app;

  friend bool operator==(const PlanStripProps&, const PlanStripProps&) = default;
};

// Cards per page for a window width in logical pixels: 5 for no width, else
// floor((max(width − 404, 276) + 20) / 138) within 1 to 20.
std::size_t plan_column_count(double width);
// ceil(max(rows, 1) / columns).
std::size_t plan_page_count(std::size_t rows, std::size_t columns);
// The page holding the first row that is not Landed; 0 when there is none.
std::size_t initial_plan_page(const std::vector<execution::PlanPresentationEntry>& rows, std::size_t columns);
// "{done} / {rows}", each with at least two digits; done counts rows whose issue is Done.
std::string position_counter_text(const std::vector<execution::PlanPresentationEntry>& rows);
// Whether the named plan of that id (archived ones included) is complete by the map; the
// default plan never is.
bool plan_complete(const model::plan::AllPlans& plans, const std::optional<std::string>& plan_id,
                   const std::unordered_map<std::string, bool>& finished);
// The filtered issues that are not Done, as local entries in dependency-safe order.
std::vector<model::plan::PlanEntry> populate_entries(const std::vector<model::model_types::Issue>& filtered);

// The plan an edit acts on: the first named plan of the id, archived ones included, else
// the default plan.
model::plan::Plan& target_plan(model::plan::AllPlans& plans, const std::optional<std::string>& plan_id);
const model::plan::Plan& target_plan(const model::plan::AllPlans& plans, const std::optional<std::string>& plan_id);

// One plan edit: applied to the target plan of a copy of the plans, saved, committed
// ("Plan save failed: {}" or "Plan store commit failed: {}" on standard error), and the
// plans as stored put in `plans`. With the dashboard's state (`queue`), the edit is shown
// at once and the store's work waits its turn on the dashboard's save queue, off the UI
// thread, applied to the plans as the store holds them then.
void edit_plan(const ui::Signal<model::plan::AllPlans>& plans, const std::filesystem::path& root,
               const std::optional<std::string>& plan_id, const std::function<void(model::plan::Plan&)>& edit,
               const std::optional<app::state::AppState>& queue = std::nullopt);
// The entries at the front of the target plan, each (key, id) once.
void prepend_plan_entries(const ui::Signal<model::plan::AllPlans>& plans, const std::filesystem::path& root,
                          const std::optional<std::string>& plan_id, const std::vector<model::plan::PlanEntry>& entries,
                          const std::optional<app::state::AppState>& queue = std::nullopt);
// Swaps the entry at `index` with the one before it (earlier) or after it; nothing when
// either place lies outside the target plan.
void move_plan_entry(const ui::Signal<model::plan::AllPlans>& plans, const std::filesystem::path& root,
                     const std::optional<std::string>& plan_id, std::size_t index, bool earlier,
                     const std::optional<app::state::AppState>& queue = std::nullopt);

// The project root comes from the root's context value.
ui::Node PlanStrip(ui::Cx& cx, const PlanStripProps& props);

}  // namespace olvet::ui::views::plan
