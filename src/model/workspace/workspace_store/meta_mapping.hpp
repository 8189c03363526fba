/*
 * Declares paired conversions that keep the storage types apart from the model types the rest of
 * the program works with. Each function takes its source by const reference and returns a new
 * value, so the source is left unchanged. A field added to one side has to be carried by both
 * functions of its pair, or a load followed by a save loses it.
 */
#pragma once
// Field-for-field copies between the stored epic, person, milestone and version history
// records and their in-memory values.

#include "src/model/model_types.hpp"
#include "src/model/project_store/milestone_types.hpp"
#include "src/model/project_store/people_types.hpp"

namespace olvet::model::workspace::workspace_store::meta_mapping {

model_types::Epic epic_record_to_model(const project_store::milestone_types::EpicRecord& record);
project_store::milestone_types::EpicRecord epic_to_record(const model_types::Epic& epic);

model_types::Person person_record_to_model(const project_store::people_types::PersonRecord& record);
project_store::people_types::PersonRecord person_to_record(const model_types::Person& person);

model_types::Milestone milestone_record_to_model(const project_store::milestone_types::MilestoneRecord& record);
project_store::milestone_types::MilestoneRecord milestone_to_record(const model_types::Milestone& milestone);

model_types::VersionHistoryEntry version_history_record_to_model(
    const project_store::milestone_types::VersionHistoryEntry& record);
project_store::milestone_types::VersionHistoryEntry version_history_to_record(
    const model_types::VersionHistoryEntry& entry);

}  // namespace olvet::model::workspace::workspace_store::meta_mapping
