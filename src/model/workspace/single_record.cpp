/*
 * Applies a change to one issue, or to a few decisions, by editing a whole loaded project in
 * memory and saving it. The saves that take an OpenedStore first go through whole_of, which drops
 * the store's index and loads the project afresh, so records other than the caller's come from
 * disk. The lists are then edited, the workspace is saved, and the lists are moved out of it as
 * the result. A failed load or save returns its error at once. Creation instead works on a
 * workspace the caller already holds, and the last two functions save nothing.
 */
#include "src/model/workspace/single_record.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "src/model/model_time.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::workspace {

namespace fs = std::filesystem;
using model_types::Decision;
using model_types::Issue;
using single_record::CheckedPersistOutcome;
using single_record::IssuesWithPlans;

namespace single_record {

namespace {

// The comparison is a plain function pointer, which lambdas without captures convert to, so the
// table below can be constexpr.
struct ComparedField {
  std::string_view name;
  bool (*differs)(const Issue&, const Issue&);
};

// The fields a conflict names, in the order it names them.
constexpr std::array<ComparedField, 13> kComparedFields = {{
    {"title", [](const Issue& a, const Issue& b) { return a.title != b.title; }},
    {"status", [](const Issue& a, const Issue& b) { return a.status != b.status; }},
    {"description", [](const Issue& a, const Issue& b) { return a.description != b.description; }},
    {"resolution", [](const Issue& a, const Issue& b) { return a.resolution != b.resolution; }},
    {"labels", [](const Issue& a, const Issue& b) { return a.labels != b.labels; }},
    {"files", [](const Issue& a, const Issue& b) { return a.files != b.files; }},
    {"links", [](const Issue& a, const Issue& b) { return a.links != b.links; }},
    {"depends_on", [](const Issue& a, const Issue& b) { return a.depends_on != b.depends_on; }},
    {"decision_refs", [](const Issue& a, const Issue& b) { return a.decision_refs != b.decision_refs; }},
    {"comments", [](const Issue& a, const Issue& b) { return a.comments != b.comments; }},
    {"milestone", [](const Issue& a, const Issue& b) { return a.milestone != b.milestone; }},
    {"owner_id", [](const Issue& a, const Issue& b) { return a.owner_id != b.owner_id; }},
    {"source_file", [](const Issue& a, const Issue& b) { return a.source_file != b.source_file; }},
}};

}  // namespace

// Walks the table, so the order of the names does not depend on the issues: a pair differing in
// labels and title gives "title", "labels".
std::vector<std::string> changed_issue_fields(const Issue& expected, const Issue& stored) {
  std::vector<std::string> names;
  for (const auto& field : kComparedFields) {
    if (field.differs(expected, stored)) names.emplace_back(field.name);
  }
  return names;
}

}  // namespace single_record

namespace {

// Linear scan that stops at the first match and gives list.end() when there is none. The member
// pointer lets issues and decisions share it. Adding to the list may invalidate the iterator.
template <class T, class Id>
typename std::vector<T>::iterator find_by(std::vector<T>& list, std::string_view id, Id T::*member) {
  return std::find_if(list.begin(), list.end(), [&](const T& item) { return item.*member == id; });
}

// Replaces the issue of the same id in place, or puts the issue first.
void put_issue(Workspace& ws, Issue issue) {
  const auto found = find_by(ws.issues, issue.id, &Issue::id);
  if (found != ws.issues.end()) {
    *found = std::move(issue);
  } else {
    ws.issues.insert(ws.issues.begin(), std::move(issue));
  }
}

// The whole project from the opened store, in step already.
base::Result<Workspace> whole_of(opened_store::OpenedStore& store) {
  // Its index no longer stands for the store once this save changed a record.
  store.forget_index();
  return Workspace::load_synced(store.root);
}

// The list is moved out only once the save has succeeded, so the workspace's issues must not be
// read after this call.
base::Result<std::vector<Issue>> save_issues(Workspace& ws) {
  if (auto saved = ws.save(); !saved.ok()) return saved.error();
  return std::move(ws.issues);
}

base::Result<IssuesWithPlans> save_issues_with_plans(Workspace& ws, plan::AllPlans plans) {
  if (auto saved = ws.save_with_plans(plans); !saved.ok()) return saved.error();
  return IssuesWithPlans{std::move(ws.issues), std::move(plans)};
}

}  // namespace

// Makes no comparison with the stored issue: whatever the store holds under this id is
// overwritten, and an unknown id is added rather than refused.
base::Result<std::vector<Issue>> Workspace::persist_single_issue(opened_store::OpenedStore& store, Issue issue) {
  auto ws = whole_of(store);
  if (!ws.ok()) return ws.error();
  put_issue(*ws, std::move(issue));
  return save_issues(*ws);
}

// The check applies only when `expected` is given and the store still holds the id. Without
// `expected`, or when the stored issue is gone, the issue is written as in the unchecked save.
base::Result<CheckedPersistOutcome> Workspace::persist_single_issue_checked(opened_store::OpenedStore& store, Issue issue,
                                                                            std::optional<Issue> expected) {
  auto ws = whole_of(store);
  if (!ws.ok()) return ws.error();
  if (expected) {
    const auto stored = find_by(ws->issues, issue.id, &Issue::id);
    // Compares whole issues, not just the fields in kComparedFields, so a conflict can arise with
    // no field name to report.
    if (stored != ws->issues.end() && *stored != *expected) {
      CheckedPersistOutcome conflict;
      conflict.outcome.emplace<CheckedPersistOutcome::Conflict>(
          CheckedPersistOutcome::Conflict{*stored, issue.id, single_record::changed_issue_fields(*expected, *stored),
                                          stored->owner_id});
      // Returned before put_issue and the save, so the caller's issue never reaches the store.
      return conflict;
    }
  }
  put_issue(*ws, std::move(issue));
  auto issues = save_issues(*ws);
  if (!issues.ok()) return issues.error();
  CheckedPersistOutcome saved;
  // A default-constructed variant holds its first alternative, Saved, so this get cannot throw.
  // Reordering the alternatives would break it.
  std::get<CheckedPersistOutcome::Saved>(saved.outcome).issues = std::move(*issues);
  return saved;
}

