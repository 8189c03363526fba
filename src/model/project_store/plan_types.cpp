/*
 * Field tables for the four plan types, which the record codec walks to write a value as TOML and
 * to read it back. Each desc() builds its table on the first call and hands out the same one from
 * then on. The order of the fields counts as well as their names: format 2 checksums in shard.cpp
 * are taken over text rendered in declared order from the decoded value, so a renamed, moved or
 * newly written key changes them for files already stored.
 */
#include "src/model/project_store/plan_types.hpp"

namespace base::toml::record_codec {

namespace plan_types = olvet::model::project_store::plan_types;

const StructDesc& RecordSpec<plan_types::PlanEntryStore>::desc() {
  using R = plan_types::PlanEntryStore;
  // Allocated and never freed, so the table stays valid for code that still runs while static
  // objects are destroyed.
  static const StructDesc& d = *new StructDesc("PlanEntryStore",
                            {
                                field<&R::project_id>("project_id", Need::Required, Omit::Never),
                                field<&R::project_key>("project_key", Need::Required, Omit::Never),
                                field<&R::issue_id>("issue_id", Need::Required, Omit::Never),
                                field<&R::sort_order>("sort_order", Need::Required, Omit::Never),
                            });
  return d;
}

const StructDesc& RecordSpec<plan_types::PlanStore>::desc() {
  using R = plan_types::PlanStore;
  // A plan without entries is written with no `entries` key, and reading such a record gives the
  // empty list back.
  static const StructDesc& d = *new StructDesc("PlanStore", {
                                             field<&R::entries>("entries", Need::Defaulted, Omit::WhenDefault),
                                         });
  return d;
}

const StructDesc& RecordSpec<plan_types::NamedPlanRecord>::desc() {
  using R = plan_types::NamedPlanRecord;
  static const StructDesc& d = *new StructDesc("NamedPlanRecord",
                            {
                                field<&R::plan_id>("plan_id", Need::Required, Omit::Never),
                                field<&R::name>("name", Need::Required, Omit::Never),
                                field<&R::entries>("entries", Need::Defaulted, Omit::WhenDefault),
                                field<&R::archived>("archived", Need::Defaulted, Omit::WhenDefault),
                                field<&R::milestone_id>("milestone_id", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

const StructDesc& RecordSpec<plan_types::NamedPlansStore>::desc() {
  using R = plan_types::NamedPlansStore;
  static const StructDesc& d = *new StructDesc("NamedPlansStore",
                            {
                                field<&R::active_plan_id>("active_plan_id", Need::Defaulted, Omit::WhenDefault),
                                field<&R::plans>("plans", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

}  // namespace base::toml::record_codec
