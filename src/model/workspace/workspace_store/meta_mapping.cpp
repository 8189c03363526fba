/*
 * Converts epics, people, milestones and version history entries between their stored and
 * in-memory types, with one function for each direction. The functions share no state and check
 * nothing, so empty strings and absent values pass through as they are. The milestone status is
 * the one value translated rather than copied.
 */
#include "src/model/workspace/workspace_store/meta_mapping.hpp"

namespace olvet::model::workspace::workspace_store::meta_mapping {

namespace milestone_types = project_store::milestone_types;
namespace people_types = project_store::people_types;

// The braces fill the result by position, here and in the functions below. The order must follow
// the target type's declaration, since two swapped strings would still compile.
model_types::Epic epic_record_to_model(const milestone_types::EpicRecord& r) {
  return {r.prefix, r.name, r.description, r.milestone_id};
}
milestone_types::EpicRecord epic_to_record(const model_types::Epic& e) {
  return {e.prefix, e.name, e.description, e.milestone_id};
}

model_types::Person person_record_to_model(const people_types::PersonRecord& r) {
  return {r.user_id, r.name, r.avatar, r.title, r.bio};
}
people_types::PersonRecord person_to_record(const model_types::Person& p) {
  return {p.user_id, p.name, p.avatar, p.title, p.bio};
}

model_types::Milestone milestone_record_to_model(const milestone_types::MilestoneRecord& r) {
  // The two layers have separate status enums, so the value is chosen by name. Whatever is not
  // Closed becomes Open.
  const auto status = r.status == milestone_types::MilestoneStatus::Closed ? model_types::MilestoneStatus::Closed
                                                                            : model_types::MilestoneStatus::Open;
  return {r.milestone_id, r.title, status, r.target_version, r.recorded_at, r.closed_at};
}
milestone_types::MilestoneRecord milestone_to_record(const model_types::Milestone& m) {
  // Mirrors the test in milestone_record_to_model; a status added to either enum would turn into
  // Open here until both are extended.
  const auto status = m.status == model_types::MilestoneStatus::Closed ? milestone_types::MilestoneStatus::Closed
                                                                        : milestone_types::MilestoneStatus::Open;
  return {m.milestone_id, m.title, status, m.target_version, m.recorded_at, m.closed_at};
}

model_types::VersionHistoryEntry version_history_record_to_model(const milestone_types::VersionHistoryEntry& r) {
  return {r.version, r.subject_kind, r.subject_id, r.subject_name, r.recorded_at};
}
milestone_types::VersionHistoryEntry version_history_to_record(const model_types::VersionHistoryEntry& e) {
  return {e.version, e.subject_kind, e.subject_id, e.subject_name, e.recorded_at};
}

}  // namespace olvet::model::workspace::workspace_store::meta_mapping
