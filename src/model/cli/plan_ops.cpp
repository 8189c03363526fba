#include "src/model/cli/plan_ops.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "src/model/cli/console.hpp"
#include "src/model/git_remote/remote.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/model_cross_refs.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli::plan_ops {

namespace fs = std::filesystem;
using base::json::Json;
using model::plan::kLocalKey;

namespace {

bool has_label(const std::vector<std::string>& labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

bool is_open_or_ready(PlanExecutionState s) { return s == PlanExecutionState::Open || s == PlanExecutionState::Ready; }

bool is_live(Status s) { return s == Status::Active || s == Status::Backlog; }

// The own-project issue a dependency ref names when it is open; null otherwise.
const Issue* open_local_target(const IssueMap& issues, const std::string& ref) {
  std::string_view id = ref;
  std::optional<std::pair<std::string, std::string>> parts = model_cross_refs::parse_cross_project_ref(ref);
  if (parts) {
    if (parts->first != kLocalKey) return nullptr;
    id = std::string_view(ref).substr(ref.size() - parts->second.size());
  }
  const auto found = issues.find(id);
  if (found == issues.end() || !is_live(found->second->status)) return nullptr;
  return found->second;
}

}  // namespace

IssueMap issue_map_of(const std::vector<Issue>& issues) {
  IssueMap map;
  map.reserve(issues.size());
  for (const auto& issue : issues) map.insert_or_assign(issue.id, &issue);
  return map;
}

// ----- resolver -------------------------------------------------------------------------

void IssueResolver::insert(std::string_view project_key, Issue issue) {
  auto& project = snapshots[std::string(project_key)];
  std::string id = issue.id;
  project.insert_or_assign(std::move(id), std::move(issue));
}

std::optional<Status> IssueResolver::status(std::string_view project_key, std::string_view issue_id) const {
  const auto project = snapshots.find(std::string(project_key));
  if (project == snapshots.end()) return std::nullopt;
  const auto issue = project->second.find(std::string(issue_id));
  if (issue == project->second.end()) return std::nullopt;
  return issue->second.status;
}

std::optional<ResolvedPlanItem> IssueResolver::resolve(std::string_view project_key, std::string_view issue_id) const {
  const auto project = snapshots.find(std::string(project_key));
  if (project == snapshots.end()) return std::nullopt;
  const auto found = project->second.find(std::string(issue_id));
  if (found == project->second.end()) return std::nullopt;
  const Issue& issue = found->second;
  ResolvedPlanItem item;
  item.blocked_by = model::plan::unresolved_plan_dependencies(
      project_key, issue, [this](std::string_view k, std::string_view id) { return status(k, id); });
  if (issue.status == Status::Done || issue.status == Status::Declined) {
    item.execution_state = PlanExecutionState::Landed;
  } else if (!item.blocked_by.empty()) {
    item.execution_state = PlanExecutionState::Blocked;
  } else if (!base::unicode::is_blank(issue.resolution)) {
    item.execution_state = PlanExecutionState::Ready;
  } else {
    item.execution_state = PlanExecutionState::Open;
  }
  item.done = issue.status == Status::Done && !issue.superseded_by;
  item.title = issue.title;
  item.labels = issue.labels;
  item.status = issue.status;
  return item;
}

IssueMap IssueResolver::local_issue_map() const {
  IssueMap map;
  const auto local = snapshots.find(std::string(kLocalKey));
  if (local == snapshots.end()) return map;
  map.reserve(local->second.size());
  for (const auto& [id, issue] : local->second) map.emplace(id, &issue);
  return map;
}

base::Result<std::vector<Issue>> cached_remote_issues(const fs::path& root, std::string_view repo) {
  auto loaded = git_remote::remote::load_cached_remote_issues(root, repo);
  if (!loaded.ok()) return loaded.error();
  return std::move(loaded->issues);
}

IssueResolver build_resolver(const fs::path& root) {
  IssueResolver resolver;
  if (auto own = workspace::Workspace::load(root); own.ok()) {
    for (auto& issue : own->issues) resolver.insert(kLocalKey, std::move(issue));
  }
  const auto registry = linked_projects::LinkedProjectRegistry::load(root);
  const auto states = registry.resolve(linked_projects::LocalResolutionMap::load(root));
  for (const auto& state : states) {
    std::vector<Issue> issues;
    if (const auto* local = std::get_if<linked_projects::LinkedProjectState::Resolved>(&state.state)) {
      auto loaded = workspace::Workspace::load(model_paths::discover_root(local->path));
      if (!loaded.ok()) continue;
      issues = std::move(loaded->issues);
    } else if (const auto* remote = std::get_if<linked_projects::LinkedProjectState::RemoteAvailable>(&state.state)) {
      auto cached = cached_remote_issues(root, remote->repo);
      if (!cached.ok()) continue;
      issues = std::move(*cached);
    } else {
      continue;
    }
    for (auto& issue : issues) resolver.insert(state.key, std::move(issue));
  }
  return resolver;
}

namespace {

// The checks that need no project: the key's and the id's form, then local ownership.
base::Status check_plan_ref_form(std::string_view key, std::string_view id) {
  const std::string_view trimmed = base::unicode::trim_view(key);
  const bool key_ok = !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (!key_ok) return base::error(fmt::format("Invalid plan ref '{}/{}': project key is malformed", key, id));
  if (!model_ids::is_valid_issue_id(id)) {
    return base::error(fmt::format("Invalid plan ref '{}/{}': issue id is malformed", key, id));
  }
  if (!base::unicode::ascii_iequals(key, kLocalKey)) {
    return base::error(fmt::format(
        "Cannot add {}/{} to plan: plan ownership is local; express linked blockers with canonical cross-project "
        "depends_on refs instead",
        key, id));
  }
  return base::ok();
}

base::Status check_against(const IssueResolver& resolver, std::string_view key, std::string_view id,
                           bool allow_done) {
  const auto item = resolver.resolve(kLocalKey, id);
  if (!item) return base::error(fmt::format("Cannot add {}/{} to plan: local issue not found", key, id));
  if (!allow_done && item->status == Status::Done) {
    return base::error(fmt::format("Cannot add {}/{} to plan: done issues do not belong in the live sequence", key, id));
  }
  if (!allow_done && item->status == Status::Declined) {
    return base::error(
        fmt::format("Cannot add {}/{} to plan: retired issues do not belong in the live sequence", key, id));
  }
  return base::ok();
}

}  // namespace

base::Status validate_plan_entry(const fs::path& root, std::string_view project_key, std::string_view issue_id,
                                 bool allow_done) {
  if (auto form = check_plan_ref_form(project_key, issue_id); !form.ok()) return form;
  return check_against(build_resolver(root), project_key, issue_id, allow_done);
}

base::Status validate_plan_entry(const IssueResolver& resolver, std::string_view project_key,
                                 std::string_view issue_id, bool allow_done) {
  if (auto form = check_plan_ref_form(project_key, issue_id); !form.ok()) return form;
  return check_against(resolver, project_key, issue_id, allow_done);
}

// ----- derived order ------------------------------------------------------------------

void collect_unsatisfied_local_issue_ids(std::string_view issue_id, const IssueMap& issues,
                                         std::vector<std::string>& ids, std::unordered_set<std::string>& seen) {
  if (!seen.emplace(issue_id).second) return;
  ids.emplace_back(issue_id);
  struct Frame {
    const Issue* issue;
    std::size_t next;
  };
  std::vector<Frame> stack;
  const auto start = issues.find(issue_id);
  if (start != issues.end()) stack.push_back({start->second, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.issue->depends_on.size()) {
      stack.pop_back();
      continue;
    }
    const Issue* target = open_local_target(issues, top.issue->depends_on[top.next++]);
    if (target == nullptr || !seen.emplace(target->id).second) continue;
    ids.push_back(target->id);
    stack.push_back({target, 0});
  }
}

void emit_with_blockers(std::string_view issue_id, const IssueMap& issues, std::vector<PlanEntry>& out,
                        std::unordered_set<std::string_view>& emitted, std::unordered_set<std::string_view>& visiting) {
  struct Frame {
    std::string_view id;
    const Issue* issue;  // null when the issue is not in the map
    std::size_t next;
  };
  std::vector<Frame> stack;
  const auto enter = [&](std::string_view id) {
    if (emitted.count(id) > 0 || !visiting.insert(id).second) return;
    const auto found = issues.find(id);
    stack.push_back({id, found == issues.end() ? nullptr : found->second, 0});
  };
  enter(issue_id);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.issue != nullptr && top.next < top.issue->depends_on.size()) {
      const Issue* target = open_local_target(issues, top.issue->depends_on[top.next++]);
      if (target != nullptr) enter(target->id);
      continue;
    }
    const std::string_view id = top.id;
    stack.pop_back();
    visiting.erase(id);
    if (emitted.insert(id).second) out.push_back({std::string(kLocalKey), std::string(id)});
  }
}

