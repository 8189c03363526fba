/*
 * Maps the milestone, epic, roadmap and version records to their TOML keys, one description per
 * type, which the record codec uses for both reading and writing. Each description ties a key to a
 * struct member and says whether the key must be present and when it is left out on writing. Keys
 * that may be left out are also the ones that may be missing on reading, so an omitted value comes
 * back as its default. The key names are the stored format: renaming one cuts off the data in
 * existing stores.
 */
#include "src/model/project_store/milestone_types.hpp"

namespace base::toml::record_codec {

namespace milestone_types = olvet::model::project_store::milestone_types;

const StructDesc& RecordSpec<milestone_types::MilestoneRecord>::desc() {
  using R = milestone_types::MilestoneRecord;
  // The status is written even when it is open, yet a record without the key still reads as open.
  // An unset target version or closing time leaves no key at all.
  static const StructDesc& d = *new StructDesc("MilestoneRecord",
                            {
                                field<&R::milestone_id>("milestone_id", Need::Required, Omit::Never),
                                field<&R::title>("title", Need::Required, Omit::Never),
                                field<&R::status>("status", Need::Defaulted, Omit::Never),
                                field<&R::target_version>("target_version", Need::Defaulted, Omit::WhenDefault),
                                field<&R::recorded_at>("recorded_at", Need::Required, Omit::Never),
                                field<&R::closed_at>("closed_at", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

const StructDesc& RecordSpec<milestone_types::EpicRecord>::desc() {
  using R = milestone_types::EpicRecord;
  // An epic is identified by its prefix, which the roadmap sequence refers to. Nothing here checks
  // that milestone_id names a stored milestone.
  static const StructDesc& d = *new StructDesc("EpicRecord",
                            {
                                field<&R::prefix>("prefix", Need::Required, Omit::Never),
                                field<&R::name>("name", Need::Required, Omit::Never),
                                field<&R::description>("description", Need::Defaulted, Omit::WhenDefault),
                                field<&R::milestone_id>("milestone_id", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

const StructDesc& RecordSpec<milestone_types::MilestoneRegistry>::desc() {
  using R = milestone_types::MilestoneRegistry;
  // An empty list writes no key, and a missing key reads back as an empty list, so both forms give
  // the same registry.
  static const StructDesc& d = *new StructDesc("MilestoneRegistry",
                            {
                                field<&R::entries>("entries", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

const StructDesc& RecordSpec<milestone_types::EpicRegistry>::desc() {
  using R = milestone_types::EpicRegistry;
  static const StructDesc& d = *new StructDesc("EpicRegistry", {
                                                field<&R::entries>("entries", Need::Defaulted, Omit::WhenDefault),
                                            });
  return d;
}

const StructDesc& RecordSpec<milestone_types::RoadmapStore>::desc() {
  using R = milestone_types::RoadmapStore;
  // The sequence holds plain strings, not nested records, so it needs no description of an element
  // type.
  static const StructDesc& d = *new StructDesc("RoadmapStore", {
                                                field<&R::sequence>("sequence", Need::Defaulted, Omit::WhenDefault),
                                            });
  return d;
}

const StructDesc& RecordSpec<milestone_types::VersionConfig>::desc() {
  using R = milestone_types::VersionConfig;
  // Both keys are required, so the Cargo default of the struct does not stand in for a missing
  // source_kind.
  static const StructDesc& d = *new StructDesc("VersionConfig", {
                                                 field<&R::source_file>("source_file", Need::Required, Omit::Never),
                                                 field<&R::source_kind>("source_kind", Need::Required, Omit::Never),
                                             });
  return d;
}

const StructDesc& RecordSpec<milestone_types::VersionHistoryEntry>::desc() {
  using R = milestone_types::VersionHistoryEntry;
  // This describes the in-memory type itself, since the stored name is only an alias; a member
  // added there is not stored until it gets a line here.
  static const StructDesc& d = *new StructDesc("VersionHistoryEntry",
                            {
                                field<&R::version>("version", Need::Required, Omit::Never),
                                field<&R::subject_kind>("subject_kind", Need::Required, Omit::Never),
                                field<&R::subject_id>("subject_id", Need::Required, Omit::Never),
                                field<&R::subject_name>("subject_name", Need::Required, Omit::Never),
                                field<&R::recorded_at>("recorded_at", Need::Required, Omit::Never),
                            });
  return d;
}

const StructDesc& RecordSpec<milestone_types::VersionHistoryStore>::desc() {
  using R = milestone_types::VersionHistoryStore;
  // The elements are written through the entry description above, so a change there alters the
  // stored history too.
  static const StructDesc& d = *new StructDesc("VersionHistoryStore",
                            {
                                field<&R::entries>("entries", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

}  // namespace base::toml::record_codec
