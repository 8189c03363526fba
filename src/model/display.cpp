/*
 * Turns issues into rows for display and narrows those rows to a search. Projection picks a
 * section for an issue, from its status or its document, then builds a lower-cased text that
 * includes the section's label. Filtering works on finished rows and lowers the query but not the
 * row text, so rows built elsewhere must carry lower-cased text too. Kept rows are copies in their
 * input order.
 */
#include "src/model/display.hpp"

#include <algorithm>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"

namespace olvet::model::display {

namespace {

using model_types::Issue;
using model_types::Status;

// The label of an issue document: "issues-active.md" gives "ACTIVE".
std::string document_display_name(std::string_view name) {
  std::string_view text = base::unicode::trim_view(name);
  if (text.ends_with(".md")) text.remove_suffix(3);
  // Both cuts are case-sensitive and happen at most once, the suffix first: "issues-in_review.md"
  // becomes "in_review" and ends as "IN REVIEW", while "notes.md" gives "NOTES".
  if (text.starts_with("issues-")) text.remove_prefix(7);
  std::string out(text);
  std::replace(out.begin(), out.end(), '_', ' ');
  std::replace(out.begin(), out.end(), '-', ' ');
  return base::unicode::ascii_upper(out);
}

bool has_label(const Issue& issue, std::string_view wanted) {
  return std::any_of(issue.labels.begin(), issue.labels.end(),
                     [&](const std::string& label) { return base::unicode::ascii_iequals(label, wanted); });
}

}  // namespace

std::vector<DisplayIssue> project_issues(const std::vector<Issue>& issues, bool by_document) {
  std::vector<DisplayIssue> rows;
  rows.reserve(issues.size());
  for (const auto& issue : issues) {
    DisplaySection section = display_section_for_issue(issue, by_document);
    // Must come before the section is moved into the row, since it reads the label.
    std::string text = issue_searchable_text(issue, section.label);
    rows.push_back(DisplayIssue{issue, std::move(section), std::move(text)});
  }
  return rows;
}

DisplaySection display_section_for_issue(const Issue& issue, bool by_document) {
  DisplaySection section;
  section.label = by_document ? document_display_name(issue.source_file) : std::string(base::enum_words::label(issue.status));
  section.key = base::unicode::ascii_lower(section.label);
  std::replace(section.key.begin(), section.key.end(), ' ', '-');

  const std::string word = base::unicode::ascii_lower(base::unicode::trim_view(section.label));
  // The first match wins, with the status tested beside the label at each step: a Done issue in an
  // "active" document is green, an Active issue in a "backlog" document is blue.
  if (issue.status == Status::Done || word == "done") {
    section.color = "var(--green)";
  } else if (issue.status == Status::Backlog || word == "backlog") {
    section.color = "var(--blue)";
  } else if (issue.status == Status::Active || word == "active") {
    section.color = "var(--orange)";
  } else {
    section.color = "var(--teal)";
  }
  return section;
}

std::string issue_searchable_text(const Issue& issue, std::string_view section_label) {
  std::string labels;
  for (std::size_t i = 0; i < issue.labels.size(); ++i) {
    if (i > 0) labels.push_back(' ');
    labels += issue.labels[i];
  }
  // The views point into the issue and `labels`, so `labels` must be complete by now. Empty fields
  // still get their separating space.
  const std::string_view parts[] = {
      issue.title,         issue.id,          issue.description, issue.resolution, issue.retire_reason,
      issue.superseded_by ? std::string_view(*issue.superseded_by) : std::string_view(),
      issue.source_file,   section_label,     labels,
  };
  std::string text;
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    if (i > 0) text.push_back(' ');
    text += parts[i];
  }
  return base::unicode::ascii_lower(text);
}

std::vector<DisplayIssue> filter_display_issues(const std::vector<DisplayIssue>& rows, std::string_view query,
                                                const std::vector<std::string>& labels, bool any_label,
                                                std::optional<Status> status) {
  const std::string needle = base::unicode::ascii_lower(base::unicode::trim_view(query));
  std::vector<DisplayIssue> kept;
  for (const auto& row : rows) {
    // The query is matched as one phrase, not word by word; a blank one trims to nothing and skips
    // this test.
    if (!needle.empty() && row.searchable_text.find(needle) == std::string::npos) continue;
    // An empty list must skip the test: any_of over nothing is false and would drop the row.
    if (!labels.empty()) {
      auto matches = [&](const std::string& wanted) { return has_label(row.issue, wanted); };
      const bool ok = any_label ? std::any_of(labels.begin(), labels.end(), matches)
                                : std::all_of(labels.begin(), labels.end(), matches);
      if (!ok) continue;
    }
    if (status && row.issue.status != *status) continue;
    kept.push_back(row);
  }
  return kept;
}

}  // namespace olvet::model::display
