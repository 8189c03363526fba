#pragma once
// What the dashboard derives from its state: the five memo computations (people on
// display, decision rows, roadmap, feed events, issue rows) and the render-time filters
// and maps (the category test, the issues of display rows, the overlay map, the label
// keys). Pure but for the two reads the memos make (the store metadata, the current
// person file).

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/model/cli/support.hpp"
#include "src/model/display.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/execution.hpp"
#include "src/ui/home/adr.hpp"
#include "src/ui/home/feed.hpp"
#include "src/ui/home/issues.hpp"
#include "src/ui/home/roadmap.hpp"

namespace olvet::ui::app::projections {

// The linked project's people while one is active, else the project's.
std::vector<model::model_types::Person> people_on_display(const std::optional<state::LinkedProjectEntry>& linked,
                                                          const std::vector<model::model_types::Person>& people);

// The roadmap over the store metadata of `root` with these issues; empty when the
// metadata does not load.
home::roadmap::V3RoadmapData roadmap_of(const std::filesystem::path& root,
                                        const std::vector<model::model_types::Issue>& issues,
                                        const model::plan::AllPlans& plans);

// One input per named plan that is not archived, in stored order.
std::vector<home::feed::FeedPlanInput> feed_plan_inputs(const model::plan::AllPlans& plans);
// Every event (no limit) of the issues, decisions, plans and the roadmap's releases.
std::vector<home::feed::V3FeedEvent> feed_events_of(const model::plan::AllPlans& plans,
                                                    const home::roadmap::V3RoadmapData& roadmap,
                                                    const std::vector<model::model_types::Issue>& issues,
                                                    const std::vector<model::model_types::Decision>& decisions);

// Display rows of the issues in the section mode.
std::vector<model::display::DisplayIssue> display_rows(const std::vector<model::model_types::Issue>& issues,
                                                       model::cli::SectionMode mode);
// The issue rows, with the current person of `root` read now.
home::issue_projection::IssueRows issue_rows_of(const std::filesystem::path& root,
                                                const std::vector<model::model_types::Issue>& issues,
                                                model::cli::SectionMode mode,
                                                const std::vector<model::model_types::Person>& people,
                                                const model::plan::AllPlans& plans);

// Whether the id's category (before the first "-", ASCII upper case) is one of the
// filter's entries, ASCII case ignored.
bool in_categories(std::string_view id, const std::vector<std::string>& categories);
// The rows that pass the category test, in order; all rows when the filter is empty.
std::vector<model::display::DisplayIssue> category_filtered(const std::vector<model::display::DisplayIssue>& rows,
                                                            const std::vector<std::string>& categories);
// A copy of the issue of each row, in order.
std::vector<model::model_types::Issue> issues_of(const std::vector<model::display::DisplayIssue>& rows);
// Id to overlay, one entry per row (a later row of an id replaces an earlier one).
std::unordered_map<std::string, execution::ExecutionOverlay> overlay_map(const std::vector<model::display::DisplayIssue>& rows,
                                                               std::string_view project_key,
                                                               const std::vector<model::model_types::Issue>& view_issues,
                                                               const execution::ExecutionContext& context);
// The keys of the built-in label catalogue, in its order.
std::vector<std::string> label_keys();

}  // namespace olvet::ui::app::projections
