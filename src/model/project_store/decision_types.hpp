#pragma once
// The stored decision record (an architecture decision record) and its record forms.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/toml/record_codec.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::project_store::decision_types {

// The stored status word of a decision; "proposed" when the key is absent. The
// in-memory decision's own status: one type, one word table.
using DecisionStatus = model_types::DecisionStatus;

struct DecisionRecord {
  std::string decision_id;
  std::string title;
  DecisionStatus status = DecisionStatus::Proposed;
  std::string decision;
  std::string problem;
  std::string scope;
  std::string rule;
  std::string consequences;
  std::string alternatives_rejected;
  std::string operational_impact;
  std::string supporting_note;
  std::string summary;
  std::string rationale;
  std::vector<std::string> related_issues;
  std::vector<std::string> related_files;
  std::optional<std::string> supersedes;
  std::optional<std::string> superseded_by;
  std::vector<std::string> tags;
  std::string recorded_at;
  std::optional<std::string> closed_at;

  friend bool operator==(const DecisionRecord&, const DecisionRecord&) = default;
};

// The `decisions` table of the whole-store document.
struct DecisionRegistry {
  std::vector<DecisionRecord> entries;

  friend bool operator==(const DecisionRegistry&, const DecisionRegistry&) = default;
};

}  // namespace olvet::model::project_store::decision_types

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::project_store::decision_types::DecisionRecord> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::decision_types::DecisionRegistry> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