std::optional<std::vector<PlanEntry>> derived_recorded_plan_order(
    const IssueMap& issues, const std::vector<std::pair<PlanEntry, std::size_t>>& local_entries) {
  const bool any_recorded = std::any_of(local_entries.begin(), local_entries.end(), [&](const auto& e) {
    const auto found = issues.find(e.first.issue_id);
    return found != issues.end() && found->second->recorded_at && !base::unicode::is_blank(*found->second->recorded_at);
  });
  if (!any_recorded) return std::nullopt;
  std::unordered_map<std::string_view, std::size_t> positions;
  for (const auto& [entry, position] : local_entries) positions.insert_or_assign(entry.issue_id, position);
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen(2 * local_entries.size());
  ids.reserve(2 * local_entries.size());
  for (const auto& [entry, position] : local_entries) {
    collect_unsatisfied_local_issue_ids(entry.issue_id, issues, ids, seen);
  }
  // The sort keys are looked up once per issue, not on every comparison.
  struct Keyed {
    const Issue* issue;
    const std::string* recorded_at;  // null when not recorded
    std::size_t position;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(ids.size());
  for (const auto& id : ids) {
    const auto found = issues.find(id);
    if (found == issues.end()) continue;
    const Issue& issue = *found->second;
    const bool recorded = issue.recorded_at && !base::unicode::is_blank(*issue.recorded_at);
    const auto at = positions.find(issue.id);
    keyed.push_back({&issue, recorded ? &*issue.recorded_at : nullptr, at == positions.end() ? SIZE_MAX : at->second});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    const bool ra = a.recorded_at != nullptr, rb = b.recorded_at != nullptr;
    if (ra != rb) return ra;
    if (ra && *a.recorded_at != *b.recorded_at) return *a.recorded_at < *b.recorded_at;
    if (a.position != b.position) return a.position < b.position;
    return a.issue->id < b.issue->id;
  });
  std::vector<const Issue*> sorted;
  sorted.reserve(keyed.size());
  for (const auto& k : keyed) sorted.push_back(k.issue);
  return model::plan::dependency_safe_plan_entries(kLocalKey, sorted);
}

