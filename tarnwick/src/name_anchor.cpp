#include "tarnwick/src/name_anchor.hpp"

#include <tree_sitter/api.h>

#include <string_view>

namespace tarnwick::name_anchor {

namespace {

bool is_ident_like(TSNode node) {
  const std::string_view kind = ts_node_type(node);
  for (std::string_view k : {"identifier", "type_identifier", "field_identifier", "simple_identifier",
                             "qualified_identifier", "operator_name", "destructor_name"}) {
    if (kind == k) return true;
  }
  return false;
}

AnchorPosition start_of(TSNode node) {
  const TSPoint p = ts_node_start_point(node);
  return AnchorPosition{std::uint64_t{p.row} + 1, p.column};
}

}  // namespace

std::optional<TSNode> first_ident_like(const TSNode& node) {
  // Depth-first with a cursor; the first hit in pre-order wins.
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  std::optional<TSNode> found;
  std::size_t depth = 0;
  for (;;) {
    const TSNode current = ts_tree_cursor_current_node(&cursor);
    if (is_ident_like(current)) {
      found = current;
      break;
    }
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      continue;
    }
    bool done = false;
    for (;;) {
      if (depth == 0) {
        done = true;
        break;
      }
      if (ts_tree_cursor_goto_next_sibling(&cursor)) break;
      ts_tree_cursor_goto_parent(&cursor);
      --depth;
    }
    if (done) break;
  }
  ts_tree_cursor_delete(&cursor);
  return found;
}

AnchorPosition name_anchor(const TSNode& declaration) {
  const TSNode name = ts_node_child_by_field_name(declaration, "name", 4);
  if (!ts_node_is_null(name)) return start_of(first_ident_like(name).value_or(name));
  const TSNode declarator = ts_node_child_by_field_name(declaration, "declarator", 10);
  if (!ts_node_is_null(declarator)) {
    if (auto ident = first_ident_like(declarator)) return start_of(*ident);
  }
  return start_of(first_ident_like(declaration).value_or(declaration));
}

}  // namespace tarnwick::name_anchor
