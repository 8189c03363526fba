/*
 * Converts issues between stored records and the in-memory model. In the model references are
 * plain strings, shape facts are extra fields with reserved names, and a document is a source file
 * name; in the record each has a typed form. Saving can add entries to the caller's document list,
 * so that list has to be kept together with the records that point into it. Loading does the
 * reverse with the same list, and derives the section title from the source file since the record
 * has none.
 */
#include "src/model/workspace/workspace_store/issue_mapping.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "src/model/workspace/workspace_support.hpp"

namespace olvet::model::workspace::workspace_store::issue_mapping {

namespace issue_types = project_store::issue_types;
namespace support = workspace_support;
using model_types::Issue;

namespace {

constexpr std::string_view kDocsPrefix = "docs/issues/";

// Returns a view into the given path, so the document entry must outlive it. A path without the
// prefix comes back whole.
std::string_view source_name_of(std::string_view export_path) {
  if (export_path.starts_with(kDocsPrefix)) export_path.remove_prefix(kDocsPrefix.size());
  return export_path;
}

// Fields with these names are stored as shape facts. Were they kept among the record's extra
// fields too, loading would list each of them twice.
bool is_reserved_shape_name(std::string_view name) {
  return name == kShapeExecution || name == kShapeScope || name == kShapeAcceptance || name == kShapeRisk;
}

// The first field with the name decides: its converted value is returned whatever it is, and a
// later field of the same name is not tried.
template <class E>
std::optional<E> first_fact(const std::vector<model_types::ExtraFieldPair>& fields, std::string_view name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return base::enum_words::from_word<E>(value);
  }
  return std::nullopt;
}

// Normalizing the finished strings drops references that read the same, keeping the first.
std::vector<std::string> ref_strings(const std::vector<IssueRef>& refs) {
  std::vector<std::string> out;
  out.reserve(refs.size());
  for (const auto& ref : refs) out.push_back(issue_ref_to_string(ref));
  return normalized_issue_ref_strings(out);
}

// Splits and deduplicates before parsing, so "A-1, B-2" in one string gives two references, not
// one with a comma in its id.
std::vector<IssueRef> refs_of(const std::vector<std::string>& strings, const std::vector<SharedLinkedProject>& linked) {
  std::vector<IssueRef> out;
  for (const auto& text : normalized_issue_ref_strings(strings)) out.push_back(string_to_issue_ref(text, linked));
  return out;
}

// Unlike the list fields, the text is not split at commas: all of it, once trimmed, is one
// reference. Blank text counts as no reference.
std::optional<IssueRef> single_ref(const std::optional<std::string>& text,
                                   const std::vector<SharedLinkedProject>& linked) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = base::unicode::trim_view(*text);
  if (trimmed.empty()) return std::nullopt;
  return string_to_issue_ref(trimmed, linked);
}

std::optional<std::string> single_string(const std::optional<IssueRef>& ref) {
  if (!ref) return std::nullopt;
  return issue_ref_to_string(*ref);
}

model_types::Status status_of(issue_types::IssueStatus status) {
  switch (status) {
    case issue_types::IssueStatus::Active: return model_types::Status::Active;
    case issue_types::IssueStatus::Backlog: return model_types::Status::Backlog;
    case issue_types::IssueStatus::Done: return model_types::Status::Done;
    case issue_types::IssueStatus::Declined: return model_types::Status::Declined;
  }
  // Reached only by a value outside the four enumerators, which is then taken as active.
  return model_types::Status::Active;
}

// Must stay the inverse of status_of, or a load followed by a save would change an issue's status.
issue_types::IssueStatus record_status_of(model_types::Status status) {
  switch (status) {
    case model_types::Status::Active: return issue_types::IssueStatus::Active;
    case model_types::Status::Backlog: return issue_types::IssueStatus::Backlog;
    case model_types::Status::Done: return issue_types::IssueStatus::Done;
    case model_types::Status::Declined: return issue_types::IssueStatus::Declined;
  }
  return issue_types::IssueStatus::Active;
}

// Appends to `documents` when the issue's source file has no entry yet. The sort order comes from
// the caller because the issue does not carry one, and the issue's section is not stored.
issue_types::IssueRecord issue_to_record(const Issue& issue, std::uint32_t sort_order,
                                         std::vector<DocumentEntry>& documents,
                                         const std::vector<SharedLinkedProject>& linked) {
  issue_types::IssueRecord r;
  r.issue_id = issue.id;
  r.title = issue.title;
  r.status = record_status_of(issue.status);
  r.description_md = issue.description;
  r.resolution_md = issue.resolution;
  r.label_keys = issue.labels;
  r.file_paths = issue.files;
  r.links = refs_of(issue.links, linked);
  r.depends_on = refs_of(issue.depends_on, linked);
  r.decomposed_from = single_ref(issue.decomposed_from, linked);
  r.decomposed_into = refs_of(issue.decomposed_into, linked);
  r.decision_refs = normalized_issue_ref_strings(issue.decision_refs);
  r.shape_facts = shape_from_extra_fields(issue.extra_fields);
  r.document_id = source_file_to_document_id(issue.source_file, documents);
  r.sort_order = sort_order;
  r.recorded_at = issue.recorded_at;
  r.closed_at = issue.closed_at;
  r.started_at = issue.started_at;
  // The reserved names were read into the shape facts above; the other fields keep their order
  // here.
  for (const auto& [name, value] : issue.extra_fields) {
    if (!is_reserved_shape_name(name)) r.extra_fields.push_back({name, value});
  }
  r.milestone_id = issue.milestone;
  r.owner_id = issue.owner_id;
  r.ownership_epoch = issue.ownership_epoch;
  r.ownership_history = issue.ownership_history;
  r.completed_by = issue.completed_by;
  r.base_commit = issue.base_commit;
  r.retire_reason = issue.retire_reason;
  r.superseded_by = single_ref(issue.superseded_by, linked);
  for (const auto& c : issue.comments) r.comments.push_back({c.author, c.at, c.text});
  r.version_impact = issue.version_impact;
  return r;
}

}  // namespace

