#pragma once
// The Markdown files that issues are projected into: one file's text, and the grouping
// of issues by file.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::model::workspace::workspace_persistence {

// Normalised file name to its issues in workspace order, ordered by file name bytes.
using IssueGroups = std::map<std::string, std::vector<model_types::Issue>>;

std::string render_issue_file(std::string_view file, const std::vector<model_types::Issue>& issues,
                              const std::optional<std::string>& preamble);

IssueGroups group_issues_by_file(const std::vector<model_types::Issue>& issues);

// The groups' file names, or the three default files when there are none; sorted.
std::vector<std::string> planned_issue_files(const IssueGroups& groups);

}  // namespace olvet::model::workspace::workspace_persistence
