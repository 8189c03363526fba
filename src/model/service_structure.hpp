#pragma once
// The project's structure beyond single issues: which issues make up an epic.

#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::model::service_structure {

// True when the id is the prefix directly followed by "-" (EPX-12 is in EPX, not in EP).
bool issue_in_epic(std::string_view issue_id, std::string_view prefix);

// The issues of the epic with this prefix, in the given order.
std::vector<model_types::Issue> epic_issue_summary(const std::vector<model_types::Issue>& issues,
                                                   std::string_view prefix);

}  // namespace olvet::model::service_structure
