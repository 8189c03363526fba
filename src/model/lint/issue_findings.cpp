/*
 * Checks the references between issues and decisions and returns one text finding per problem.
 * `issue_findings` runs the six rules in a fixed order and joins their results; each rule builds
 * its own lookup and leaves its inputs unchanged. The rules divide the references between them:
 * the local checks skip cross-project references, which have their own rule, and the supersession
 * rule skips decision references that the rule before it reports. The lookups hold views and
 * pointers into the input vectors, so those must stay alive and unmodified while a rule runs.
 */
#include "src/model/lint/issue_findings.hpp"

#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "src/model/model_cross_refs.hpp"
#include "src/model/model_ids.hpp"

namespace olvet::model::lint::issue_findings {

namespace {

LintFinding finding(std::string message, std::optional<std::string> issue_id) {
  return LintFinding{std::string(kWorkspaceFile), std::move(message), std::move(issue_id), 1};
}

// The set holds views of the ids, not copies, so it must not outlive `issues`.
std::set<std::string_view> local_ids(const std::vector<Issue>& issues) {
  std::set<std::string_view> ids;
  for (const auto& issue : issues) ids.insert(issue.id);
  return ids;
}

// An id that parses but carries another category than "DEC" is malformed here as well.
bool well_formed_decision_ref(std::string_view reference) {
  const auto parsed = model_ids::parse_categorical_issue_id(reference);
  return parsed && parsed->first == "DEC";
}

using DecisionMap = std::map<std::string_view, const Decision*>;

DecisionMap decision_map(const std::vector<Decision>& decisions) {
  DecisionMap map;
  for (const auto& d : decisions) map.insert_or_assign(d.id, &d);  // a later decision of an id wins
  return map;
}

// Follows the supersession chain from the reference: false when some id on it is missing.
bool resolves(const DecisionMap& map, std::string_view reference) {
  std::string_view current = reference;
  std::set<std::string_view> visited;
  for (;;) {
    const auto it = map.find(current);
    if (it == map.end()) return false;
    // With DEC-01 superseded by DEC-02 and DEC-02 by DEC-01, the third step fails to insert DEC-01
    // and the walk ends as resolved, since no id was missing. Without the set it would loop
    // forever. If DEC-02 were absent instead, DEC-01 would not resolve although it exists itself.
    if (!visited.insert(it->second->id).second) return true;  // a cycle
    if (!it->second->superseded_by) return true;
    current = *it->second->superseded_by;
  }
}

// Plain functions, so their addresses fit `RefSelector`; they return references into the issue,
// and nothing is copied.
const std::vector<std::string>& links_of(const Issue& issue) { return issue.links; }
const std::vector<std::string>& depends_on_of(const Issue& issue) { return issue.depends_on; }

}  // namespace

std::vector<LintFinding> duplicate_id_findings(const std::vector<Issue>& issues) {
  std::map<std::string_view, std::size_t> counts;
  for (const auto& issue : issues) ++counts[issue.id];
  std::vector<LintFinding> out;
  // Three issues with the id ISS-07 count to 3 and give one finding, not two or three. The map
  // makes the findings come out in id order.
  for (const auto& [id, count] : counts) {
    if (count >= 2) out.push_back(finding(fmt::format("duplicate issue id: [{}]", id), std::string(id)));
  }
  return out;
}

// An id that the same list names twice is reported twice; findings follow the order of the issues
// and of each list.
std::vector<LintFinding> local_broken_refs(const std::vector<Issue>& issues, RefSelector select, RefMessage message) {
  const auto ids = local_ids(issues);
  std::vector<LintFinding> out;
  for (const auto& issue : issues) {
    for (const auto& reference : select(issue)) {
      if (model_cross_refs::parse_cross_project_ref(reference)) continue;
      if (!ids.contains(reference)) out.push_back(finding(message(issue.id, reference), issue.id));
    }
  }
  return out;
}

std::vector<LintFinding> broken_link_findings(const std::vector<Issue>& issues) {
  // The lambda must stay without captures, or it would no longer convert to the function pointer
  // `RefMessage`.
  return local_broken_refs(issues, &links_of, [](std::string_view id, std::string_view reference) {
    return fmt::format("broken link: [{}] links to missing [{}]", id, reference);
  });
}

std::vector<LintFinding> broken_dependency_findings(const std::vector<Issue>& issues) {
  return local_broken_refs(issues, &depends_on_of, [](std::string_view id, std::string_view reference) {
    return fmt::format("broken dependency: [{}] depends on missing [{}]", id, reference);
  });
}

std::vector<LintFinding> cross_project_ref_findings(const std::vector<Issue>& issues, const LinkedIssues& linked) {
  std::map<std::string_view, std::set<std::string_view>> linked_ids;
  // Should a project key occur twice in `linked`, the later entry's ids replace the earlier ones;
  // they are not merged.
  for (const auto& [key, project_issues] : linked) linked_ids.insert_or_assign(key, local_ids(project_issues));
  std::vector<LintFinding> out;
  for (const auto& issue : issues) {
    for (const auto* list : {&issue.links, &issue.depends_on}) {
      for (const auto& reference : *list) {
        const auto cross = model_cross_refs::parse_cross_project_ref(reference);
        if (!cross) continue;
        const auto project = linked_ids.find(cross->first);
        // A project that is linked but whose issues did not load is absent from `linked` and ends
        // up here too. One that loaded with no issues is found, so references into it are reported
        // as broken links instead.
        if (project == linked_ids.end()) {
          out.push_back(finding(
              fmt::format("unresolved linked project: [{}] references project '{}'", issue.id, cross->first),
              issue.id));
        } else if (!project->second.contains(cross->second)) {
          out.push_back(finding(
              fmt::format("broken cross-project link: [{}] references missing [{}]", issue.id, reference), issue.id));
        }
      }
    }
  }
  return out;
}

std::vector<LintFinding> decision_ref_findings(const std::vector<Issue>& issues, const std::vector<Decision>& decisions) {
  const DecisionMap map = decision_map(decisions);
  std::vector<LintFinding> out;
  for (const auto& issue : issues) {
    for (const auto& reference : issue.decision_refs) {
      // Form is tested before existence, so a reference gives at most one of the two findings.
      if (!well_formed_decision_ref(reference)) {
        out.push_back(finding(fmt::format("malformed decision ref: [{}] references [{}]", issue.id, reference), issue.id));
      } else if (!resolves(map, reference)) {
        out.push_back(
            finding(fmt::format("broken decision ref: [{}] references missing [{}]", issue.id, reference), issue.id));
      }
    }
  }
  return out;
}

std::vector<LintFinding> superseded_decision_ref_review_findings(const std::vector<Issue>& issues,
                                                                 const std::vector<Decision>& decisions) {
  const DecisionMap map = decision_map(decisions);
  std::vector<LintFinding> out;
  for (const auto& issue : issues) {
    // Issues in other states are left out: only active and backlog ones are asked to review their
    // references.
    if (issue.status != model_types::Status::Active && issue.status != model_types::Status::Backlog) continue;
    for (const auto& reference : issue.decision_refs) {
      // Besides avoiding a second finding for the same reference, this guarantees that `map.at`
      // below finds the id and does not throw.
      if (!well_formed_decision_ref(reference) || !resolves(map, reference)) continue;
      const Decision& named = *map.at(reference);
      // The successor named is the direct one: with DEC-01 superseded by DEC-02 and that by
      // DEC-03, a reference to DEC-01 names DEC-02.
      if (named.superseded_by) {
        out.push_back(finding(fmt::format("references superseded decision: [{}] references [{}] (successor [{}])",
                                          issue.id, reference, *named.superseded_by),
                              std::nullopt));
      }
    }
  }
  return out;
}

std::vector<LintFinding> issue_findings(const std::vector<Issue>& issues, const std::vector<Decision>& decisions,
                                        const LinkedIssues& linked) {
  std::vector<LintFinding> out;
  // Takes each part by value so that its findings can be moved, not copied, into the result.
  auto append = [&out](std::vector<LintFinding> part) {
    out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  };
  append(duplicate_id_findings(issues));
  append(broken_dependency_findings(issues));
  append(broken_link_findings(issues));
  append(cross_project_ref_findings(issues, linked));
  append(decision_ref_findings(issues, decisions));
  append(superseded_decision_ref_review_findings(issues, decisions));
  return out;
}

}  // namespace olvet::model::lint::issue_findings
