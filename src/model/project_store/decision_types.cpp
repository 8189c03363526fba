/*
 * Describes the decision record and its registry to the TOML record codec. Each table ties a
 * member to its stored key and says whether the key must be present on reading and whether a
 * default value is left out on writing.
 */
#include "src/model/project_store/decision_types.hpp"

namespace base::toml::record_codec {

namespace decision_types = olvet::model::project_store::decision_types;

// Only the id, the title and the recorded time must be present; a record with just these three
// reads, with status Proposed and the rest empty. The texts up to supporting_note are written even
// when empty, while later defaulted fields appear only when set.
const StructDesc& RecordSpec<decision_types::DecisionRecord>::desc() {
  using R = decision_types::DecisionRecord;
  // Built once, on first use, and never deleted, so the returned reference stays valid even while
  // other statics are being destroyed.
  static const StructDesc& d = *new StructDesc(
      "DecisionRecord",
      {
          field<&R::decision_id>("decision_id", Need::Required, Omit::Never),
          field<&R::title>("title", Need::Required, Omit::Never),
          field<&R::status>("status", Need::Defaulted, Omit::Never),
          field<&R::decision>("decision", Need::Defaulted, Omit::Never),
          field<&R::problem>("problem", Need::Defaulted, Omit::Never),
          field<&R::scope>("scope", Need::Defaulted, Omit::Never),
          field<&R::rule>("rule", Need::Defaulted, Omit::Never),
          field<&R::consequences>("consequences", Need::Defaulted, Omit::Never),
          field<&R::alternatives_rejected>("alternatives_rejected", Need::Defaulted, Omit::Never),
          field<&R::operational_impact>("operational_impact", Need::Defaulted, Omit::Never),
          field<&R::supporting_note>("supporting_note", Need::Defaulted, Omit::Never),
          field<&R::summary>("summary", Need::Defaulted, Omit::WhenDefault),
          field<&R::rationale>("rationale", Need::Defaulted, Omit::WhenDefault),
          field<&R::related_issues>("related_issues", Need::Defaulted, Omit::WhenDefault),
          field<&R::related_files>("related_files", Need::Defaulted, Omit::WhenDefault),
          field<&R::supersedes>("supersedes", Need::Defaulted, Omit::WhenDefault),
          field<&R::superseded_by>("superseded_by", Need::Defaulted, Omit::WhenDefault),
          field<&R::tags>("tags", Need::Defaulted, Omit::WhenDefault),
          field<&R::recorded_at>("recorded_at", Need::Required, Omit::Never),
          field<&R::closed_at>("closed_at", Need::Defaulted, Omit::WhenDefault),
      });
  return d;
}

const StructDesc& RecordSpec<decision_types::DecisionRegistry>::desc() {
  using R = decision_types::DecisionRegistry;
  // The two settings belong together: an empty list is left out on writing, so a missing key has
  // to read back as an empty list.
  static const StructDesc& d = *new StructDesc("DecisionRegistry",
                            {
                                field<&R::entries>("entries", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

}  // namespace base::toml::record_codec
