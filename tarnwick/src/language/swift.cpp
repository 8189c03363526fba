/*
 * Walks a tree-sitter tree in pre-order and records a visibility for each node that declares a
 * name. Names come from the node's kind and children, visibilities from its modifier children, and
 * the source text is cut by the nodes' byte ranges. The map is keyed by the bare name, so
 * declarations in different scopes share an entry and the later one in document order stays.
 */
#include "tarnwick/src/language/swift.hpp"

#include <tree_sitter/api.h>

#include <optional>
#include <string>

#include "base/src/unicode.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/tree_walk.hpp"

namespace tarnwick::language::swift {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx. In `é`, bytes C3 A9, offset 1 is refused since
// A9 & C0 is 80. The end of the text is tested first, as there is no byte to read there.
bool on_char_boundary(std::string_view text, std::size_t offset) {
  return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// The node's text, or none when its byte range does not lie on character
// boundaries inside the text.
std::optional<std::string_view> node_text(TSNode node, std::string_view text) {
  const std::size_t start = ts_node_start_byte(node);
  const std::size_t end = ts_node_end_byte(node);
  // The range tests come first, so the boundary tests only see offsets up to the text's size.
  if (start > end || end > text.size() || !on_char_boundary(text, start) || !on_char_boundary(text, end)) {
    return std::nullopt;
  }
  return text.substr(start, end - start);
}

std::optional<TSNode> first_named_child_of_kind(TSNode node, std::string_view kind) {
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(node, i);
    if (kind == ts_node_type(child)) return child;
  }
  return std::nullopt;
}

std::optional<std::string> trimmed_text(TSNode node, std::string_view text) {
  auto t = node_text(node, text);
  if (!t) return std::nullopt;
  return std::string(base::unicode::trim_view(*t));
}

std::optional<std::string> declared_name(TSNode node, std::string_view text) {
  const std::string_view kind = ts_node_type(node);
  // Initializers and deinitializers have no name of their own, so fixed names stand in and all
  // initializers of a text share the key `init`.
  if (kind == "init_declaration") return std::string("init");
  if (kind == "deinit_declaration") return std::string("deinit");
  if (kind == "class_declaration" || kind == "protocol_declaration" || kind == "function_declaration") {
    TSNode name = ts_node_child_by_field_name(node, "name", 4);
    if (ts_node_is_null(name)) return std::nullopt;
    return trimmed_text(name, text);
  }
  if (kind == "property_declaration") {
    auto pattern = first_named_child_of_kind(node, "pattern");
    if (!pattern) return std::nullopt;
    auto ident = first_named_child_of_kind(*pattern, "simple_identifier");
    if (!ident) return std::nullopt;
    return trimmed_text(*ident, text);
  }
  return std::nullopt;
}

// Every node in document order.
void collect(TSNode root, std::string_view text, VisibilityMap& map) {
  tree_walk::preorder(root, [&](TSNode node) {
    if (auto name = declared_name(node, text)) insert(map, std::move(*name), decl_visibility(node, text));
    return tree_walk::Step::Descend;
  });
}

}  // namespace

VisibilityMap extract_symbol_visibilities(std::string_view text) {
  std::optional<facts::SyntaxTree> tree = facts::parse_tree_for_ext("swift", text);
  if (!tree || !*tree) return {};
  VisibilityMap map;
  // The nodes point into the tree, so `tree` has to outlive the walk.
  collect_visibilities(ts_tree_root_node(tree->get()), text, map);
  return map;
}

void collect_visibilities(const TSNode& node, std::string_view text, VisibilityMap& map) { collect(node, text, map); }

Visibility decl_visibility(const TSNode& node, std::string_view text) {
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(node, i);
    const std::string_view kind = ts_node_type(child);
    if (kind == "modifiers") {
      // A `modifiers` node without a visibility entry does not end the search; later children are
      // still looked at.
      if (auto vis = first_named_child_of_kind(child, "visibility_modifier")) return parse_vis(*vis, text);
    } else if (kind == "visibility_modifier") {
      return parse_vis(child, text);
    }
  }
  return Visibility::Internal;
}

Visibility parse_vis(const TSNode& node, std::string_view text) {
  auto raw = node_text(node, text);
  if (!raw) return Visibility::Internal;
  const std::string_view vis = base::unicode::trim_view(*raw);
  if (vis == "open") return Visibility::Public;
  if (vis.size() >= 6 && vis.starts_with("public")) return Visibility::Public;
  // The whole text must match here, so `private(set)` falls through to Internal.
  if (vis == "fileprivate" || vis == "private") return Visibility::Private;
  return Visibility::Internal;
}

}  // namespace tarnwick::language::swift
