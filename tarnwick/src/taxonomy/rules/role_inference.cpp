#include "tarnwick/src/taxonomy/rules/role_inference.hpp"

#include <algorithm>

namespace tarnwick::taxonomy::rules::role_inference {

void push_role(std::vector<std::string>& roles, std::string_view label) {
  if (std::find(roles.begin(), roles.end(), label) == roles.end()) roles.emplace_back(label);
}

}  // namespace tarnwick::taxonomy::rules::role_inference
