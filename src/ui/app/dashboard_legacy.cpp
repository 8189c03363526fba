#include "src/ui/app/dashboard_layouts.hpp"

#include "src/model/display.hpp"
#include "src/ui/app/legacy.hpp"
#include "src/ui/app/projections.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/execution.hpp"

namespace olvet::ui::app::dashboard_layouts {

namespace {

namespace fs = std::filesystem;
using model::display::DisplayIssue;
using model::model_types::Issue;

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

}  // namespace

Node legacy_body(Cx& cx, const fs::path& root, const state::AppState& s, const topbar::FilterSignals& filters,
                 const Signal<View>& view) {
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
  const auto overlays = projections::overlay_map(rows.filtered, rows.project_key, rows.view_issues, rows.context);
  return legacy::render_legacy_layout(cx, legacy::LegacyInputs{s, filters, view, rows.view_issues, rows.own_rows,
                                                              rows.view_rows, rows.filtered, overlays});
}

}  // namespace olvet::ui::app::dashboard_layouts
