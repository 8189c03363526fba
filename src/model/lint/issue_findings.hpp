#pragma once
// The rules of issue lint: a pure computation over one project's issues and decisions and
// the issue ids of its linked projects. Every finding here belongs to "<workspace>" at line
// 1. Ids, references and keys are compared as exact bytes.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::model::lint::issue_findings {

using model_types::Decision;
using model_types::Issue;
using model_types::LintFinding;

// (project key, that project's issues), one per linked project whose issues loaded.
using LinkedIssues = std::vector<std::pair<std::string, std::vector<Issue>>>;

inline constexpr std::string_view kWorkspaceFile = "<workspace>";

// The six families in order, concatenated, unsorted.
std::vector<LintFinding> issue_findings(const std::vector<Issue>& issues, const std::vector<Decision>& decisions,
                                        const LinkedIssues& linked);

std::vector<LintFinding> duplicate_id_findings(const std::vector<Issue>& issues);

using RefSelector = const std::vector<std::string>& (*)(const Issue&);
using RefMessage = std::string (*)(std::string_view issue_id, std::string_view reference);
// Local references of the selected list that name no issue of the project.
std::vector<LintFinding> local_broken_refs(const std::vector<Issue>& issues, RefSelector select, RefMessage message);

std::vector<LintFinding> broken_link_findings(const std::vector<Issue>& issues);
std::vector<LintFinding> broken_dependency_findings(const std::vector<Issue>& issues);
std::vector<LintFinding> cross_project_ref_findings(const std::vector<Issue>& issues, const LinkedIssues& linked);
std::vector<LintFinding> decision_ref_findings(const std::vector<Issue>& issues, const std::vector<Decision>& decisions);
// Prompts to review references to superseded decisions; charged to no issue.
std::vector<LintFinding> superseded_decision_ref_review_findings(const std::vector<Issue>& issues,
                                                                 const std::vector<Decision>& decisions);

}  // namespace olvet::model::lint::issue_findings
