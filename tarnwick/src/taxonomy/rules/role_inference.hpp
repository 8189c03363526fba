#pragma once
// Role labels added beside the rule roles.

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::taxonomy::rules::role_inference {

// Appends the label unless the list holds it already.
void push_role(std::vector<std::string>& roles, std::string_view label);

}  // namespace tarnwick::taxonomy::rules::role_inference
