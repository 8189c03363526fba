#pragma once
// Stored decision records and in-memory decisions. The record's summary and rationale are
// only fallbacks for the statement and the supporting note, and are written back as
// copies of them; blank fields load as "None.".

#include "src/model/model_types.hpp"
#include "src/model/project_store/decision_types.hpp"

namespace olvet::model::workspace::workspace_store::decision_mapping {

model_types::Decision decision_record_to_model(const project_store::decision_types::DecisionRecord& record);
project_store::decision_types::DecisionRecord decision_to_record(const model_types::Decision& decision);

}  // namespace olvet::model::workspace::workspace_store::decision_mapping
