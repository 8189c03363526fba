#pragma once
// The one conversion between stored issue records and in-memory issues. References are
// typed in the record and strings in the issue; the record names its document by id, the
// issue by source file; shape facts are typed in the record and reserved extra fields in
// the issue. Neither direction fails: what cannot be read is normalised away.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/model/project_store/issue_types.hpp"
#include "src/model/project_store/people_types.hpp"
#include "src/model/project_store/types.hpp"

namespace olvet::model::workspace::workspace_store::issue_mapping {

using project_store::issue_types::IssueRecord;
using project_store::issue_types::IssueRef;
using project_store::issue_types::IssueShapeFacts;
using project_store::people_types::SharedLinkedProject;
using project_store::types::DocumentEntry;

inline constexpr std::string_view kShapeExecution = "olvet:shape:execution";
inline constexpr std::string_view kShapeScope = "olvet:shape:scope";
inline constexpr std::string_view kShapeAcceptance = "olvet:shape:acceptance";
inline constexpr std::string_view kShapeRisk = "olvet:shape:risk";

// Each string split at commas, pieces trimmed, empty pieces and repeats dropped, first
// occurrences kept in order.
std::vector<std::string> normalized_issue_ref_strings(const std::vector<std::string>& refs);

// "ISS-1" for a local reference, "key:ISS-1" for a linked project's.
std::string issue_ref_to_string(const IssueRef& ref);

// Text before the first colon (not at the start) is a project key, its id taken from the
// first linked project of that key (empty when none); otherwise a local id. Trims nothing.
IssueRef string_to_issue_ref(std::string_view text, const std::vector<SharedLinkedProject>& linked);

// The first pair of each reserved name decides its fact; an unknown value leaves it absent.
IssueShapeFacts shape_from_extra_fields(const std::vector<model_types::ExtraFieldPair>& fields);

// The id of the document whose source name is `source_file`, registering a new document
// when none matches.
std::string source_file_to_document_id(std::string_view source_file, std::vector<DocumentEntry>& documents);

// The document's export path without a leading "docs/issues/"; the id itself when no
// document has it.
std::string document_id_to_source_file(std::string_view document_id, const std::vector<DocumentEntry>& documents);

model_types::Issue issue_record_to_model(IssueRecord record, const std::vector<DocumentEntry>& documents);

// The in-memory status of a stored status word.
model_types::Status issue_status_to_model(project_store::issue_types::IssueStatus status);

// Issues already converted, with their records in the same order, made with the same
// linked projects.
struct ConvertedIssues {
  const std::vector<model_types::Issue>& issues;
  const std::vector<IssueRecord>& records;
};

// One record per issue in list order, each with its position as sort order. With
// `earlier`, an issue equal to the earlier one at its position takes that record (its
// document registered in `documents` all the same): only changed issues are converted.
// `orders`, when given, holds the sort order of each issue in place of its position.
std::vector<IssueRecord> issues_to_records(const std::vector<model_types::Issue>& issues,
                                           std::vector<DocumentEntry>& documents,
                                           const std::vector<SharedLinkedProject>& linked,
                                           const ConvertedIssues* earlier = nullptr,
                                           const std::vector<std::uint32_t>* orders = nullptr);

}  // namespace olvet::model::workspace::workspace_store::issue_mapping
