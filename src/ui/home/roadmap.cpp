/*
 * Builds the roadmap's plan rows from the stored plans and issues, then narrows them and counts
 * the choices for the page's filters. build_roadmap_data indexes the issues by id, has build_row
 * tally each plan, and sorts the results into live and completed lists. filter_plans takes such
 * rows and returns copies with fewer issue ids. issue_rows_in_plans gathers the issues those plans
 * mention, and prefix_options and label_options count them into ranked lists. No state is kept
 * between calls.
 */
#include "src/ui/home/roadmap.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "base/src/unicode.hpp"
#include "src/model/service_release.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/home/feed.hpp"
#include "src/ui/home/issues.hpp"

namespace olvet::ui::home::roadmap {

namespace {

using issue_projection::IssueRows;
using issue_projection::V3IssueRow;
using model::model_types::Issue;
using model::model_types::Status;

bool is_local(std::string_view key) { return base::unicode::ascii_iequals(key, model::plan::kLocalKey); }

// Done and declined issues close by their status; an active or backlog one counts as closed once
// another issue supersedes it.
bool closes(const Issue& issue) {
  switch (issue.status) {
    case Status::Done:
    case Status::Declined:
      return true;
    case Status::Active:
    case Status::Backlog:
      return issue.superseded_by.has_value();
  }
  return false;
}

// The row of one plan with its latest close (trimmed) and whether every entry is closed.
struct Built {
  V3RoadmapPlanRow row;
  std::string latest_close;
  bool all_closed = false;
  // Decides something only for a plan that is not all closed: such a plan is left out when
  // archived, while a completed one is listed regardless.
  bool archived = false;
};

Built build_row(const model::plan::NamedPlan& plan, const feed::IssueIndex& index) {
  Built b;
  b.row.id = plan.id;
  b.row.name = plan.name;
  b.archived = plan.archived;
  const auto& entries = plan.plan.entries;
  b.row.total = entries.size();
  // A plan without entries starts as not closed, so it is not listed as completed.
  b.all_closed = !entries.empty();
  for (const auto& entry : entries) {
    const bool local = is_local(entry.project_key);
    // The id is listed before the lookup, so a local entry stays in the row even when its issue is
    // not in the index.
    if (local) b.row.issue_ids.push_back(entry.issue_id);
    // An entry from another project and an unknown local issue share the same end value. Both
    // count towards the total and keep the plan from being completed, as their state can't be told
    // here.
    const auto found = local ? index.find(entry.issue_id) : index.end();
    if (found == index.end()) {
      b.all_closed = false;
      continue;
    }
    const Issue& issue = *found->second;
    if (issue.status == Status::Done) ++b.row.done;
    if (issue.status == Status::Declined) ++b.row.retired;
    // This goes by status alone: a superseded active issue keeps the plan open although closes()
    // lets its close time count below.
    if (issue.status == Status::Active || issue.status == Status::Backlog) b.all_closed = false;
    if (closes(issue) && issue.closed_at) {
      const std::string_view at = base::unicode::trim_view(*issue.closed_at);
      // Times are compared as text, so "latest" holds as long as they share a format whose text
      // order is time order.
      if (!at.empty() && at > b.latest_close) b.latest_close = std::string(at);
    }
  }
  return b;
}

bool has_label(const V3IssueRow& row, std::string_view label) {
  return std::find(row.labels.begin(), row.labels.end(), label) != row.labels.end();
}

// An empty tier lets every row through, "none" wants a row without any tier label, and another
// value must be one of the row's labels exactly.
bool tier_matches(const V3IssueRow& row, std::string_view tier) {
  if (tier.empty()) return true;
  if (tier == "none") {
    return std::none_of(row.labels.begin(), row.labels.end(), [](const std::string& l) { return is_tier_label(l); });
  }
  return has_label(row, tier);
}

// Counts of a:1, b:3 and c:3 come out as b, c, a.
std::vector<std::pair<std::string, std::uint64_t>> ranked(const std::map<std::string, std::uint64_t>& counts) {
  std::vector<std::pair<std::string, std::uint64_t>> out(counts.begin(), counts.end());
  // The map gives byte order; a stable sort by count keeps it for equal counts.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

}  // namespace

bool is_tier_label(std::string_view label) {
  return std::find(std::begin(kTierLabels), std::end(kTierLabels), label) != std::end(kTierLabels);
}

V3RoadmapData build_roadmap_data(const model::workspace::Workspace& workspace, const model::plan::AllPlans& plans) {
  return build_roadmap_data(workspace.issues, workspace, plans);
}

V3RoadmapData build_roadmap_data(const std::vector<model::model_types::Issue>& issues,
                                 const model::workspace::Workspace& workspace, const model::plan::AllPlans& plans) {
  const feed::IssueIndex index = feed::issues_by_id(issues);
  V3RoadmapData data;
  std::vector<Built> completed;
  for (const auto& plan : plans.named_plans) {
    Built b = build_row(plan, index);
    // Completed plans, archived or not, go to one list and unfinished ones to the other; an
    // unfinished archived plan lands in neither.
    if (b.all_closed) {
      completed.push_back(std::move(b));
    } else if (!b.archived) {
      data.live.push_back(std::move(b.row));
    }
  }
  // Newest close first. A plan with no close time holds an empty text and sorts last, and ties
  // keep the plans' own order.
  std::stable_sort(completed.begin(), completed.end(),
                   [](const Built& a, const Built& b) { return a.latest_close > b.latest_close; });
  for (auto& b : completed) data.completed.push_back(std::move(b.row));
  // If the version can't be read, the field keeps its default and the rest of the data is still
  // returned.
  if (auto version = model::service_release::read_version(workspace); version.ok()) data.current_version = *version;
  if (workspace.version_config) data.version_source = workspace.version_config->source_file;
  data.version_history = workspace.version_history;
  return data;
}

std::vector<V3RoadmapPlanRow> filter_plans(const std::vector<V3RoadmapPlanRow>& rows, const IssueRows& issue_rows,
                                           const PlanFilterState& filter) {
  const std::string_view trimmed = base::unicode::trim_view(filter.query);
  const bool facets = !filter.status.empty() || !filter.tier.empty() || filter.prefix || filter.label;
  // Without this return, plans that have no known issues would be dropped below even though no
  // filter is set.
  if (trimmed.empty() && !facets) return rows;
  const std::string needle = base::unicode::to_lower(trimmed);
  std::vector<V3RoadmapPlanRow> out;
  std::vector<const V3IssueRow*> found;
  for (const V3RoadmapPlanRow& row : rows) {
    const bool plan_match = !needle.empty() && base::unicode::lower_contains(row.name, needle);
    // The plan's rows first, each title asked for ahead of its test: the rows lie apart in
    // memory, and their reads then overlap instead of waiting one after another.
    found.clear();
    for (const std::string& id : row.issue_ids) {
      const V3IssueRow* issue = issue_rows.get(id);
      if (issue != nullptr) __builtin_prefetch(issue->title.data());
      // Null results are stored too, so that found[k] stays in line with issue_ids[k].
      found.push_back(issue);
    }
    std::vector<std::string> kept;
    for (std::size_t k = 0; k < found.size(); ++k) {
      const V3IssueRow* issue = found[k];
      const std::string& id = row.issue_ids[k];
      if (issue == nullptr) continue;
      if (!filter.status.empty() && filter.status != issue->status_key) continue;
      if (filter.prefix && *filter.prefix != issue->category) continue;
      if (filter.label && !has_label(*issue, *filter.label)) continue;
      if (!tier_matches(*issue, filter.tier)) continue;
      // A match on the plan's name spares its issues the text test, but not the facet tests above.
      if (!needle.empty() && !plan_match && !base::unicode::lower_contains(issue->id, needle) &&
          !base::unicode::lower_contains(issue->title, needle)) {
        continue;
      }
      kept.push_back(id);
    }
    // A plan left without issues stays only if its name matched and no facet is set. Searching
    // "cache" keeps an empty plan of that name; adding a status drops it.
    if (kept.empty() && !(plan_match && !facets)) continue;
    // The counts still describe the whole plan, so its progress does not change with the filter.
    out.push_back(V3RoadmapPlanRow{row.id, row.name, std::move(kept), row.done, row.retired, row.total});
  }
  return out;
}

std::vector<const V3IssueRow*> issue_rows_in_plans(const std::vector<V3RoadmapPlanRow>& live,
                                                   const std::vector<V3RoadmapPlanRow>& completed,
                                                   const IssueRows& issue_rows) {
  // The set holds views into the plans' id texts, so nothing is copied; `live` and `completed`
  // must stay unchanged while it is in use.
  std::unordered_set<std::string_view> ids;
  for (const auto* list : {&live, &completed}) {
    for (const auto& row : *list) ids.insert(row.issue_ids.begin(), row.issue_ids.end());
  }
  std::vector<const V3IssueRow*> out;
  for (const V3IssueRow& row : issue_rows.rows()) {
    // Erasing on the first hit lists an issue once even if several plans share it. The result
    // follows the order of `issue_rows`, not that of the plans, and points into it.
    if (ids.erase(row.id) > 0) out.push_back(&row);
  }
  return out;
}

std::vector<std::pair<std::string, std::uint64_t>> prefix_options(const std::vector<const V3IssueRow*>& rows) {
  std::map<std::string, std::uint64_t> counts;
  // Counts by `category`, the same field filter_plans compares with the chosen prefix.
  for (const V3IssueRow* row : rows) ++counts[row->category];
  return ranked(counts);
}

std::vector<std::pair<std::string, std::uint64_t>> label_options(const std::vector<const V3IssueRow*>& rows) {
  std::map<std::string, std::uint64_t> counts;
  for (const V3IssueRow* row : rows) {
    for (const std::string& label : row->labels) {
      // Tier labels are left out, as they are filtered through the separate tier setting.
      if (!is_tier_label(label)) ++counts[label];
    }
  }
  return ranked(counts);
}

}  // namespace olvet::ui::home::roadmap
