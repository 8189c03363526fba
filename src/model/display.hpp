#pragma once
// Display rows of the dashboard: each issue with the section it is shown under and a
// lower-cased search text, and the filter of the search box, labels and status.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::model::display {

struct DisplaySection {
  std::string label;       // upper-case words
  std::string key;         // the label lower-cased, spaces turned into hyphens
  std::string_view color;  // a style-sheet colour reference, always a static text

  friend bool operator==(const DisplaySection&, const DisplaySection&) = default;
};

struct DisplayIssue {
  model_types::Issue issue;
  DisplaySection section;
  std::string searchable_text;

  friend bool operator==(const DisplayIssue&, const DisplayIssue&) = default;
};

// Sections follow the issues' source documents when `by_document` is set, else their statuses.
std::vector<DisplayIssue> project_issues(const std::vector<model_types::Issue>& issues, bool by_document);

DisplaySection display_section_for_issue(const model_types::Issue& issue, bool by_document);

std::string issue_searchable_text(const model_types::Issue& issue, std::string_view section_label);

// Rows passing the query, the wanted labels (any one when `any_label`, else all) and the status.
std::vector<DisplayIssue> filter_display_issues(const std::vector<DisplayIssue>& rows, std::string_view query,
                                                const std::vector<std::string>& labels, bool any_label,
                                                std::optional<model_types::Status> status);

}  // namespace olvet::model::display