// Splits each string at commas, trims the pieces and drops blank and repeated ones, keeping the
// order of first appearance: {"A-1, B-2", "A-1,,C-3"} gives A-1, B-2, C-3.
std::vector<std::string> normalized_issue_ref_strings(const std::vector<std::string>& refs) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  // Reserve so that the views into `out` stay valid while it grows.
  std::size_t pieces = 0;
  // A text with n commas has n + 1 pieces, so this is an upper bound: the two strings "A-1, B-2"
  // and "A-1,,C-3" count 2 + 3 = 5. A lower count could let `out` reallocate, and short strings
  // that hold their characters inside the object would leave the views in `seen` dangling.
  for (const auto& text : refs) pieces += 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
  out.reserve(pieces);
  for (const auto& text : refs) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
      std::size_t comma = text.find(',', pos);
      // The last piece ends at the end of the text, which puts `pos` one past the size and stops
      // the loop. After a trailing comma `pos` equals the size, giving an empty piece that is
      // skipped.
      if (comma == std::string::npos) comma = text.size();
      const std::string_view piece = base::unicode::trim_view(std::string_view(text).substr(pos, comma - pos));
      if (!piece.empty() && !seen.contains(piece)) {
        out.emplace_back(piece);
        seen.insert(out.back());
      }
      pos = comma + 1;
    }
  }
  return out;
}

// The text carries the project key but not the project id, so string_to_issue_ref has to look the
// id up again among the linked projects.
std::string issue_ref_to_string(const IssueRef& ref) {
  if (const auto* local = std::get_if<IssueRef::Local>(&ref.value)) return local->issue_id;
  const auto& project = std::get<IssueRef::Project>(ref.value);
  return fmt::format("{}:{}", project.project_key, project.issue_id);
}

// Only the first colon separates, so "core:A:1" is issue "A:1" of project "core". Text without a
// colon, or starting with one, is a local id as a whole. For a key that no linked project has, the
// reference still names the project but its project id is empty.
IssueRef string_to_issue_ref(std::string_view text, const std::vector<SharedLinkedProject>& linked) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return IssueRef{IssueRef::Local{std::string(text)}};
  const std::string_view key = text.substr(0, colon);
  std::string project_id;
  for (const auto& project : linked) {
    if (project.key == key) {
      project_id = project.project_id;
      break;
    }
  }
  return IssueRef{IssueRef::Project{std::move(project_id), std::string(key), std::string(text.substr(colon + 1))}};
}

IssueShapeFacts shape_from_extra_fields(const std::vector<model_types::ExtraFieldPair>& fields) {
  IssueShapeFacts facts;
  facts.execution = first_fact<issue_types::ExecutionShape>(fields, kShapeExecution);
  facts.scope = first_fact<issue_types::ScopeShape>(fields, kShapeScope);
  facts.acceptance = first_fact<issue_types::AcceptanceShape>(fields, kShapeAcceptance);
  facts.risk = first_fact<issue_types::RiskShape>(fields, kShapeRisk);
  return facts;
}

// Finds the document by its file name without the folder prefix, else adds one. For a new
// "ui/list.md" the id is "ui/list.md", the key "ui-list" and the export path
// "docs/issues/ui/list.md"; the next issue of that file matches this entry, so a file is added
// once.
std::string source_file_to_document_id(std::string_view source_file, std::vector<DocumentEntry>& documents) {
  for (const auto& doc : documents) {
    const std::string_view name = source_name_of(doc.export_path);
    if (name.empty() ? source_file.empty() : name == source_file) return doc.document_id;
  }
  DocumentEntry entry;
  entry.document_id = std::string(source_file);
  std::string_view stem = source_file;
  while (stem.ends_with(".md")) stem.remove_suffix(3);
  entry.key = std::string(stem);
  for (char& c : entry.key) {
    if (c == '/') c = '-';
  }
  entry.export_path = fmt::format("docs/issues/{}", source_file);
  entry.title = support::document_display_name(support::last_path_component(source_file).value_or(source_file));
  // Taken before the entry is appended, so it equals the entry's own index: the fourth document
  // gets 3.
  entry.sort_order = static_cast<std::uint32_t>(documents.size());
  documents.push_back(std::move(entry));
  // Read from the list because `entry` has been moved from.
  return documents.back().document_id;
}