// Unlike put_issue, an id the store lacks is an error here, raised before anything is written.
base::Result<IssuesWithPlans> Workspace::persist_single_issue_with_plans(opened_store::OpenedStore& store, Issue issue,
                                                                         const plan::AllPlans& plans) {
  auto ws = whole_of(store);
  if (!ws.ok()) return ws.error();
  const auto found = find_by(ws->issues, issue.id, &Issue::id);
  if (found == ws->issues.end()) return base::error(fmt::format("Issue {} not found", issue.id));
  *found = std::move(issue);
  if (auto saved = ws->save_with_plans(plans); !saved.ok()) return saved.error();
  // The plans are read back from the store after the save, where save_issues_with_plans returns
  // the very object it was given.
  return IssuesWithPlans{std::move(ws->issues), plan::AllPlans::load(ws->root)};
}

// Uses the caller's workspace as it stands, without a fresh load, so the duplicate check sees only
// what that workspace holds.
base::Result<IssuesWithPlans> Workspace::persist_created_issue(Workspace ws, Issue issue) {
  if (ws.holds_issue(issue.id)) {
    return base::error(fmt::format("Issue {} already exists", issue.id));
  }
  // Copied first because the issue is moved into the list on the next line, and the plan still
  // needs its id.
  const std::string id = issue.id;
  ws.issues.push_back(std::move(issue));
  plan::AllPlans plans = plan::AllPlans::load(ws.root);
  plans.active_plan_mut().add(plan::kLocalKey, id);
  return save_issues_with_plans(ws, std::move(plans));
}

base::Result<IssuesWithPlans> Workspace::persist_deleted_issue(opened_store::OpenedStore& store, std::string_view id) {
  auto ws = whole_of(store);
  if (!ws.ok()) return ws.error();
  // erase_if returns how many issues it removed; zero means the id is unknown, and the plans are
  // then left alone.
  if (std::erase_if(ws->issues, [&](const Issue& issue) { return issue.id == id; }) == 0) {
    return base::error(fmt::format("Issue {} not found", id));
  }
  plan::AllPlans plans = plan::AllPlans::load(ws->root);
  // Creation adds to the active plan only, but the issue may since have been put in others, so its
  // id is taken out of the default plan and each named one.
  plans.default_plan.remove(plan::kLocalKey, id);
  for (auto& named : plans.named_plans) named.plan.remove(plan::kLocalKey, id);
  return save_issues_with_plans(*ws, std::move(plans));
}

// Updates known decisions in place and appends new ones, with one save for the whole batch. If an
// id occurs twice in the input, the later entry replaces the earlier. The result is the project's
// full decision list, not just the given ones.
base::Result<std::vector<Decision>> Workspace::persist_decisions(opened_store::OpenedStore& store, std::vector<Decision> decisions) {
  auto ws = whole_of(store);
  if (!ws.ok()) return ws.error();
  for (auto& decision : decisions) {
    const auto found = find_by(ws->decisions, decision.id, &Decision::id);
    if (found != ws->decisions.end()) {
      *found = std::move(decision);
    } else {
      ws->decisions.push_back(std::move(decision));
    }
  }
  if (auto saved = ws->save(); !saved.ok()) return saved.error();
  return std::move(ws->decisions);
}

base::Result<std::optional<Issue>> Workspace::reload_single_issue(const fs::path& dir, std::string_view id,
                                                                  const project_store::types::ProjectStore* meta) {
  auto issue = workspace_store::single_issue_from_store(dir, id, meta);
  // An error and an empty optional both pass through unchanged; only an issue that was found gets
  // its timestamps synced.
  if (!issue.ok() || !issue->has_value()) return issue;
  model_time::sync_issue_timestamps(**issue, model_time::current_recorded_at());
  return issue;
}

Workspace Workspace::from_current_state(fs::path dir, std::vector<Issue> issues, std::vector<Decision> decisions,
                                        std::vector<model_types::Milestone> milestones,
                                        std::optional<project_store::milestone_types::VersionConfig> version_config,
                                        std::vector<model_types::Epic> epics, std::vector<std::string> roadmap,
                                        std::vector<model_types::Person> people) {
  Workspace ws = from_data(std::move(dir), workspace_store::WorkspaceData{std::move(issues), std::move(decisions),
                                                                          std::move(milestones),
                                                                          std::move(version_config),
                                                                          {},
                                                                          std::move(epics),
                                                                          std::move(roadmap),
                                                                          std::move(people),
                                                                          {}});
  // Baseline and version history have no parameter, so they are taken from the store. A failed
  // load is not reported: the workspace then keeps what from_data gave it.
  if (auto loaded = load(ws.root); loaded.ok()) {
    ws.baseline = std::move(loaded->baseline);
    ws.version_history = std::move(loaded->version_history);
  }
  return ws;
}

}  // namespace olvet::model::workspace
