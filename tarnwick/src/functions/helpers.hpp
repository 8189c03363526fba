#pragma once
// Readers the function builders share: parameters and their counts per language,
// return types, body tokens, Rust self fields, the TypeScript export test and C/C++
// declarator names. None keeps state and none fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/ancestors.hpp"
#include "tarnwick/src/functions/model.hpp"

struct TSNode;

namespace tarnwick::functions::helpers {

using model::ParameterDef;
using model::ReturnCategory;
using model::ReturnType;

// The node text; empty when not valid.
std::string text_for(TSNode node, std::string_view source);
// Absent without a child under `field`; else its text (empty when not valid).
std::optional<std::string> child_text(TSNode node, std::string_view source, std::string_view field);
// The first field_identifier, type_identifier or identifier with non-empty trimmed text, pre-order.
std::optional<std::string> first_identifier(TSNode node, std::string_view source);
std::optional<std::string> function_name_from_declarator(TSNode node, std::string_view source);

// TypeScript and JavaScript only: the node or one of its four nearest ancestors is exported.
bool node_is_exported(TSNode node, std::string_view source, std::string_view ext, tree_walk::Ancestors ancestors);

std::uint64_t count_body_tokens(std::string_view body);
std::vector<std::string> extract_self_field_accesses(TSNode body, std::string_view source);
void collect_field_accesses(TSNode node, std::string_view source, std::vector<std::string>& out);

std::optional<ReturnType> make_return_type(std::string_view text);
// None for the texts that mean "returns nothing".
std::optional<ReturnCategory> classify_return_type(std::string_view trimmed);
bool has_top_level_comma(std::string_view text);

std::vector<ParameterDef> extract_rust_parameters(TSNode parameters, std::string_view source);
std::uint64_t count_rust_parameters(TSNode parameters);
std::vector<ParameterDef> extract_python_parameters_typed(TSNode parameters, std::string_view source);
std::uint64_t count_python_parameters(TSNode parameters);
std::vector<ParameterDef> extract_typescript_parameters(TSNode parameters, std::string_view source);
std::uint64_t count_generic_parameters(TSNode parameters);
std::vector<ParameterDef> extract_swift_parameters(TSNode declaration, std::string_view source);
std::vector<ParameterDef> extract_go_parameters(TSNode parameters, std::string_view source);
std::uint64_t count_go_parameters(TSNode parameters);
std::vector<ParameterDef> extract_cpp_parameters_typed(TSNode declarator, std::string_view source);
std::uint64_t count_cpp_parameters(TSNode declarator, std::string_view source);
ParameterDef parse_cpp_param_segment(std::string_view segment);

// The same scans over a declarator's text.
std::vector<ParameterDef> cpp_parameters_of_text(std::string_view text);
std::uint64_t count_cpp_parameters_of_text(std::string_view text);

}  // namespace tarnwick::functions::helpers