std::vector<PlanEntry> derived_plan_order_with_issues(const IssueMap& issues, const std::vector<PlanEntry>& entries) {
  std::vector<std::pair<PlanEntry, std::size_t>> local;
  local.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].project_key == kLocalKey) local.emplace_back(entries[i], i);
  }
  std::vector<PlanEntry> out;
  if (auto recorded = derived_recorded_plan_order(issues, local)) {
    out = std::move(*recorded);
  } else {
    // Sized for the plan and about as many blockers, so the sets rarely rehash.
    std::unordered_set<std::string_view> emitted(2 * local.size());
    std::unordered_set<std::string_view> visiting(64);
    out.reserve(2 * local.size());
    for (const auto& [entry, position] : local) emit_with_blockers(entry.issue_id, issues, out, emitted, visiting);
  }
  // Entries the map lacks are rare; the set of what is out is built only for them.
  const bool any_missing = std::any_of(local.begin(), local.end(),
                                       [&](const auto& e) { return issues.count(e.first.issue_id) == 0; });
  if (any_missing) {
    std::unordered_set<std::string> present;
    for (const auto& e : out) present.insert(e.issue_id);  // every entry here is local
    for (const auto& [entry, position] : local) {
      if (issues.count(entry.issue_id) == 0 && present.insert(entry.issue_id).second) out.push_back(entry);
    }
  }
  for (const auto& entry : entries) {
    if (entry.project_key != kLocalKey) out.push_back(entry);
  }
  return out;
}