// An id without a document is returned as the file name itself, which fits the entries made above,
// whose id is the source file name.
std::string document_id_to_source_file(std::string_view document_id, const std::vector<DocumentEntry>& documents) {
  for (const auto& doc : documents) {
    if (doc.document_id == document_id) return std::string(source_name_of(doc.export_path));
  }
  return std::string(document_id);
}

Issue issue_record_to_model(IssueRecord record, const std::vector<DocumentEntry>& documents) {
  // The record is taken by value: a load hands over records it no longer needs, so their
  // texts move instead of being copied.
  Issue issue;
  issue.id = std::move(record.issue_id);
  issue.title = std::move(record.title);
  issue.status = status_of(record.status);
  issue.files = std::move(record.file_paths);
  issue.labels = std::move(record.label_keys);
  issue.links = ref_strings(record.links);
  issue.description = std::move(record.description_md);
  issue.resolution = std::move(record.resolution_md);
  issue.source_file = document_id_to_source_file(record.document_id, documents);
  // Needs the source file set just before, as the title is derived from its last path component.
  issue.section = support::default_section_title_for_file(
      support::last_path_component(issue.source_file).value_or(issue.source_file));
  issue.depends_on = ref_strings(record.depends_on);
  issue.decomposed_from = single_string(record.decomposed_from);
  issue.decomposed_into = ref_strings(record.decomposed_into);
  issue.decision_refs = normalized_issue_ref_strings(record.decision_refs);
  issue.recorded_at = std::move(record.recorded_at);
  issue.started_at = std::move(record.started_at);
  issue.closed_at = std::move(record.closed_at);
  // The extra four are room for the shape facts, which are appended after the stored fields.
  issue.extra_fields.reserve(record.extra_fields.size() + 4);
  for (auto& field : record.extra_fields) issue.extra_fields.emplace_back(std::move(field.name), std::move(field.value));
  const auto& facts = record.shape_facts;
  // Facts come last and in this fixed order, so an issue that had these fields among others gets
  // them back at the end of the list.
  if (facts.execution) issue.extra_fields.emplace_back(kShapeExecution, base::enum_words::word(*facts.execution));
  if (facts.scope) issue.extra_fields.emplace_back(kShapeScope, base::enum_words::word(*facts.scope));
  if (facts.acceptance) issue.extra_fields.emplace_back(kShapeAcceptance, base::enum_words::word(*facts.acceptance));
  if (facts.risk) issue.extra_fields.emplace_back(kShapeRisk, base::enum_words::word(*facts.risk));
  issue.milestone = std::move(record.milestone_id);
  issue.owner_id = std::move(record.owner_id);
  issue.ownership_epoch = record.ownership_epoch;
  issue.ownership_history = std::move(record.ownership_history);
  issue.completed_by = std::move(record.completed_by);
  issue.base_commit = std::move(record.base_commit);
  issue.retire_reason = std::move(record.retire_reason);
  issue.superseded_by = single_string(record.superseded_by);
  issue.comments.reserve(record.comments.size());
  for (auto& c : record.comments) issue.comments.push_back({std::move(c.author), std::move(c.at), std::move(c.text)});
  issue.version_impact = std::move(record.version_impact);
  return issue;
}

// Without `orders`, or past its end, an issue's index is its sort order: orders {4, 9} with three
// new issues give 4, 9 and 2. A record reused from `earlier` keeps the sort order and the linked
// project ids it was built with, so neither `orders` nor `linked` affects it.
std::vector<IssueRecord> issues_to_records(const std::vector<Issue>& issues, std::vector<DocumentEntry>& documents,
                                           const std::vector<SharedLinkedProject>& linked,
                                           const ConvertedIssues* earlier, const std::vector<std::uint32_t>* orders) {
  std::vector<IssueRecord> out;
  out.reserve(issues.size());
  // Taking the shorter of the two lists keeps both index accesses below in range.
  const std::size_t reusable = earlier ? std::min(earlier->issues.size(), earlier->records.size()) : 0;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    // Compares by position, not by id: after an insertion at the front, the shifted issues no
    // longer meet their earlier selves and are converted anew.
    if (i < reusable && earlier->issues[i] == issues[i]) {
      out.push_back(earlier->records[i]);
      // Looked up again even for a reused record, since `documents` may be another list than the
      // one it was built with; the call also adds the entry if this list has none.
      out.back().document_id = source_file_to_document_id(issues[i].source_file, documents);
      continue;
    }
    const auto order = orders != nullptr && i < orders->size() ? (*orders)[i] : static_cast<std::uint32_t>(i);
    out.push_back(issue_to_record(issues[i], order, documents, linked));
  }
  return out;
}

model_types::Status issue_status_to_model(issue_types::IssueStatus status) { return status_of(status); }

}  // namespace olvet::model::workspace::workspace_store::issue_mapping
