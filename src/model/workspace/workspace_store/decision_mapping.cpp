/*
 * Copies decisions between their stored record and their in-memory form. Loading trims the text
 * sections and fills blank ones, while saving copies the sections as they are, so the filler text
 * is stored like any other text. A record taken through both functions can therefore differ from
 * the one that was read, although both load as the same decision.
 */
#include "src/model/workspace/workspace_store/decision_mapping.hpp"

#include "base/src/unicode.hpp"

namespace olvet::model::workspace::workspace_store::decision_mapping {

namespace {

std::string or_none(const std::string& text) {
  std::string trimmed = base::unicode::trim(text);
  if (trimmed.empty()) return "None.";
  return trimmed;
}

// Gives an empty string when both texts are blank: the caller turns that into "None." for the
// decision, but leaves the supporting note empty.
std::string first_filled(const std::string& text, const std::string& fallback) {
  std::string trimmed = base::unicode::trim(text);
  if (!trimmed.empty()) return trimmed;
  return base::unicode::trim(fallback);
}

}  // namespace

model_types::Decision decision_record_to_model(const project_store::decision_types::DecisionRecord& r) {
  model_types::Decision d;
  d.id = r.decision_id;
  d.title = r.title;
  d.status = r.status;
  // A blank decision with the summary " Use UTF-8 " loads as "Use UTF-8"; the summary is ignored
  // once the decision has text.
  d.decision = first_filled(r.decision, r.summary);
  if (d.decision.empty()) d.decision = "None.";
  d.problem = or_none(r.problem);
  d.scope = or_none(r.scope);
  d.rule = or_none(r.rule);
  d.consequences = or_none(r.consequences);
  d.alternatives_rejected = or_none(r.alternatives_rejected);
  d.operational_impact = or_none(r.operational_impact);
  d.supporting_note = first_filled(r.supporting_note, r.rationale);
  d.related_issues = r.related_issues;
  d.related_files = r.related_files;
  d.supersedes = r.supersedes;
  d.superseded_by = r.superseded_by;
  d.tags = r.tags;
  d.recorded_at = r.recorded_at;
  d.closed_at = r.closed_at;
  return d;
}

project_store::decision_types::DecisionRecord decision_to_record(const model_types::Decision& d) {
  project_store::decision_types::DecisionRecord r;
  r.decision_id = d.id;
  r.title = d.title;
  r.status = d.status;
  r.decision = d.decision;
  r.problem = d.problem;
  r.scope = d.scope;
  r.rule = d.rule;
  r.consequences = d.consequences;
  r.alternatives_rejected = d.alternatives_rejected;
  r.operational_impact = d.operational_impact;
  r.supporting_note = d.supporting_note;
  // The in-memory decision has no summary or rationale of its own, so stored ones that differed
  // from these two texts are replaced on saving.
  r.summary = d.decision;
  r.rationale = d.supporting_note;
  r.related_issues = d.related_issues;
  r.related_files = d.related_files;
  r.supersedes = d.supersedes;
  r.superseded_by = d.superseded_by;
  r.tags = d.tags;
  r.recorded_at = d.recorded_at;
  r.closed_at = d.closed_at;
  return r;
}

}  // namespace olvet::model::workspace::workspace_store::decision_mapping