std::vector<PlanEntry> derived_plan_order(const fs::path& root, const std::vector<PlanEntry>& entries) {
  auto ws = workspace::Workspace::load(root);
  if (!ws.ok()) return entries;
  return derived_plan_order_with_issues(issue_map_of(ws->issues), entries);
}

std::uint8_t tier_rank(const std::vector<std::string>& labels) {
  if (has_label(labels, "urgent")) return 0;
  if (has_label(labels, "important")) return 1;
  if (has_label(labels, "mid")) return 2;
  if (has_label(labels, "later")) return 4;
  return 3;
}

std::optional<ReadyFront> ready_front(const std::vector<PlanEntry>& entries, const IssueResolver& resolver,
                                      const IssueMap& issues) {
  std::optional<ReadyFront> chosen;
  for (const auto& entry : derived_plan_order_with_issues(issues, entries)) {
    auto item = resolver.resolve(entry.project_key, entry.issue_id);
    if (!item || has_label(item->labels, "shelved") || !is_open_or_ready(item->execution_state)) continue;
    const std::uint8_t rank = tier_rank(item->labels);
    if (!chosen || rank < chosen->rank) chosen = ReadyFront{rank, entry, std::move(*item)};
    if (chosen->rank == 0) break;  // nothing later can rank higher
  }
  return chosen;
}

// ----- next item ----------------------------------------------------------------------

PlanNextItem PlanNextItem::make(const PlanEntry& entry, const ResolvedPlanItem& item, bool from_fallback,
                                std::string source_plan, bool cross_plan) {
  PlanNextItem next;
  next.project_key = entry.project_key;
  next.issue_id = entry.issue_id;
  next.title = item.title;
  next.status = item.status;
  next.execution_state = item.execution_state;
  for (const char* tier : {"urgent", "important", "mid", "later"}) {
    if (has_label(item.labels, tier)) {
      next.tier = tier;
      break;
    }
  }
  next.from_fallback = from_fallback;
  next.source_plan = std::move(source_plan);
  next.cross_plan = cross_plan;
  return next;
}

std::optional<PlanNextItem> select_next_plan_item_with_resolver(const std::vector<PlanEntry>& entries,
                                                                std::string_view active_label,
                                                                const std::optional<FallbackPlan>& fallback,
                                                                const IssueResolver& resolver, const IssueMap& issues) {
  if (auto front = ready_front(entries, resolver, issues)) {
    return PlanNextItem::make(front->entry, front->item, false, std::string(active_label), false);
  }
  if (fallback) {
    if (auto front = ready_front(fallback->entries, resolver, issues)) {
      return PlanNextItem::make(front->entry, front->item, true, fallback->name, false);
    }
  }
  return std::nullopt;
}

