/*
 * Declares the questions a walk over a syntax tree asks of one node at a time, answered for the
 * language Group passed along with it. group_of picks that Group from a file extension and may
 * yield none. Yes/no tests such as is_call_node pair with extractors such as callee_parts, whose
 * optional result leaves room for a node without a usable name.
 */
#pragma once
// Per-language answers of the call walk: scopes, functions, calls, values, type
// references and indirect activation sites.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/src/ancestors.hpp"

// Only forward declared, so code that passes a node by value must also include the tree-sitter
// header.
struct TSNode;

namespace tarnwick::calls::languages {

enum class Group : std::uint8_t { Cpp, Rust, Go, Python, Script, Swift };
std::optional<Group> group_of(std::string_view ext);

// has_receiver stands apart from receiver, so a call can be marked as having a receiver even when
// no text for it is held.
struct CalleeParts {
  std::string name;
  std::optional<std::string> receiver;
  bool has_receiver = false;

  friend bool operator==(const CalleeParts&, const CalleeParts&) = default;
};

std::optional<std::string> scope_name(TSNode node, std::string_view text, Group group);
bool is_function_node(TSNode node, Group group);
std::optional<std::string> function_name(TSNode node, std::string_view text, Group group);
bool is_call_node(TSNode node, Group group);
std::optional<CalleeParts> callee_parts(TSNode node, std::string_view text, Group group);
std::string clean_segment(std::string_view text);
// Splits a callee text (white space already removed) at its last separator.
std::optional<CalleeParts> split_callee_text(std::string_view text);
bool is_value_use_node(TSNode node, tree_walk::Ancestors ancestors, Group group);
bool is_data_value_use_node(TSNode node, tree_walk::Ancestors ancestors, Group group);
std::optional<CalleeParts> value_use_parts(TSNode node, std::string_view text);
bool is_type_reference_node(TSNode node, tree_walk::Ancestors ancestors, Group group);
std::optional<std::string> type_reference_name(TSNode node, std::string_view text, Group group);
bool is_opaque_call_site(TSNode node, std::string_view text, Group group);
std::string opaque_site_kind(TSNode node, Group group);
std::optional<std::string> rust_macro_name(TSNode node, std::string_view text);
bool is_inert_rust_macro(TSNode node, std::string_view text);
bool rust_macro_takes_format_args(TSNode node, std::string_view text);
std::optional<TSNode> last_named_child(TSNode node);

}  // namespace tarnwick::calls::languages
