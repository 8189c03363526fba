// The field tables of store.meta and the record header, apart from the record layer's
// code: their codec instantiations are most of what compiling them costs.

#include "src/model/project_store/shard.hpp"

// ----- field tables -------------------------------------------------------------------

namespace base::toml::record_codec {

namespace shard = olvet::model::project_store::shard;

// All three tiers pair Defaulted with WhenDefault, so a tier still at its default is left out of
// the text and its absence reads back as that same default.
const StructDesc& RecordSpec<shard::RetiredModelTierMap>::desc() {
  using R = shard::RetiredModelTierMap;
  // Built on the first call and shared by later ones; C++ makes this initialization thread-safe.
  // The object is allocated and not deleted, so the reference stays valid even while other statics
  // are destroyed at exit.
  static const StructDesc& d = *new StructDesc("RetiredModelTierMap", {
                                                       field<&R::frontier>("frontier", Need::Defaulted, Omit::WhenDefault),
                                                       field<&R::standard>("standard", Need::Defaulted, Omit::WhenDefault),
                                                       field<&R::cheap>("cheap", Need::Defaulted, Omit::WhenDefault),
                                                   });
  return d;
}

// Required goes with Never here, and Defaulted with WhenDefault. Keep the pairs together: a field
// that may be omitted at its default must also be accepted when absent, or a saved meta could not
// be loaded again.
const StructDesc& RecordSpec<shard::StoreMeta>::desc() {
  using R = shard::StoreMeta;
  // Two of the fields written even at their defaults steer the save: metadata carries the
  // generation that write_meta_guarded compares with the disk and raises, and schema the
  // wire_format_version it encodes with.
  static const StructDesc& d = *new StructDesc(
      "StoreMeta",
      {
          field<&R::schema>("schema", Need::Required, Omit::Never),
          field<&R::project>("project", Need::Required, Omit::Never),
          field<&R::labels>("labels", Need::Required, Omit::Never),
          field<&R::documents>("documents", Need::Required, Omit::Never),
          field<&R::linked_projects>("linked_projects", Need::Required, Omit::Never),
          field<&R::plan>("plan", Need::Required, Omit::Never),
          field<&R::version_config>("version_config", Need::Defaulted, Omit::WhenDefault),
          field<&R::version_history>("version_history", Need::Defaulted, Omit::WhenDefault),
          field<&R::roadmap>("roadmap", Need::Required, Omit::Never),
          field<&R::home_hero_activity>("home_hero_activity", Need::Defaulted, Omit::WhenDefault),
          field<&R::model_tier_map>("model_tier_map", Need::Defaulted, Omit::WhenDefault),
          field<&R::work_style>("work_style", Need::Defaulted, Omit::WhenDefault),
          field<&R::scope_enforcement>("scope_enforcement", Need::Defaulted, Omit::WhenDefault),
          field<&R::metadata>("metadata", Need::Required, Omit::Never),
          field<&R::named_plans>("named_plans", Need::Required, Omit::Never),
          field<&R::charter>("charter", Need::Defaulted, Omit::WhenDefault),
      });
  return d;
}

// No header field has a fallback: each is written whatever its value, so an absent one can be told
// from one that holds its default.
const StructDesc& RecordSpec<shard::ShardHeader>::desc() {
  using R = shard::ShardHeader;
  static const StructDesc& d = *new StructDesc("ShardHeader", {
                                               field<&R::magic>("magic", Need::Required, Omit::Never),
                                               field<&R::format_version>("format_version", Need::Required, Omit::Never),
                                               field<&R::checksum>("checksum", Need::Required, Omit::Never),
                                           });
  return d;
}

}  // namespace base::toml::record_codec
