/*
 * Turns a loaded workspace into the records for a list of issues or for a single issue, and writes
 * those records as JSON. A list takes its selection and order from `sorted_issues`, which hands
 * out pointers into the given issues, and then copies the kept ones so that the result owns its
 * data. A single view starts from the issue found by id and adds what has to be computed from the
 * rest of the workspace: reverse replacement links, contract checks, umbrella state and ownership.
 * The heatmap rows are ordered here too.
 */
#include "src/model/cli/render.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/model/current_person.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli::render {

namespace {

// The sort key of one kept issue, computed once; the sort then moves only indices.
struct Keyed {
  // Zero for every issue when sorting by document, so that the document decides; otherwise the
  // document stays empty and the status decides.
  int status;
  std::string_view document;
  model_ids::IssueIdSortKey id;
  const model_types::Issue* issue;
};

using model_types::Issue;
using model_types::Status;
using OrderedJson = nlohmann::ordered_json;

// Compares ids byte for byte and returns the first hit. The pointer is good only while the vector
// is unchanged.
const Issue* find_issue(const std::vector<Issue>& issues, std::string_view id) {
  for (const Issue& issue : issues) {
    if (issue.id == id) return &issue;
  }
  return nullptr;
}

bool umbrella_ready(const std::vector<Issue>& issues, const Issue& issue) {
  if (issue.decomposed_into.empty() || issue.status == Status::Done) return false;
  for (const std::string& child : issue.decomposed_into) {
    // A child id that no issue carries counts as not done, and so does a declined child: children
    // A-1 (Done) and A-2 (Declined) give false.
    const bool done = std::any_of(issues.begin(), issues.end(),
                                  [&](const Issue& i) { return i.id == child && i.status == Status::Done; });
    if (!done) return false;
  }
  return true;
}

}  // namespace

model_types::Stats issue_stats(const std::vector<Issue>& issues) {
  model_types::Stats stats;
  for (const Issue& issue : issues) {
    switch (issue.status) {
      case Status::Active: ++stats.active; break;
      case Status::Backlog: ++stats.backlog; break;
      case Status::Done: ++stats.done; break;
      case Status::Declined: ++stats.declined; break;
    }
  }
  // Taken from the list itself, not summed from the four counters.
  stats.total = issues.size();
  return stats;
}

IssueList issue_list(const workspace::Workspace& ws, const query::IssueQuery& query, bool by_document) {
  IssueList list;
  // Counted before the query applies: with ten issues and two matches, the total is still ten.
  list.stats = issue_stats(ws.issues);
  const auto sorted = sorted_issues(ws.issues, query, by_document);
  list.issues.reserve(sorted.size());
  for (const Issue* issue : sorted) list.issues.push_back(*issue);
  return list;
}

std::optional<IssueView> issue_view(const workspace::Workspace& ws, std::string_view id) {
  const Issue* issue = find_issue(ws.issues, id);
  if (issue == nullptr) return std::nullopt;
  IssueView view;
  view.issue = *issue;
  for (const Issue& other : ws.issues) {
    // The link is stored only on the replaced issue, so the reverse direction needs a scan. If A-1
    // names A-9 as its replacement, the view of A-9 lists A-1.
    if (other.superseded_by && *other.superseded_by == issue->id) view.supersedes.push_back(other.id);
  }
  auto scope = service::contract_validation::validate_scope_contract(issue->description);
  // Read before the move on the next line; the other way round it would test a moved-from list.
  // The resolution below follows the same order.
  view.scope_complete = scope.missing.empty();
  view.scope_missing = std::move(scope.missing);
  auto resolution = service::contract_validation::validate_resolution_contract(issue->resolution);
  view.resolution_complete = resolution.missing.empty();
  view.resolution_missing = std::move(resolution.missing);
  view.umbrella_ready = umbrella_ready(ws.issues, *issue);
  view.ownership = ownership_presentation(*issue, ws.people, current_person::load_current_person(ws.root));
  return view;
}

