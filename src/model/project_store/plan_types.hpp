/*
 * Plain value types for the plans in store.meta, together with the RecordSpec declarations that
 * let the record codec read and write them. An entry points at an issue by its project and issue
 * ids and carries its own place in the plan. PlanStore holds only entries, while NamedPlansStore
 * holds whole plans and tells which of them is active.
 */
#pragma once
// The stored work plans: the default plan and the named plans kept in store.meta.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/src/toml/record_codec.hpp"

namespace olvet::model::project_store::plan_types {

struct PlanEntryStore {
  std::string project_id;
  std::string project_key;
  std::string issue_id;
  // The place in the plan; a join in record_join.cpp numbers the entries again from 0.
  std::uint32_t sort_order = 0;

  friend bool operator==(const PlanEntryStore&, const PlanEntryStore&) = default;
};

// The default plan.
struct PlanStore {
  std::vector<PlanEntryStore> entries;

  friend bool operator==(const PlanStore&, const PlanStore&) = default;
};

struct NamedPlanRecord {
  std::string plan_id;
  std::string name;
  std::vector<PlanEntryStore> entries;
  bool archived = false;
  std::optional<std::string> milestone_id;

  friend bool operator==(const NamedPlanRecord&, const NamedPlanRecord&) = default;
};

struct NamedPlansStore {
  std::optional<std::string> active_plan_id;  // absent: the default plan is active
  std::vector<NamedPlanRecord> plans;

  friend bool operator==(const NamedPlansStore&, const NamedPlansStore&) = default;
};

}  // namespace olvet::model::project_store::plan_types

namespace base::toml::record_codec {

// These specialisations must be declared before the codec is first used on the types, or the
// primary template would be taken instead.
template <>
struct RecordSpec<olvet::model::project_store::plan_types::PlanEntryStore> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::plan_types::PlanStore> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::plan_types::NamedPlanRecord> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::plan_types::NamedPlansStore> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
