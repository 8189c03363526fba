/*
 * Chooses the source position that stands for a declaration, by narrowing the node to an
 * identifier inside it. The last fallback is the declaration itself, so a position results even
 * when no identifier is found.
 */
#include "tarnwick/src/name_anchor.hpp"

#include <tree_sitter/api.h>

#include <string_view>

#include "tarnwick/src/tree_walk.hpp"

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
  // Tree-sitter rows count from 0, hence the added 1; the column stays a zero-based byte offset.
  const TSPoint p = ts_node_start_point(node);
  return AnchorPosition{std::uint64_t{p.row} + 1, p.column};
}

}  // namespace

std::optional<TSNode> first_ident_like(const TSNode& node) {
  // The first hit in pre-order wins.
  std::optional<TSNode> found;
  tree_walk::preorder(node, [&](TSNode current) {
    if (!is_ident_like(current)) return tree_walk::Step::Descend;
    found = current;
    return tree_walk::Step::Stop;
  });
  return found;
}

AnchorPosition name_anchor(const TSNode& declaration) {
  const TSNode name = ts_node_child_by_field_name(declaration, "name", 4);
  if (!ts_node_is_null(name)) return start_of(first_ident_like(name).value_or(name));
  // The declarator is tried before the whole node because a return type comes earlier in
  // pre-order: in `Foo *run()` a full search would stop at `Foo`.
  const TSNode declarator = ts_node_child_by_field_name(declaration, "declarator", 10);
  if (!ts_node_is_null(declarator)) {
    if (auto ident = first_ident_like(declarator)) return start_of(*ident);
  }
  return start_of(first_ident_like(declaration).value_or(declaration));
}

}  // namespace tarnwick::name_anchor
