#pragma once
// The scope names the function walk keeps, and the decorators of a Python function.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/ancestors.hpp"

struct TSNode;

namespace tarnwick::functions::scopes {

// The name of the scope the node opens (a class, impl block or namespace), or none.
std::optional<std::string> scope_name(TSNode node, std::string_view source, std::string_view ext);

// Decorator names of a Python function whose parent is a decorated definition, in order.
std::vector<std::string> python_decorators(TSNode function, std::string_view source, tree_walk::Ancestors ancestors);

}  // namespace tarnwick::functions::scopes
