/*
 * Feeds the plan strip from the dashboard's signals and acts on the issue it points at.
 * PlanStripHost reads the signals while rendering and passes the values down with one lasting
 * callback. A request to open an issue comes back through that callback to open_strip_issue, which
 * answers by setting signals of the shared AppState.
 */
#include "src/ui/app/plan_strip_host.hpp"

#include <algorithm>
#include <string>

#include "base/src/unicode.hpp"
#include "src/model/plan.hpp"
#include "src/ui/app/utils.hpp"
#include "src/ui/views/plan.hpp"

namespace olvet::ui::app::plan_strip_host {

void open_strip_issue(const state::AppState& app, std::string_view project_key, std::string_view issue_id) {
  // "local" is matched ignoring ASCII case, as everywhere else the plan entries are read.
  if (base::unicode::ascii_iequals(project_key, model::plan::kLocalKey)) {
    app.active_linked_project.set(std::nullopt);
    app.modal_issue_id.set(std::string(issue_id));
    return;
  }
  // A copy of the list, so found stays valid while the signals below are set. Unlike "local", a
  // linked key must match in exact case, and an unavailable entry is passed over for a later
  // usable one with the same key.
  const std::vector<state::LinkedProjectEntry> linked = app.linked_projects.peek();
  const auto found = std::find_if(linked.begin(), linked.end(), [&](const state::LinkedProjectEntry& e) {
    return e.key == project_key && e.available;
  });
  if (found == linked.end()) return;
  app.active_linked_project.set(*found);
  app.linked_issue_id.set(std::string(issue_id));
}

Node PlanStripHost(Cx& cx, const PlanStripHostProps& p) {
  const state::AppState& app = p.app_state;
  // Made once, so the strip's props keep one callback and compare equal while nothing moved.
  const auto on_open = cx.ref<Callback<std::string, std::string>>({});
  if (!*on_open) {
    *on_open = [app](std::string key, std::string id) { open_strip_issue(app, key, id); };
  }
  // Issues, linked projects and zoom go in as values read now, plans and view as signals.
  return cx.component("PlanStrip", "",
                      views::plan::PlanStripProps{app.plans, app.issues.get().to_vector(),
                                                  utils::execution_linked_projects(app.linked_projects.get()), p.issues,
                                                  p.filtered, app.zoom.get(), p.view, *on_open, app},
                      &views::plan::PlanStrip);
}

}  // namespace olvet::ui::app::plan_strip_host