OwnershipPresentation ownership_presentation(const Issue& issue, const std::vector<model_types::Person>& people,
                                             const std::optional<std::string>& viewer) {
  OwnershipPresentation p;
  p.ownership_epoch = issue.ownership_epoch;
  // Tested first, so a finished issue that still has an owner shows as Done and offers no actions.
  // The later branches may rely on the issue not being Done, and those after the next one on an
  // owner being present.
  if (issue.status == Status::Done) {
    p.state = OwnershipState::Done;
    p.label = issue.completed_by ? "Done by " + person_label(people, *issue.completed_by) : "Done";
    p.person_id = issue.completed_by;
  } else if (!issue.owner_id) {
    p.state = OwnershipState::Available;
    p.label = "Available";
    p.allowed_actions = {OwnershipAction::Start};
  } else if (viewer && *viewer == *issue.owner_id) {
    p.state = OwnershipState::Mine;
    p.label = "You are working on this";
    p.person_id = viewer;
    p.allowed_actions = {OwnershipAction::Stop, OwnershipAction::Handoff};
  } else {
    // Also reached when there is no viewer at all: any owned issue then belongs to someone else.
    p.state = OwnershipState::Other;
    p.label = person_label(people, *issue.owner_id) + " is working on this";
    p.person_id = issue.owner_id;
    p.allowed_actions = {OwnershipAction::Takeover};
  }
  return p;
}

std::string person_label(const std::vector<model_types::Person>& people, std::string_view user_id) {
  for (const model_types::Person& person : people) {
    if (person.user_id != user_id) continue;
    const std::string_view name = base::unicode::trim_view(person.name);
    // The first person with this id decides; a blank name falls back to the id without looking at
    // later entries.
    return name.empty() ? std::string(user_id) : std::string(name);
  }
  return std::string(user_id);
}

void to_json(OrderedJson& out, const OwnershipPresentation& presentation) {
  // An ordered object keeps insertion order, so the order of the assignments below is the order of
  // the keys in the output.
  out = OrderedJson::object();
  out["state"] = base::enum_words::word(presentation.state);
  out["label"] = presentation.label;
  if (presentation.person_id) out["person_id"] = *presentation.person_id;
  out["ownership_epoch"] = presentation.ownership_epoch;
  OrderedJson actions = OrderedJson::array();
  for (OwnershipAction action : presentation.allowed_actions) actions.push_back(base::enum_words::word(action));
  out["allowed_actions"] = std::move(actions);
}

void to_json(OrderedJson& out, const IssueList& list) {
  out = OrderedJson::object();
  // The counts and the issues pass through the base JSON type first, so this function fixes only
  // the order of the outer keys; the order inside them is whatever that type hands over.
  out["stats"] = OrderedJson(base::json::Json(list.stats));
  OrderedJson issues = OrderedJson::array();
  for (const Issue& issue : list.issues) issues.push_back(OrderedJson(base::json::Json(issue)));
  out["issues"] = std::move(issues);
}

void to_json(OrderedJson& out, const IssueView& view) {
  out = OrderedJson::object();
  out["issue"] = OrderedJson(base::json::Json(view.issue));
  // Uses the `to_json` overload for the presentation above, which keeps its own key order.
  out["ownership"] = view.ownership;
  out["supersedes"] = view.supersedes;
  out["scope_complete"] = view.scope_complete;
  out["scope_missing"] = view.scope_missing;
  out["resolution_complete"] = view.resolution_complete;
  out["resolution_missing"] = view.resolution_missing;
  out["umbrella_ready"] = view.umbrella_ready;
}

std::vector<const model_types::Issue*> sorted_issues(const std::vector<model_types::Issue>& issues,
                                                     const query::IssueQuery& query, bool by_document) {
  std::vector<Keyed> kept;
  kept.reserve(issues.size());
  for (const model_types::Issue& issue : issues) {
    if (!query.matches(issue)) continue;
    // The status sorts by its enumerator's numeric value, so reordering the enum would reorder the
    // lists. `document` and `issue` borrow from `issues`, which must stay unchanged while the
    // result is in use.
    kept.push_back(Keyed{by_document ? 0 : static_cast<int>(issue.status),
                         by_document ? std::string_view(issue.source_file) : std::string_view(),
                         model_ids::issue_id_sort_key(issue.id), &issue});
  }
  std::vector<std::uint32_t> order(kept.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    const Keyed& a = kept[x];
    const Keyed& b = kept[y];
    // Compares left to right. One of the first two members is equal for all kept issues, so in
    // effect this is status then id, or document then id.
    return std::tie(a.status, a.document, a.id) < std::tie(b.status, b.document, b.id);
  });
  std::vector<const model_types::Issue*> out;
  out.reserve(kept.size());
  for (std::uint32_t i : order) out.push_back(kept[i].issue);
  return out;
}

std::vector<HeatmapRow> heatmap_rows(const std::map<std::string, std::vector<std::string>>& heatmap) {
  std::vector<HeatmapRow> rows(heatmap.begin(), heatmap.end());
  // The map delivers its paths in order and a stable sort keeps that for ties: counts a=1, b=3,
  // c=1 come out as b, a, c.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const HeatmapRow& a, const HeatmapRow& b) { return a.second.size() > b.second.size(); });
  return rows;
}

}  // namespace olvet::model::cli::render
