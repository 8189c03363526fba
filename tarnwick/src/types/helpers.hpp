#pragma once
// Node readers and the field, serde and Go tag rules the type builders share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnwick/src/types/model.hpp"

struct TSNode;

namespace tarnwick::types::helpers {

using model::FieldDef;

// Owner name -> number of function records with that scope.
using MethodCounts = std::unordered_map<std::string, std::uint64_t>;
std::uint64_t methods_of(const MethodCounts& counts, const std::string& name);

std::optional<std::string> child_text(TSNode node, std::string_view text, std::string_view field);
std::string text_for(TSNode node, std::string_view text);
// identifier, type_identifier, field_identifier or property_identifier, pre-order.
std::optional<std::string> first_identifier(TSNode node, std::string_view text);

// The rename_all rule of a serde container attribute.
std::optional<std::string> serde_rename_all(std::string_view attribute);
// The field rename of a serde attribute (not rename_all).
std::optional<std::string> serde_rename(std::string_view attribute);
// What follows a leading double quote up to the next one.
std::optional<std::string> extract_quoted_str(std::string_view text);
// A field's wire name under a container rule; none for the rules that keep names.
std::optional<std::string> apply_rename_rule(std::string_view rule, std::string_view name);

std::vector<FieldDef> extract_rust_struct_fields(TSNode node, std::string_view text,
                                                 const std::optional<std::string>& rename_rule);

std::optional<std::string> go_json_tag_wire_name(std::string_view tag);

}  // namespace tarnwick::types::helpers
