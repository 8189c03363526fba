#pragma once
// The type declarations of a file.

#include <string_view>
#include <vector>

#include "tarnwick/src/functions/model.hpp"
#include "tarnwick/src/types/helpers.hpp"
#include "tarnwick/src/types/model.hpp"

struct TSNode;

namespace tarnwick::types::extract {

using model::TypeDef;

// The types of the file from this thread's facts bundle.
std::vector<TypeDef> extract_types(std::string_view path, std::string_view text);

// The walk with the file's method counts; C and C++ keep the first record of each name.
std::vector<TypeDef> types_from_root(TSNode root, std::string_view text, std::string_view path, std::string_view ext,
                                     const std::vector<functions::model::FunctionDef>& functions);

void walk(TSNode node, std::string_view text, std::string_view path, std::string_view ext,
          const helpers::MethodCounts& counts, std::vector<TypeDef>& out);

}  // namespace tarnwick::types::extract
