/*
 * Two ways of tying children to a parent share the checks and lookups at the top: decompose makes
 * new issues through create_issue, link_decomposition takes issues already in the list. Either way
 * the tie is stored twice, as decomposed_from on the child and as an entry of decomposed_into on
 * the parent, and one call writes both sides. Linking checks every child before its first write,
 * while creating writes as it goes and keeps a copy of the issue list to undo a failure.
 */
#include "src/model/service/decomposition.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "src/model/model_ids.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::service {

using model_types::Issue;

void to_json(nlohmann::ordered_json& out, const DecomposeOutcome& outcome) {
  out = nlohmann::ordered_json::object();
  out["parent_id"] = outcome.parent_id;
  out["inherited_plan_id"] =
      outcome.inherited_plan_id ? nlohmann::ordered_json(*outcome.inherited_plan_id) : nlohmann::ordered_json(nullptr);
  out["children"] = outcome.children;
}

void to_json(nlohmann::ordered_json& out, const LinkDecompositionOutcome& outcome) {
  out = nlohmann::ordered_json::object();
  out["parent_id"] = outcome.parent_id;
  out["linked"] = outcome.linked;
}

namespace {

// A template so that a const list gives a pointer to const and a mutable list a writable one. The
// pointer leads into the vector's own storage, so it must not be kept across an append; null means
// no issue has the id.
template <class Issues>
auto find_issue(Issues& issues, std::string_view id) {
  const auto found = std::find_if(issues.begin(), issues.end(), [&](const Issue& issue) { return issue.id == id; });
  return found == issues.end() ? nullptr : &*found;
}

base::Status check_parent(const std::vector<Issue>& issues, std::string_view parent_id) {
  if (!model_ids::is_valid_issue_id(parent_id)) {
    return base::error(fmt::format("Malformed parent issue id '{}'", parent_id));
  }
  if (find_issue(issues, parent_id) == nullptr) return base::error(fmt::format("Parent issue '{}' not found", parent_id));
  return base::ok();
}

// Keeps the existing order and lets a link be repeated without listing the child twice.
void append_unlisted(std::vector<std::string>& list, const std::string& id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

// Walks up from the parent; bounded by the number of issues so a cycle above it ends too.
bool would_close_cycle(const std::vector<Issue>& issues, std::string_view parent_id, std::string_view child_id) {
  std::string current(parent_id);
  for (std::size_t step = 0; step <= issues.size(); ++step) {
    // With A under B and B under C, linking C under A starts at A, steps to B, then meets C and
    // returns true.
    if (current == child_id) return true;
    const Issue* issue = find_issue(issues, current);
    if (issue == nullptr || !issue->decomposed_from) return false;
    current = *issue->decomposed_from;
  }
  // Reached only when every round found an issue with a parent, so the ancestors already loop
  // among themselves without including the child.
  return false;
}

base::Status check_link(const std::vector<Issue>& issues, std::string_view parent_id, const std::string& child_id) {
  if (!model_ids::is_valid_issue_id(child_id)) {
    return base::error(fmt::format("Malformed child issue id '{}'", child_id));
  }
  if (child_id == parent_id) return base::error(fmt::format("Cannot link '{}' as its own child (self-link)", child_id));
  const Issue* child = find_issue(issues, child_id);
  if (child == nullptr) return base::error(fmt::format("Child issue '{}' not found", child_id));
  // A child already under this same parent passes, so repeating a link succeeds.
  if (child->decomposed_from && *child->decomposed_from != parent_id) {
    return base::error(fmt::format(
        "Child '{}' already has decomposed_from '{}'; clear or re-parent explicitly before linking under '{}'",
        child_id, *child->decomposed_from, parent_id));
  }
  if (would_close_cycle(issues, parent_id, child_id)) {
    return base::error(fmt::format("Linking '{0}' under '{1}' would create a cycle ({1} is already under {0} via "
                                   "decomposed_from)",
                                   child_id, parent_id));
  }
  return base::ok();
}

}  // namespace

base::Result<DecomposeOutcome> decompose(workspace::Workspace& ws, const std::vector<plan::NamedPlan>& plans,
                                         std::string_view parent_id, std::vector<ChildSpec> children) {
  if (auto parent = check_parent(ws.issues, parent_id); !parent.ok()) return parent.error();
  if (children.empty()) return base::error("decompose requires at least one child issue");

  DecomposeOutcome outcome;
  outcome.parent_id = std::string(parent_id);
  for (const auto& named : plans) {
    const auto& entries = named.plan.entries;
    if (std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.issue_id == parent_id; })) {
      outcome.inherited_plan_id = named.id;
      break;
    }
  }

  // A failing child would leave the earlier ones half tied to the parent: put the issues
  // back as they were (demotions included).
  std::vector<Issue> before = ws.issues;
  for (auto& child : children) {
    auto created = create_issue(ws, child.input, std::move(child.decision_refs), std::move(child.depends_on));
    if (!created.ok()) {
      ws.issues = std::move(before);
      return created.error();
    }
    // create_issue appends to the list and may move its storage, so the child is looked up afresh
    // by its new id.
    find_issue(ws.issues, created->id)->decomposed_from = std::string(parent_id);
    outcome.children.push_back(std::move(*created));
  }
  // Looked up only after the last append, since an earlier pointer could dangle once the vector
  // had grown.
  Issue* parent = find_issue(ws.issues, parent_id);
  for (const auto& child : outcome.children) append_unlisted(parent->decomposed_into, child.id);
  return outcome;
}

base::Result<LinkDecompositionOutcome> link_decomposition(std::vector<Issue>& issues, std::string_view parent_id,
                                                          const std::vector<std::string>& child_ids) {
  if (auto parent = check_parent(issues, parent_id); !parent.ok()) return parent.error();
  std::set<std::string> linked;
  for (const auto& child_id : child_ids) {
    // A failed insert marks a repeated id: ISS-9, ISS-10, ISS-9 is checked twice, not three times,
    // and comes out as ISS-10, ISS-9.
    if (!linked.insert(child_id).second) continue;
    if (auto checked = check_link(issues, parent_id, child_id); !checked.ok()) return checked.error();
  }
  // Nothing can fail from here on, as every id was found above. Checking each child against the
  // unchanged list is enough: all of them hang from the same parent, and none of them is among its
  // ancestors, so the new links cannot combine into a cycle.
  LinkDecompositionOutcome outcome{std::string(parent_id), {linked.begin(), linked.end()}};
  for (const auto& id : outcome.linked) find_issue(issues, id)->decomposed_from = std::string(parent_id);
  Issue* parent = find_issue(issues, parent_id);
  for (const auto& id : outcome.linked) append_unlisted(parent->decomposed_into, id);
  return outcome;
}

}  // namespace olvet::model::service
