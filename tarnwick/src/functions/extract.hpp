#pragma once
// The functions of a file: the walk that collects their records, with the liveness
// verdict and the C/C++ invisibility reason it adds to each.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/functions/model.hpp"

struct TSNode;

namespace tarnwick::functions::extract {

using model::FunctionDef;
using model::Metadata;

// The functions of the file from this thread's facts bundle (parsed once per file).
std::vector<FunctionDef> extract_functions(std::string_view path, std::string_view source);

// The records of the tree in pre-order.
// With `declarations`, that receives what a C or C++ header declares without a body.
std::vector<FunctionDef> functions_from_root(TSNode root, std::string_view source, std::string_view ext,
                                            std::vector<FunctionDef>* declarations = nullptr);

// The walk from `node` with an empty scope stack, appending to `out` (and what a
// header declares without a body to `declarations`, when given).
void walk(TSNode node, std::string_view source, std::string_view ext, std::vector<FunctionDef>& out,
          std::vector<FunctionDef>* declarations = nullptr);

// True: called by the language's syntax or runtime ("syntax_invoked").
bool classify_function_liveness(std::string_view name, std::string_view ext, const std::optional<std::string>& scope,
                                const Metadata& metadata);

// Every character one of "+-*/%<>=!&|^~?".
bool is_operator(std::string_view name);

bool has_decorator_child(TSNode node);
bool enclosing_type_is_activated(TSNode node);

}  // namespace tarnwick::functions::extract
