/*
 * Turns issues into Markdown text and sorts them into the files they belong to, without touching
 * the disk itself.
 */
#include "src/model/workspace/workspace_persistence.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/workspace/workspace_support.hpp"

namespace olvet::model::workspace::workspace_persistence {

namespace support = workspace_support;

std::string render_issue_file(std::string_view file, const std::vector<model_types::Issue>& issues,
                              const std::optional<std::string>& preamble) {
  std::string out;
  // The preamble goes in verbatim above the heading; an empty one still adds a line break.
  if (preamble) {
    out += *preamble;
    out += '\n';
  }
  out += fmt::format("# {}\n\n---\n", support::default_section_title_for_file(file));
  for (const auto& issue : issues) {
    out += '\n';
    out += support::render_issue_markdown(issue);
    out += "\n\n---\n";
  }
  return out;
}

IssueGroups group_issues_by_file(const std::vector<model_types::Issue>& issues) {
  IssueGroups groups;
  for (const auto& issue : issues) {
    // A blank source file falls back to the active list; other names are normalised first, so
    // spellings that normalise alike share a group.
    std::string file = base::unicode::is_blank(issue.source_file) ? std::string("issues-active.md")
                                                                  : support::normalize_target_file(issue.source_file);
    groups[std::move(file)].push_back(issue);
  }
  return groups;
}

std::vector<std::string> planned_issue_files(const IssueGroups& groups) {
  std::vector<std::string> files;
  if (groups.empty()) {
    for (const auto& doc : support::kDefaultDocuments) files.emplace_back(doc.file);
  } else {
    for (const auto& [file, _] : groups) files.push_back(file);
  }
  // Map keys already come out in this order; the sort matters for the default documents.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace olvet::model::workspace::workspace_persistence
