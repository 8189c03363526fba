/*
 * Derives what the plan rail displays from the plans, issues, people and linked projects passed
 * in. Both public entry points that return a next step first settle which plan is shown and then
 * use the same next_step_of, so plan_rail_next_ref agrees with the full projection. The projection
 * turns the presentation entries into nodes, orders and counts them, builds the plan menu, and
 * adds inspector records for entries from linked projects. Lookups go through an index of pointers
 * and string views into the caller's issues, which must therefore stay unchanged while the index
 * is in use.
 */
#include "src/ui/app/plan_rail_data.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/ui/home/issues.hpp"

namespace olvet::ui::app::plan_rail_data {

namespace {

using execution::PlanPresentationEntry;
using home::plan_rail::V3PlanNode;
using home::plan_rail::V3PlanNodeState;
using home::plan_rail::V3PlanOption;
using model::model_types::Issue;
using model::model_types::Status;
using model::plan::PlanEntry;
using model::plan::PlanExecutionState;

using IdIndex = std::unordered_map<std::string_view, const Issue*>;

// The first own issue of each id.
IdIndex first_of_each(const std::vector<Issue>& issues) {
  IdIndex index;
  // try_emplace leaves an existing key alone, so the first of several issues with the same id
  // wins. Keys and values both refer into the vector, so nothing is copied.
  for (const Issue& issue : issues) index.try_emplace(issue.id, &issue);
  return index;
}

const Issue* find(const IdIndex& index, std::string_view id) {
  const auto found = index.find(id);
  return found == index.end() ? nullptr : found->second;
}

// The case of ASCII letters in the key is ignored, so an entry counts as local however the key was
// capitalised.
bool is_local(std::string_view key) { return base::unicode::ascii_iequals(key, model::plan::kLocalKey); }

// The execution state decides first and the issue's status only refines it. A blocked entry shows
// as Blocked even if its status is Active, and a landed one is Retired if declined, otherwise
// Done. The three remaining states depend on the status alone: Ready with an Active status gives
// Active, and Missing with any other status gives Open.
V3PlanNodeState node_state(const PlanPresentationEntry& entry) {
  switch (entry.state) {
    case PlanExecutionState::Blocked:
      return V3PlanNodeState::Blocked;
    case PlanExecutionState::Landed:
      return entry.status == Status::Declined ? V3PlanNodeState::Retired : V3PlanNodeState::Done;
    case PlanExecutionState::Open:
    case PlanExecutionState::Ready:
    case PlanExecutionState::Missing:
      break;
  }
  return entry.status == Status::Active ? V3PlanNodeState::Active : V3PlanNodeState::Open;
}

// The entries are borrowed from the plans or from the visible plan, so both must outlive this
// value.
struct Shown {
  std::string name;
  std::string id;
  const std::vector<PlanEntry>* entries = nullptr;
};

// An empty id stands for the default plan. With active id "p1", no pick or a pick of "p1" gives
// the visible plan, "" gives the default plan and "p2" gives the named plan with that id. An id
// that matches no plan, such as one removed since it was picked, falls back to the visible plan,
// so the entries pointer is set on every path.
Shown shown_plan(const model::plan::AllPlans& plans, const std::optional<std::string>& picked,
                 const execution::VisiblePlan& visible, const std::string& active_id) {
  const Shown as_visible{visible.name, active_id, &visible.entries};
  if (!picked || *picked == active_id) return as_visible;
  if (picked->empty()) return Shown{"Default", "", &plans.default_plan.entries};
  for (const auto& named : plans.named_plans) {
    if (named.id == *picked) return Shown{named.name, named.id, &named.plan.entries};
  }
  return as_visible;
}

std::string status_word_of(Status status) { return std::string(home::issue_projection::status_key(status)); }

// Title, status and project label come from the plan entry, so the record has a heading even when
// the issue itself cannot be found. An empty title is replaced by the issue id.
home::inspector::V3Inspector linked_inspector(const PlanPresentationEntry& entry,
                                              const std::vector<execution::ExecutionProject>& projects) {
  home::inspector::V3Inspector record;
  record.id = entry.issue_id;
  record.title = entry.title.empty() ? entry.issue_id : entry.title;
  record.status_key = status_word_of(entry.status);
  record.status_label = base::unicode::ascii_upper(record.status_key);
  record.linked_project = entry.project_label;
  home::inspector::V3InspectorBody::Issue body;
  const Issue* issue = nullptr;
  for (const auto& project : projects) {
    if (project.key != entry.project_key) continue;
    const auto found = std::find_if(project.issues.begin(), project.issues.end(),
                                    [&](const Issue& i) { return i.id == entry.issue_id; });
    if (found != project.issues.end()) issue = &*found;
    // The search ends at the first project with the matching key, whether or not it holds the
    // issue.
    break;
  }
  if (issue == nullptr) {
    // The other body fields keep their defaults here; the fixed text tells the reader why there
    // are no details.
    body.description = std::string(kNotPresentDescription);
  } else {
    if (issue->recorded_at) record.recorded_date = home::inspector::date_part(*issue->recorded_at);
    body.description = issue->description;
    body.resolution = issue->resolution;
    body.files = issue->files;
    body.depends_on = issue->depends_on;
    body.links = issue->links;
    body.labels = issue->labels;
    body.decision_refs = issue->decision_refs;
    body.retire_reason = issue->retire_reason;
    body.superseded_by = issue->superseded_by;
  }
  record.body.value = std::move(body);
  return record;
}

}  // namespace

namespace {

// Takes a ready index so that a caller with many plans builds it once. An entry whose id is not
// among the own issues counts as unfinished, while a superseded issue counts as finished whatever
// its status.
bool entries_complete(const std::vector<PlanEntry>& entries, const IdIndex& index) {
  return model::plan::plan_is_complete(entries, [&](const PlanEntry& entry) {
    const Issue* issue = find(index, entry.issue_id);
    return issue != nullptr &&
           (issue->status == Status::Done || issue->status == Status::Declined || issue->superseded_by.has_value());
  });
}

}  // namespace

bool plan_entries_complete(const std::vector<PlanEntry>& entries, const std::vector<Issue>& issues) {
  return entries_complete(entries, first_of_each(issues));
}

namespace {

// The shown plan's next step: its reference and title.
void next_step_of(const std::vector<PlanEntry>& entries, const std::vector<Issue>& issues,
                  const std::vector<execution::ExecutionProject>& projects, const std::filesystem::path& root,
                  home::plan_rail::V3PlanData& data) {
  // A local entry whose issue is gone is no focus: it is the next step as "Missing issue".
  std::optional<PlanPresentationEntry> focus = execution::current_focus_entry(entries, issues, projects, root);
  // An unresolved entry of a linked project is kept as the focus; only a local one is dropped,
  // which leads to the loop below.
  if (focus && !focus->resolved && !focus->cross_project) focus.reset();
  if (focus) {
    // A local step is given by its bare id, such as "12", and a linked one with its project in
    // front, such as "web:12".
    data.next_ref = is_local(focus->project_key) ? focus->issue_id : fmt::format("{}:{}", focus->project_key, focus->issue_id);
    data.next_title = focus->title;
    return;
  }
  // Reached only without a focus. The first local entry that cannot be resolved becomes the next
  // step; if there is none, next_ref stays unset.
  for (const PlanEntry& entry : entries) {
    if (!is_local(entry.project_key)) continue;
    if (execution::resolve_entry_snapshot(entry, issues, projects, root)) continue;
    data.next_ref = entry.issue_id;
    data.next_title = std::string(kMissingIssueTitle);
    return;
  }
}

}  // namespace

std::optional<std::string> plan_rail_next_ref(const model::plan::AllPlans& plans,
                                              const std::optional<std::string>& picked_plan,
                                              const std::vector<Issue>& issues,
                                              const std::vector<execution::ExecutionProject>& projects,
                                              const std::filesystem::path& root) {
  const execution::VisiblePlan visible = execution::resolve_visible_plan(plans, issues);
  // The result may point into visible, so visible has to remain a named local until next_step_of
  // is done.
  const Shown shown = shown_plan(plans, picked_plan, visible, visible.id.value_or(""));
  home::plan_rail::V3PlanData data;
  next_step_of(*shown.entries, issues, projects, root, data);
  return data.next_ref;
}

PlanRailProjection build_plan_rail_projection(const model::plan::AllPlans& plans,
                                              const std::optional<std::string>& picked_plan,
                                              const std::vector<Issue>& issues,
                                              const std::vector<model::model_types::Person>& people,
                                              const std::vector<execution::ExecutionProject>& projects,
                                              const std::filesystem::path& root) {
  const execution::VisiblePlan visible = execution::resolve_visible_plan(plans, issues);
  const std::string active_id = visible.id.value_or("");
  const Shown shown = shown_plan(plans, picked_plan, visible, active_id);
  PlanRailProjection out;
  home::plan_rail::V3PlanData& data = out.data;
  data.plan_name = shown.name;
  data.plan_id = shown.id;
  data.active_plan_id = active_id;
  out.presentation = execution::build_plan_presentation(*shown.entries, issues, projects, root);

  const IdIndex index = first_of_each(issues);
  for (const PlanPresentationEntry& entry : out.presentation) {
    // A local entry without an issue gets no node and is in none of the counters; a linked entry
    // stays on the track even when unresolved.
    if (!entry.cross_project && !entry.resolved) continue;
    V3PlanNode node;
    node.id = entry.issue_id;
    if (const Issue* own = find(index, entry.issue_id)) {
      node.owner_initials = home::issue_projection::person_initials(own->owner_id, people);
    }
    node.state = node_state(entry);
    data.nodes.push_back(std::move(node));
  }
  // Finished nodes move to the front, and the stable partition keeps plan order within both
  // groups: Open a, Done b, Active c, Retired d becomes b, d, a, c.
  std::stable_partition(data.nodes.begin(), data.nodes.end(), [](const V3PlanNode& n) {
    return n.state == V3PlanNodeState::Done || n.state == V3PlanNodeState::Retired;
  });
  for (const V3PlanNode& node : data.nodes) {
    switch (node.state) {
      case V3PlanNodeState::Done:
        ++data.done_nodes;
        break;
      case V3PlanNodeState::Active:
        ++data.active_nodes;
        break;
      case V3PlanNodeState::Blocked:
        ++data.blocked_nodes;
        break;
      case V3PlanNodeState::Open:
        ++data.open_nodes;
        break;
      case V3PlanNodeState::Retired:
        break;
    }
  }
  // Retired nodes are drawn but not counted: two done, one active, one open and one retired give a
  // total of 4, not 5, so declined work does not weigh on the progress.
  data.total_nodes = data.done_nodes + data.active_nodes + data.blocked_nodes + data.open_nodes;

  next_step_of(*shown.entries, issues, projects, root, data);
  if (data.next_ref) {
    // next_ref is compared whole, so a linked reference such as "web:12" does not match own issue
    // "12" and the summary is left unset.
    const auto own = std::find_if(issues.begin(), issues.end(), [&](const Issue& i) { return i.id == *data.next_ref; });
    if (own != issues.end()) data.next_summary = home::plan_rail::plan_next_summary(own->description);
  }

  // One index of the issues for every plan's check: a large project has many plans.
  data.options.push_back(V3PlanOption{"", "Default", entries_complete(plans.default_plan.entries, index)});
  for (const auto& named : plans.named_plans) {
    // Archived plans are left out of the menu only; shown_plan does not look at this flag, so a
    // picked one can still be shown.
    if (named.archived) continue;
    data.options.push_back(V3PlanOption{named.id, named.name, entries_complete(named.plan.entries, index)});
  }
  // Default is added first but gets no fixed place: if it is complete, A unfinished and B
  // complete, the menu reads A, Default, B.
  std::stable_partition(data.options.begin(), data.options.end(), [](const V3PlanOption& o) { return !o.complete; });

  // Walks the presentation rather than the nodes, because a node does not carry the project key
  // and label that the record needs.
  for (const PlanPresentationEntry& entry : out.presentation) {
    if (entry.cross_project) out.extra_inspectors.push_back(linked_inspector(entry, projects));
  }
  return out;
}

}  // namespace olvet::ui::app::plan_rail_data
