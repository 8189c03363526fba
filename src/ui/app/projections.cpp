/*
 * Turns the dashboard's state into the lists and maps its views draw. Most functions take plain
 * values and return fresh containers, so a result does not change when its source does. The
 * roadmap comes before the feed, because feed_events_of takes the releases from a roadmap already
 * built. Display rows are made from issues, narrowed by category_filtered, and then reduced to
 * plain issues or joined with their execution overlays.
 */
#include "src/ui/app/projections.hpp"

#include <algorithm>

#include "base/src/unicode.hpp"
#include "src/model/current_person.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/utils.hpp"

namespace olvet::ui::app::projections {

namespace {

using model::display::DisplayIssue;
using model::model_types::Issue;

}  // namespace

std::vector<model::model_types::Person> people_on_display(const std::optional<state::LinkedProjectEntry>& linked,
                                                          const std::vector<model::model_types::Person>& people) {
  // The choice rests on whether a project is linked, not on its list: a linked project without
  // people gives an empty list, not the own project's people.
  return linked ? linked->people : people;
}

home::roadmap::V3RoadmapData roadmap_of(const std::filesystem::path& root, const std::vector<Issue>& issues,
                                        const model::plan::AllPlans& plans) {
  // The metadata is read again on each call. A failed load gives a default roadmap, so callers see
  // no error, and feed_events_of then works with that roadmap's version history.
  auto meta = model::workspace::Workspace::load_meta(root);
  if (!meta.ok()) return {};
  return home::roadmap::build_roadmap_data(issues, *meta, plans);
}

std::vector<home::feed::FeedPlanInput> feed_plan_inputs(const model::plan::AllPlans& plans) {
  std::vector<home::feed::FeedPlanInput> inputs;
  for (const auto& named : plans.named_plans) {
    // Only the number of entries is passed on, not the entries: a plan with four entries gives a
    // 4, and an empty plan still gets its input with a 0.
    if (!named.archived) inputs.push_back({named.id, named.name, named.plan.entries.size()});
  }
  return inputs;
}

std::vector<home::feed::V3FeedEvent> feed_events_of(const model::plan::AllPlans& plans,
                                                    const home::roadmap::V3RoadmapData& roadmap,
                                                    const std::vector<Issue>& issues,
                                                    const std::vector<model::model_types::Decision>& decisions) {
  return home::feed::build_feed_events(issues, decisions, feed_plan_inputs(plans), roadmap.version_history);
}

std::vector<DisplayIssue> display_rows(const std::vector<Issue>& issues, model::cli::SectionMode mode) {
  // The mode shrinks to one yes or no: each mode other than Document is passed on as false.
  // issue_rows_of makes the same test, so the two agree on what a mode means.
  return model::display::project_issues(issues, mode.value == model::cli::SectionMode::Document);
}

home::issue_projection::IssueRows issue_rows_of(const std::filesystem::path& root, const std::vector<Issue>& issues,
                                                model::cli::SectionMode mode,
                                                const std::vector<model::model_types::Person>& people,
                                                const model::plan::AllPlans& plans) {
  // May be empty; the row builder is handed the optional as it is.
  const std::optional<std::string> current = model::current_person::load_current_person(root);
  return home::issue_projection::IssueRows(home::issue_projection::build_issue_rows(
      issues, mode.value == model::cli::SectionMode::Document, people, current, plans));
}

bool in_categories(std::string_view id, const std::vector<std::string>& categories) {
  // For the id "ui-12" the category is "UI", which a filter entry "ui" or "Ui" matches. With no
  // entries the answer is false, so the meaning "empty filter lets all through" has to come from
  // the caller, as in category_filtered.
  const std::string own = utils::issue_category(id);
  return std::any_of(categories.begin(), categories.end(),
                     [&](const std::string& c) { return base::unicode::ascii_iequals(c, own); });
}

std::vector<DisplayIssue> category_filtered(const std::vector<DisplayIssue>& rows,
                                            const std::vector<std::string>& categories) {
  if (categories.empty()) return rows;
  std::vector<DisplayIssue> out;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(out),
               [&](const DisplayIssue& row) { return in_categories(row.issue.id, categories); });
  return out;
}

std::vector<Issue> issues_of(const std::vector<DisplayIssue>& rows) {
  std::vector<Issue> out;
  out.reserve(rows.size());
  for (const DisplayIssue& row : rows) out.push_back(row.issue);
  return out;
}

std::unordered_map<std::string, execution::ExecutionOverlay> overlay_map(const std::vector<DisplayIssue>& rows,
                                                               std::string_view project_key,
                                                               const std::vector<Issue>& view_issues,
                                                               const execution::ExecutionContext& context) {
  std::unordered_map<std::string, execution::ExecutionOverlay> out;
  for (const DisplayIssue& row : rows) {
    // Each row is resolved against the whole of view_issues, not just against the rows given, so
    // filtering the rows does not change what an overlay is worked out from.
    out.insert_or_assign(row.issue.id,
                         execution::resolve_issue_execution_overlay(project_key, view_issues, row.issue, context));
  }
  return out;
}

std::vector<std::string> label_keys() {
  std::vector<std::string> keys;
  for (const auto& entry : model::project_store::types::LabelRegistry::canonical_entries()) keys.push_back(entry.key);
  return keys;
}

}  // namespace olvet::ui::app::projections
