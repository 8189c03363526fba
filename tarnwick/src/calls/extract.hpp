#pragma once
// The call walk: calls, value uses, type references and indirect activation sites,
// attributed to their functions and resolved within the file.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnwick/src/calls/model.hpp"
#include "tarnwick/src/functions/model.hpp"
#include "tarnwick/src/types/model.hpp"

struct TSNode;

namespace tarnwick::calls::extract {

using model::CallExtraction;
using model::CallSite;

// Function name -> the file's records of that name, in record order.
using FunctionIndex = std::unordered_map<std::string, std::vector<const functions::model::FunctionDef*>>;
FunctionIndex function_index(const std::vector<functions::model::FunctionDef>& functions);

// The calls of the file from this thread's facts bundle.
CallExtraction extract_calls(std::string_view path, std::string_view text);

CallExtraction calls_from_root(TSNode root, std::string_view text, std::string_view ext,
                               const std::vector<functions::model::FunctionDef>& functions,
                               const std::vector<types::model::TypeDef>& types);

std::optional<std::string> resolve_callee(std::string_view name, const std::optional<std::string>& receiver,
                                          bool has_receiver, const FunctionIndex& index);

// The names a Rust format string interpolates, consecutive repeats removed.
std::vector<std::string> format_names(std::string_view literal);
std::optional<std::string> leading_identifier(std::string_view text);

}  // namespace tarnwick::calls::extract
