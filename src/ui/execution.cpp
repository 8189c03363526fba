/*
 * Turns a plan, the local issues and the linked projects into what the dashboard draws: which plan
 * to show, its rows in order, and the state and blockers of an issue. Most work goes through an
 * index of id maps built once per context; the overlay, the presentation and the overview all read
 * statuses through it, so they agree on blockers. The index and many intermediate values are views
 * and pointers into the caller's vectors, which must stay alive and unchanged while a context is
 * in use. The overview combines its own count of the plan's entries with the first row of the
 * presentation that has not landed.
 */
#include "src/ui/execution.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/linked_projects/linked_projects_backlinks.hpp"
#include "src/model/model_cross_refs.hpp"
#include "src/ui/home/feed.hpp"

namespace olvet::ui::execution {

namespace fs = std::filesystem;
using model::model_types::Issue;
using model::model_types::Status;
using model::plan::PlanEntry;
using model::plan::PlanExecutionState;

namespace detail {

using IdMap = std::unordered_map<std::string_view, const Issue*>;

// First-match id maps of the local issues and of each linked project (the first project
// of a key), and the queue position of each local id in the plan.
struct ExecutionIndex {
  // Keys view the ids inside the input vectors and values point at their elements, so growing or
  // reordering those vectors would leave the whole index dangling.
  IdMap local;
  std::unordered_map<std::string_view, std::pair<const ExecutionProject*, IdMap>> projects;
  // Positions start at 1. They follow the plan's own order, unlike the numbers on presented rows,
  // which follow dependency order and also count injected rows.
  std::unordered_map<std::string_view, std::size_t> queue;
};

}  // namespace detail

namespace {

using detail::IdMap;

bool is_local(std::string_view key) { return base::unicode::ascii_iequals(key, model::plan::kLocalKey); }
bool is_open(Status s) { return s == Status::Active || s == Status::Backlog; }

// On a duplicate id try_emplace keeps the earlier issue, which matches what find_linear returns
// for the same list.
IdMap first_match(const std::vector<Issue>& issues) {
  IdMap map;
  map.reserve(issues.size());
  for (const Issue& issue : issues) map.try_emplace(issue.id, &issue);
  return map;
}

const Issue* find_in(const IdMap& map, std::string_view id) {
  const auto found = map.find(id);
  return found == map.end() ? nullptr : found->second;
}

// The scan for lists that have no map in the index; it gives the same first match as the map
// would, at linear cost.
const Issue* find_linear(const std::vector<Issue>& issues, std::string_view id) {
  const auto found = std::find_if(issues.begin(), issues.end(), [&](const Issue& i) { return i.id == id; });
  return found == issues.end() ? nullptr : &*found;
}

std::shared_ptr<detail::ExecutionIndex> build_index(const std::vector<Issue>& issues,
                                                    const std::vector<ExecutionProject>& projects,
                                                    const std::vector<PlanEntry>& plan) {
  auto index = std::make_shared<detail::ExecutionIndex>();
  index->local = first_match(issues);
  // Only the first project of a key enters the index. Testing the key first also avoids building
  // an id map that would be thrown away.
  for (const ExecutionProject& project : projects) {
    if (index->projects.count(project.key) == 0) {
      index->projects.emplace(project.key, std::make_pair(&project, first_match(project.issues)));
    }
  }
  std::size_t count = 0;
  for (const PlanEntry& entry : plan) {
    if (!is_local(entry.project_key)) continue;
    const Issue* issue = find_in(index->local, entry.issue_id);
    // Issues known to be finished take no position, while ids with no issue still do. For entries
    // A active, B done, C not found and D backlog, the positions are A 1, C 2 and D 3.
    if (issue != nullptr && !is_open(issue->status)) continue;
    ++count;
    // A repeated entry keeps its first position but still uses up a number: A, A, B gives A 1 and
    // B 3.
    index->queue.try_emplace(entry.issue_id, count);
  }
  return index;
}

// The issue list's own map when it is one the index holds; else null.
const IdMap* map_of(const detail::ExecutionIndex& index, const std::vector<Issue>& list,
                    const std::vector<Issue>& local) {
  // Lists are matched by address, not by content. A copy of the issues, or a later project with an
  // already indexed key, gets null, and the caller falls back to a linear scan.
  if (&list == &local) return &index.local;
  for (const auto& [key, entry] : index.projects) {
    if (&entry.first->issues == &list) return &entry.second;
  }
  return nullptr;
}

std::optional<Status> status_with(const detail::ExecutionIndex& index, std::string_view current_key,
                                  const std::vector<Issue>& current, const IdMap* current_map,
                                  std::string_view target_key, std::string_view target_id) {
  const Issue* found = nullptr;
  // The issue's own project is tried first and in its own list, so a project whose key repeats an
  // earlier one still resolves its own ids there, not in the indexed namesake. Without a match
  // here, the local key and then the exact linked key are tried.
  if (base::unicode::ascii_iequals(target_key, current_key)) {
    found = current_map != nullptr ? find_in(*current_map, target_id) : find_linear(current, target_id);
  } else if (is_local(target_key)) {
    found = find_in(index.local, target_id);
  } else if (const auto project = index.projects.find(target_key); project != index.projects.end()) {
    found = find_in(project->second.second, target_id);
  }
  // An empty result means the target could not be found, which is distinct from any status it
  // could have.
  if (found == nullptr) return std::nullopt;
  return found->status;
}

std::vector<std::string> unresolved(const detail::ExecutionIndex& index, std::string_view key,
                                    const std::vector<Issue>& current, const IdMap* current_map, const Issue& issue) {
  // The callback lets the plan model decide what counts as unresolved while this index supplies
  // the statuses. It captures by reference, so it must not outlive this call.
  return model::plan::unresolved_plan_dependencies(key, issue, [&](std::string_view k, std::string_view id) {
    return status_with(index, key, current, current_map, k, id);
  });
}

// The overlay's state and blockers, without the queue position.
ExecutionOverlay overlay_of(const detail::ExecutionIndex& index, std::string_view key,
                            const std::vector<Issue>& project_issues, const IdMap* map, const Issue& issue) {
  ExecutionOverlay overlay;
  overlay.blocked_by = unresolved(index, key, project_issues, map, issue);
  // The order of these tests sets precedence. A finished issue is Landed even if it still lists
  // blockers, and a blocked issue stays Blocked even when it has a resolution text.
  if (issue.status == Status::Done || issue.status == Status::Declined) {
    overlay.state = PlanExecutionState::Landed;
  } else if (!overlay.blocked_by.empty()) {
    // From here on nothing blocks the issue, so a resolution that is not blank separates Ready
    // from Open.
    overlay.state = PlanExecutionState::Blocked;
  } else if (!base::unicode::is_blank(issue.resolution)) {
    overlay.state = PlanExecutionState::Ready;
  } else {
    overlay.state = PlanExecutionState::Open;
  }
  return overlay;
}

// Blank text counts as no time at all. The result views the caller's string, so it must not be
// used after that string is changed or freed.
std::optional<std::string_view> trimmed_time(const std::optional<std::string>& time) {
  if (!time) return std::nullopt;
  const std::string_view t = base::unicode::trim_view(*time);
  if (t.empty()) return std::nullopt;
  return t;
}

// Whether the ref names the local issue `id`: the id itself, or an alias key and the id.
bool targets(std::string_view ref, std::string_view id, const std::vector<std::string>& aliases) {
  if (ref == id) return true;
  const auto split = model::model_cross_refs::parse_cross_project_ref(ref);
  // The id must match byte for byte, while the key may match an alias in any ASCII case.
  if (!split || split->second != id) return false;
  return std::any_of(aliases.begin(), aliases.end(),
                     [&](const std::string& a) { return base::unicode::ascii_iequals(split->first, a); });
}

}  // namespace

const detail::ExecutionIndex& ExecutionContext::lookup() const {
  // The index is built on the first call and never refreshed, so changes to the inputs afterwards
  // do not show. This write through a const method takes no lock; the first call must not overlap
  // another on the same context.
  if (!index) index = build_index(issues, projects, plan);
  return *index;
}

std::vector<std::string> local_aliases(const fs::path& root) {
  std::vector<std::string> aliases{std::string(model::plan::kLocalKey)};
  // The folder key; empty when an "issues" folder's parent has no usable name.
  std::string key = model::linked_projects::linked_projects_backlinks::project_name_from_ws_root(root);
  // A folder that is itself called "local" adds nothing, which keeps the list free of a second
  // spelling of the same alias.
  if (!key.empty() && !is_local(key)) aliases.push_back(std::move(key));
  return aliases;
}

VisiblePlan resolve_visible_plan(const model::plan::AllPlans& plans, const std::vector<Issue>& issues) {
  // An explicitly active plan wins even when it is archived. An active id that matches no named
  // plan falls through to the default plan's rules.
  if (plans.active_plan_id) {
    for (const model::plan::NamedPlan& named : plans.named_plans) {
      if (named.id == *plans.active_plan_id) return VisiblePlan{named.name, named.plan.entries, named.id};
    }
  }
  // Copying this value on return is fine: its entries member refers to the vector inside `plans`,
  // not to anything local to this function.
  const VisiblePlan default_plan{"Default", plans.default_plan.entries, std::nullopt};
  const IdMap first = first_match(issues);
  // The default plan gives way only when every entry is a local issue with status Done. One
  // linked, missing or Declined entry keeps it visible, whereas an empty default plan passes the
  // test and lets a named plan take over.
  const bool all_done_local = std::all_of(plans.default_plan.entries.begin(), plans.default_plan.entries.end(),
                                          [&](const PlanEntry& entry) {
                                            if (!is_local(entry.project_key)) return false;
                                            const Issue* issue = find_in(first, entry.issue_id);
                                            return issue != nullptr && issue->status == Status::Done;
                                          });
  if (!all_done_local) return default_plan;
  const auto by_id = home::feed::issues_by_id(issues);
  // The search looks for the unarchived named plan that holds the most recently finished local
  // issue.
  const model::plan::NamedPlan* best = nullptr;
  std::string_view best_time;
  for (const model::plan::NamedPlan& named : plans.named_plans) {
    if (named.archived) continue;
    for (const PlanEntry& entry : named.plan.entries) {
      if (!is_local(entry.project_key)) continue;
      const auto found = by_id.find(entry.issue_id);
      if (found == by_id.end()) continue;
      const Issue& issue = *found->second;
      if (issue.status != Status::Done) continue;
      std::optional<std::string_view> time = trimmed_time(issue.closed_at);
      // The recorded time stands in when the closing time is absent or blank; an issue with
      // neither cannot make its plan win.
      if (!time) time = trimmed_time(issue.recorded_at);
      if (!time) continue;
      // Times compare as text, so their order is chronological only if they share one fixed-width
      // format; "9" would sort after "10". The strict comparison keeps the earlier plan on a tie.
      if (best == nullptr || *time > best_time) {
        best = &named;
        best_time = *time;
      }
    }
  }
  if (best != nullptr) return VisiblePlan{best->name, best->plan.entries, best->id};
  return default_plan;
}

// The same lookup order as status_with, but by scanning, for callers without a context. Only the
// first project with the target key is searched, even if a later one with that key has the id.
std::optional<Status> resolve_status(std::string_view current_key, const std::vector<Issue>& current_issues,
                                     const std::vector<Issue>& issues, const std::vector<ExecutionProject>& projects,
                                     std::string_view target_key, std::string_view target_id) {
  const Issue* found = nullptr;
  if (base::unicode::ascii_iequals(target_key, current_key)) {
    found = find_linear(current_issues, target_id);
  } else if (is_local(target_key)) {
    found = find_linear(issues, target_id);
  } else {
    const auto project = std::find_if(projects.begin(), projects.end(),
                                      [&](const ExecutionProject& p) { return p.key == target_key; });
    if (project != projects.end()) found = find_linear(project->issues, target_id);
  }
  if (found == nullptr) return std::nullopt;
  return found->status;
}

std::optional<EntrySnapshot> resolve_entry_snapshot(const PlanEntry& entry, const std::vector<Issue>& issues,
                                                    const std::vector<ExecutionProject>& projects,
                                                    const fs::path& root) {
  if (is_local(entry.project_key)) {
    if (const Issue* issue = find_linear(issues, entry.issue_id)) return EntrySnapshot{*issue, issues, &root};
    return std::nullopt;
  }
  const auto project = std::find_if(projects.begin(), projects.end(),
                                    [&](const ExecutionProject& p) { return p.key == entry.project_key; });
  if (project == projects.end()) return std::nullopt;
  const Issue* issue = find_linear(project->issues, entry.issue_id);
  if (issue == nullptr) return std::nullopt;
  // A linked project without a root still yields a snapshot, with a null root pointer that callers
  // must test.
  return EntrySnapshot{*issue, project->issues, project->root ? &*project->root : nullptr};
}

ExecutionOverlay resolve_issue_execution_overlay(std::string_view project_key, const std::vector<Issue>& project_issues,
                                                 const Issue& issue, const ExecutionContext& context) {
  const detail::ExecutionIndex& index = context.lookup();
  ExecutionOverlay overlay =
      overlay_of(index, project_key, project_issues, map_of(index, project_issues, context.issues), issue);
  // The issue passed in may differ from the first match the queue was built from, for instance a
  // finished duplicate of an open id, so its own status is tested again.
  if (is_open(issue.status) && is_local(project_key)) {
    if (const auto found = index.queue.find(issue.id); found != index.queue.end()) overlay.queue_position = found->second;
  }
  return overlay;
}

std::vector<PlanPresentationEntry> build_plan_presentation(const std::vector<PlanEntry>& entries,
                                                           const std::vector<Issue>& issues,
                                                           const std::vector<ExecutionProject>& projects,
                                                           const fs::path& root) {
  // The temporary context lives until the call returns, and the rows own their strings, so nothing
  // in the result refers back to it.
  return build_plan_presentation(ExecutionContext(issues, projects, root, entries));
}

// Works in three passes: number the plan's local issues in dependency order, collect which linked
// issues each local one would free, then emit the rows, placing linked blockers ahead of the row
// that needs them.
std::vector<PlanPresentationEntry> build_plan_presentation(const ExecutionContext& context) {
  const std::vector<PlanEntry>& entries = context.plan;
  const std::vector<Issue>& issues = context.issues;
  const std::vector<ExecutionProject>& projects = context.projects;
  const detail::ExecutionIndex& index = context.lookup();
  const std::vector<std::string> aliases = local_aliases(context.root);

  // The plan's local issues, dated ones first by time, then by id.
  struct Dated {
    const Issue* issue;
    std::optional<std::string_view> time;
  };
  std::vector<Dated> dated;
  for (const PlanEntry& entry : entries) {
    if (!is_local(entry.project_key)) continue;
    if (const Issue* issue = find_in(index.local, entry.issue_id)) dated.push_back({issue, trimmed_time(issue->recorded_at)});
  }
  // Equal times fall back to the id, so the order is repeatable. B and A both at "10" with an
  // undated C come out as A, B, C.
  std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
    if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
    if (a.time && *a.time != *b.time) return *a.time < *b.time;
    return a.issue->id < b.issue->id;
  });
  std::vector<const Issue*> plan_issues;
  plan_issues.reserve(dated.size());
  for (const Dated& d : dated) plan_issues.push_back(d.issue);
  const std::vector<PlanEntry> ordered = model::plan::dependency_safe_plan_entries(model::plan::kLocalKey, plan_issues);
  // Keys view the ids held by `ordered`, which must therefore stay alive and unmodified as long as
  // this map is read.
  std::unordered_map<std::string_view, std::size_t> order;
  order.reserve(ordered.size());
  std::size_t number = 0;
  for (const PlanEntry& e : ordered) order[e.issue_id] = number++;

  // The local entries by that number (entries without one last), each with its index.
  constexpr std::size_t kUnnumbered = static_cast<std::size_t>(-1);
  struct Placed {
    std::size_t number;
    std::size_t plan_index;
    const PlanEntry* entry;
  };
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!is_local(entries[i].project_key)) continue;
    const auto found = order.find(entries[i].issue_id);
    placed.push_back({found == order.end() ? kUnnumbered : found->second, i, &entries[i]});
  }
  // Being stable, the sort leaves unnumbered entries in plan order at the end. With A numbered 0
  // and B numbered 1, entries X (not found), B, A become A, B, X, with plan indexes 2, 1, 0.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.number < b.number; });

  // The linked issues whose one unresolved dependency is a local id, by that id.
  std::unordered_map<std::string, std::vector<std::string>> unlocks;
  for (const ExecutionProject& project : projects) {
    const IdMap* map = map_of(index, project.issues, issues);
    for (const Issue& x : project.issues) {
      if (x.status == Status::Done || x.depends_on.empty()) continue;
      const std::vector<std::string> left = unresolved(index, project.key, project.issues, map, x);
      // With two or more dependencies left, landing one would not free the issue, so it is
      // credited to no row.
      if (left.size() != 1) continue;
      const std::string unlock = fmt::format("{}/{}", project.key, x.id);
      // Owned: the split of the ref ends with the statement that makes it.
      std::set<std::string> ids{left[0]};
      // The id part is a candidate too, because rows are looked up by plain id. `targets` then
      // accepts it only under a local alias, so a ref to id 12 of another linked project is not
      // credited to local 12.
      if (const auto split = model::model_cross_refs::parse_cross_project_ref(left[0])) ids.insert(std::string(split->second));
      for (const std::string& id : ids) {
        // The row's own id must be named by a ref of X that targets it.
        if (!targets(left[0], id, aliases)) continue;
        unlocks[id].push_back(unlock);
      }
    }
  }

  std::vector<PlanPresentationEntry> rows;
  // One counter runs over local and injected rows in display order and skips Landed ones. If A has
  // landed, B waits for one open linked issue and C is missing, then A has no number, the linked
  // issue gets 1, B 2 and C 3.
  std::size_t counter = 0;
  // Remembers key and id pairs already shown, so a linked blocker shared by several rows appears
  // once, before the first of them.
  std::set<std::pair<std::string, std::string>> injected;
  for (const auto& [unused_number, plan_index, entry] : placed) {
    (void)unused_number;
    const Issue* l = find_in(index.local, entry->issue_id);
    if (l == nullptr) {
      PlanPresentationEntry row;
      row.plan_index = plan_index;
      row.queue_position = ++counter;
      row.project_key = std::string(model::plan::kLocalKey);
      row.project_label = "Local";
      row.issue_id = entry->issue_id;
      row.state = PlanExecutionState::Missing;
      rows.push_back(std::move(row));
      continue;
    }
    ExecutionOverlay overlay = overlay_of(index, model::plan::kLocalKey, issues, &index.local, *l);
    for (const std::string& ref : overlay.blocked_by) {
      const auto split = model::model_cross_refs::parse_cross_project_ref(ref);
      // Blockers that do not parse as cross-project refs get no injected row; they remain visible
      // in the row's own blocker list.
      if (!split || !injected.emplace(split->first, split->second).second) continue;
      PlanPresentationEntry row;
      row.cross_project = true;
      const auto project = index.projects.find(split->first);
      // An unknown project and an unknown id in a known project end the same way, as a Missing row
      // labelled with the bare key.
      const Issue* x = project == index.projects.end() ? nullptr : find_in(project->second.second, split->second);
      if (x != nullptr) {
        const ExecutionProject& p = *project->second.first;
        // Passing the blocker's own key and issues makes its refs resolve inside its project. Its
        // blockers are listed on its row but are not injected in turn, so injection goes one level
        // deep.
        ExecutionOverlay xo = overlay_of(index, p.key, p.issues, &project->second.second, *x);
        if (xo.state != PlanExecutionState::Landed) row.queue_position = ++counter;
        row.project_key = p.key;
        row.project_label = p.label;
        row.issue_id = x->id;
        row.title = x->title;
        row.blocked_by = std::move(xo.blocked_by);
        row.resolved = true;
        row.status = x->status;
        row.state = xo.state;
      } else {
        row.queue_position = ++counter;
        row.project_key = split->first;
        row.project_label = split->first;
        row.issue_id = split->second;
        row.state = PlanExecutionState::Missing;
      }
      rows.push_back(std::move(row));
    }
    PlanPresentationEntry row;
    row.plan_index = plan_index;
    if (overlay.state != PlanExecutionState::Landed) row.queue_position = ++counter;
    row.project_key = std::string(model::plan::kLocalKey);
    row.project_label = "Local";
    row.issue_id = l->id;
    row.title = l->title;
    row.blocked_by = std::move(overlay.blocked_by);
    if (const auto found = unlocks.find(l->id); found != unlocks.end()) {
      // Copied rather than moved, since a plan that lists the same issue twice looks this entry up
      // again.
      row.unlocks = found->second;
      std::sort(row.unlocks.begin(), row.unlocks.end());
      row.unlocks.erase(std::unique(row.unlocks.begin(), row.unlocks.end()), row.unlocks.end());
    }
    row.resolved = true;
    row.status = l->status;
    row.state = overlay.state;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<PlanPresentationEntry> current_focus_entry(const std::vector<PlanEntry>& entries,
                                                         const std::vector<Issue>& issues,
                                                         const std::vector<ExecutionProject>& projects,
                                                         const fs::path& root) {
  for (PlanPresentationEntry& row : build_plan_presentation(entries, issues, projects, root)) {
    // Moving out is sound because the loop keeps the temporary vector alive until the return. An
    // empty plan, or one whose rows have all landed, gives no focus.
    if (row.state != PlanExecutionState::Landed) return std::move(row);
  }
  return std::nullopt;
}

PlanOverview plan_overview(const std::vector<PlanEntry>& entries, const std::vector<Issue>& issues,
                           const std::vector<ExecutionProject>& projects, const fs::path& root) {
  PlanOverview overview;
  // One context serves both the counting and the presentation below, so the index is built once.
  const ExecutionContext context{issues, projects, root, entries};
  const detail::ExecutionIndex& index = context.lookup();
  for (const PlanEntry& entry : entries) {
    if (!is_local(entry.project_key)) continue;
    const Issue* issue = find_in(index.local, entry.issue_id);
    if (issue == nullptr) {
      // Missing entries are counted apart and do not add to outstanding, which is the sum of open,
      // ready and blocked. An entry listed twice is counted twice.
      ++overview.missing;
      if (!overview.focus_ref) {
        overview.focus_ref = entry.issue_id;
        overview.focus_title = "Missing issue";
      }
      continue;
    }
    switch (overlay_of(index, model::plan::kLocalKey, issues, &index.local, *issue).state) {
      case PlanExecutionState::Open:
        ++overview.open;
        ++overview.outstanding;
        break;
      case PlanExecutionState::Ready:
        ++overview.ready;
        ++overview.outstanding;
        break;
      case PlanExecutionState::Blocked:
        ++overview.blocked;
        ++overview.outstanding;
        break;
      case PlanExecutionState::Landed:
      case PlanExecutionState::Missing:
        break;
    }
  }
  std::optional<PlanPresentationEntry> focus;
  // The focus comes from the presented rows, not from plan order, so it can be an injected linked
  // issue that the counts leave out. A plan whose one local issue waits for open issue 7 of
  // project api has outstanding 1, blocked 1 and focus "api:7".
  for (PlanPresentationEntry& row : build_plan_presentation(context)) {
    if (row.state != PlanExecutionState::Landed) {
      focus = std::move(row);
      break;
    }
  }
  if (focus) {
    overview.focus_ref =
        is_local(focus->project_key) ? focus->issue_id : fmt::format("{}:{}", focus->project_key, focus->issue_id);
    overview.focus_title = focus->title;
    overview.focus_status = focus->status;
  }
  return overview;
}

}  // namespace olvet::ui::execution