std::optional<Blocker> find_ready_urgent_blocker(const IssueResolver& resolver, const ResolvedPlanItem& blocked,
                                                 std::unordered_set<std::string>& visited) {
  struct Frame {
    std::vector<std::string> refs;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({blocked.blocked_by, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.refs.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& ref = top.refs[top.next++];
    PlanEntry entry{std::string(kLocalKey), ref};
    if (auto parts = model_cross_refs::parse_cross_project_ref(ref)) entry = {parts->first, parts->second};
    if (!visited.insert(entry.issue_id).second) continue;
    auto item = resolver.resolve(entry.project_key, entry.issue_id);
    if (!item) continue;
    if (!has_label(item->labels, "shelved") && is_open_or_ready(item->execution_state)) {
      return Blocker{std::move(entry), std::move(*item)};
    }
    std::vector<std::string> deeper = item->blocked_by;
    stack.push_back({std::move(deeper), 0});
  }
  return std::nullopt;
}

std::optional<PlanNextItem> plan_next(const fs::path& root) {
  const auto plans = model::plan::AllPlans::load(root);
  const std::string active_label = plans.active_label();
  const IssueResolver resolver = build_resolver(root);
  const IssueMap issues = resolver.local_issue_map();

  std::vector<std::pair<std::string, const std::vector<PlanEntry>*>> candidates;
  candidates.emplace_back(active_label, &plans.active_plan().entries);
  for (const auto& named : plans.named_plans) {
    if (named.archived || (plans.active_plan_id && named.id == *plans.active_plan_id)) continue;
    candidates.emplace_back(named.name, &named.plan.entries);
  }
  if (plans.active_plan_id) candidates.emplace_back("Backlog", &plans.default_plan.entries);

  // Each walk visits every candidate plan in derived order, each issue once.
  const auto walk = [&](const auto& visit) -> std::optional<PlanNextItem> {
    std::unordered_set<std::string> seen;
    for (const auto& [name, entries] : candidates) {
      for (const auto& entry : derived_plan_order_with_issues(issues, *entries)) {
        if (!seen.insert(entry.issue_id).second) continue;
        auto item = resolver.resolve(entry.project_key, entry.issue_id);
        if (!item) continue;
        if (auto found = visit(name, entry, *item)) return found;
      }
    }
    return std::nullopt;
  };

  auto interrupt = walk([&](const std::string& name, const PlanEntry& entry,
                            const ResolvedPlanItem& item) -> std::optional<PlanNextItem> {
    if (has_label(item.labels, "shelved") || !is_open_or_ready(item.execution_state) || tier_rank(item.labels) != 0) {
      return std::nullopt;
    }
    return PlanNextItem::make(entry, item, false, name, name != active_label);
  });
  if (interrupt) return interrupt;

  auto pressure = walk([&](const std::string&, const PlanEntry& entry,
                           const ResolvedPlanItem& item) -> std::optional<PlanNextItem> {
    if (!has_label(item.labels, "urgent") || has_label(item.labels, "shelved") ||
        item.execution_state != PlanExecutionState::Blocked) {
      return std::nullopt;
    }
    std::unordered_set<std::string> visited{entry.issue_id};
    auto blocker = find_ready_urgent_blocker(resolver, item, visited);
    if (!blocker) return std::nullopt;
    std::string source = active_label;
    bool cross = false;
    for (const auto& [name, entries] : candidates) {
      const bool listed = std::any_of(entries->begin(), entries->end(),
                                      [&](const PlanEntry& e) { return e.issue_id == blocker->entry.issue_id; });
      if (listed) {
        source = name;
        cross = name != active_label;
        break;
      }
    }
    auto next = PlanNextItem::make(blocker->entry, blocker->item, false, std::move(source), cross);
    next.urgent_via = entry.issue_id;
    return next;
  });
  if (pressure) return pressure;

  std::optional<FallbackPlan> fallback;
  if (plans.active_plan_id) {
    for (const auto& named : plans.named_plans) {
      if (named.id == *plans.active_plan_id && !named.archived) {
        fallback = FallbackPlan{plans.default_plan.entries, "Backlog"};
        break;
      }
    }
  }
  return select_next_plan_item_with_resolver(plans.active_plan().entries, active_label, fallback, resolver, issues);
}

// ----- views --------------------------------------------------------------------------

PlanView build_plan_view(const fs::path& root, std::string_view name, const std::vector<PlanEntry>& entries) {
  const IssueResolver resolver = build_resolver(root);
  PlanView view;
  view.active_plan = std::string(name);
  for (const auto& entry : derived_plan_order(root, entries)) {
    PlanItemView item{entry.project_key, entry.issue_id, {}, Status::Active, PlanExecutionState::Missing, {}};
    if (auto resolved = resolver.resolve(entry.project_key, entry.issue_id)) {
      item.title = resolved->title;
      item.status = resolved->status;
      item.execution_state = resolved->execution_state;
      item.blocked_by = resolved->blocked_by;
    }
    view.items.push_back(std::move(item));
  }
  view.next = select_next_plan_item_with_resolver(entries, name, std::nullopt, resolver, resolver.local_issue_map());
  return view;
}

std::string plan_entries_text(const fs::path& root, const std::vector<PlanEntry>& entries) {
  if (entries.empty()) return "Plan is empty. Add entries with: olvet plan add local/ISS-42\n";
  const IssueResolver resolver = build_resolver(root);
  std::string out;
  std::size_t number = 0;
  for (const auto& entry : derived_plan_order(root, entries)) {
    ++number;
    const auto item = resolver.resolve(entry.project_key, entry.issue_id);
    if (!item) {
      out += fmt::format("{}. [?][{}] {}/{} — (not found)\n", number,
                         base::enum_words::label(PlanExecutionState::Missing), entry.project_key, entry.issue_id);
      continue;
    }
    const std::string blockers =
        item->blocked_by.empty() ? std::string() : fmt::format(" blocked by {}", fmt::join(item->blocked_by, ", "));
    out += fmt::format("{}. [{}][{}] {}/{} — {}{}\n", number, base::enum_words::label(item->status),
                       base::enum_words::label(item->execution_state), entry.project_key, entry.issue_id, item->title,
                       blockers);
  }
  return out;
}

void show_plan_entries(const fs::path& root, const std::vector<PlanEntry>& entries) {
  console::print_out(plan_entries_text(root, entries));
}

namespace {

// The members a next item and a view item share.
template <class Item>
Json item_object(const Item& item) {
  Json out = Json::object();
  out["project_key"] = item.project_key;
  out["issue_id"] = item.issue_id;
  out["title"] = item.title;
  out["status"] = std::string(base::enum_words::word(item.status));
  out["execution_state"] = std::string(base::enum_words::word(item.execution_state));
  return out;
}

}  // namespace

void to_json(Json& out, const PlanNextItem& item) {
  out = item_object(item);
  out["from_fallback"] = item.from_fallback;
  out["tier"] = item.tier ? Json(*item.tier) : Json(nullptr);
  out["source_plan"] = item.source_plan;
  out["cross_plan"] = item.cross_plan;
  if (item.urgent_via) out["urgent_via"] = *item.urgent_via;
}

void to_json(Json& out, const PlanItemView& item) {
  out = item_object(item);
  out["blocked_by"] = item.blocked_by;
}

void to_json(Json& out, const PlanView& view) {
  out = Json::object();
  out["active_plan"] = view.active_plan;
  Json items = Json::array();
  for (const auto& item : view.items) items.push_back(Json(item));
  out["items"] = std::move(items);
  out["next"] = view.next ? Json(*view.next) : Json(nullptr);
}

void to_json(Json& out, const PlanSummary& summary) {
  out = Json::object();
  out["name"] = summary.name;
  out["active"] = summary.active;
  out["archived"] = summary.archived;
  out["default"] = summary.is_default;
  out["entries"] = summary.entries;
  out["open"] = summary.open;
  out["done"] = summary.done;
}

}  // namespace olvet::model::cli::plan_ops
