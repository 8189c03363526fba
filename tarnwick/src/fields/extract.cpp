/*
 * Records where a file reads, writes or destructures fields. The walk goes through the tree in
 * preorder and passes on nodes of candidate kinds; the language chosen by the extension then
 * decides which child is the field name and which the receiver. One or two ancestors settle
 * whether an access is a write. Nodes and text views are borrowed, so tree and source must stay
 * alive during the walk, while the records own their strings.
 */
#include "tarnwick/src/fields/extract.hpp"

#include "base/src/unicode.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::fields {

using model::FieldAccess;
using model::FieldAccessKind;
using model::FieldAccessSpan;
using syntax_node::field;
using syntax_node::is;
using syntax_node::is_any;
using tree_walk::Ancestors;

// The end byte is exclusive, as tree-sitter reports it.
FieldAccessSpan FieldAccessSpan::from_node(TSNode node) {
  return FieldAccessSpan{ts_node_start_byte(node), ts_node_end_byte(node), syntax_node::start_line(node),
                         syntax_node::end_line(node)};
}

namespace languages {

namespace {

// Compares extents, not node identity. Only the first argument may be null, which happens when the
// parent has no such child.
bool same_range(TSNode a, TSNode b) {
  return !ts_node_is_null(a) && ts_node_start_byte(a) == ts_node_start_byte(b) &&
         ts_node_end_byte(a) == ts_node_end_byte(b);
}

std::optional<FieldAccess> make(TSNode node, TSNode name, TSNode receiver, std::string_view text, bool in_test,
                                FieldAccessKind access) {
  if (ts_node_is_null(name)) return std::nullopt;
  const std::string_view n = syntax_node::text(name, text);
  if (n.empty()) return std::nullopt;
  std::optional<std::string> r;
  // A null receiver leaves the optional unset, which sets patterns apart from accesses on an
  // expression.
  if (!ts_node_is_null(receiver)) r = std::string(syntax_node::text(receiver, text));
  return FieldAccess{std::move(r), std::string(n), FieldAccessSpan::from_node(node), in_test, access};
}

FieldAccessKind read_or_write(TSNode node, Ancestors a) {
  return is_write_target(node, a) ? FieldAccessKind::Write : FieldAccessKind::Read;
}

TSNode first_named(TSNode node) {
  // A zeroed TSNode counts as null for tree-sitter, so a node without named children leads make to
  // produce no record.
  TSNode found{};
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (!ts_node_is_named(child)) return true;
    found = child;
    return false;
  });
  return found;
}

}  // namespace

bool is_write_target(TSNode node, Ancestors a) {
  if (a.empty()) return false;
  // Index 1 is the parent and 2 the grandparent. In a.b.c = 1 the outer access is the left side
  // and so a write, while the parent of a.b is another access, which makes it a read.
  const TSNode parent = a.at(1);
  if (is_any(parent, {"assignment", "augmented_assignment", "assignment_statement", "assignment_expression",
                      "compound_assignment_expr"}) &&
      same_range(field(parent, "left"), node)) {
    return true;
  }
  // Go puts the targets of an assignment in a list: in a.x, b.y = 1, 2 both accesses have that
  // list as parent, and the list is the left side. The count check keeps at(2) within the
  // ancestors.
  if (is(parent, "expression_list") && a.count >= 2) {
    const TSNode grand = a.at(2);
    return is(grand, "assignment_statement") && same_range(field(grand, "left"), parent);
  }
  return false;
}

std::optional<FieldAccess> go_access(TSNode node, std::string_view text, bool in_test, Ancestors a) {
  if (!is(node, "selector_expression")) return std::nullopt;
  return make(node, field(node, "field"), field(node, "operand"), text, in_test, read_or_write(node, a));
}

std::optional<FieldAccess> access_from_node(TSNode node, std::string_view text, std::string_view ext, bool in_test,
                                            Ancestors a) {
  using L = semantic_language::SemanticLanguage;
  const auto lang = semantic_language::from_ext(ext);
  if (!lang) return std::nullopt;
  const std::string_view k = syntax_node::kind(node);
  switch (*lang) {
    case L::Rust:
      if (k == "field_expression") {
        return make(node, field(node, "field"), field(node, "value"), text, in_test, read_or_write(node, a));
      }
      if (k == "field_pattern") {
        TSNode name = field(node, "name");
        if (ts_node_is_null(name)) name = syntax_node::first_named_child_of_kind(node, "field_identifier");
        return make(node, name, TSNode{}, text, in_test, FieldAccessKind::Destructure);
      }
      return std::nullopt;
    case L::JavaScript:
    case L::TypeScript:
      if (k == "member_expression") {
        return make(node, field(node, "property"), field(node, "object"), text, in_test, read_or_write(node, a));
      }
      // In { a: b } the field is the key a; b is merely the local name.
      if (k == "pair_pattern") return make(node, field(node, "key"), TSNode{}, text, in_test, FieldAccessKind::Destructure);
      if (k == "shorthand_property_identifier_pattern") {
        // The node is its own name here: const { a } = o records the field a.
        return make(node, node, TSNode{}, text, in_test, FieldAccessKind::Destructure);
      }
      return std::nullopt;
    case L::Python:
      if (k == "attribute") {
        return make(node, field(node, "attribute"), field(node, "object"), text, in_test, read_or_write(node, a));
      }
      // In Python's case Point(x=0) the first named child is x, the attribute being matched.
      if (k == "keyword_pattern") return make(node, first_named(node), TSNode{}, text, in_test, FieldAccessKind::Destructure);
      return std::nullopt;
    case L::Go: return go_access(node, text, in_test, a);
    default: return std::nullopt;
  }
}

}  // namespace languages

namespace extract {

bool is_test_file(std::string_view path) {
  // Matches anywhere in the path, directories included, so "src/latest.py" counts as well.
  const std::string lower = base::unicode::to_lower(base::unicode::to_valid_utf8(path));
  return lower.find("test") != std::string::npos || lower.find("spec") != std::string::npos;
}

void walk(TSNode node, std::string_view text, std::string_view ext, bool in_test_file,
          std::vector<model::FieldAccess>& out) {
  if (!semantic_language::from_ext(ext)) return;
  // A kind handled in access_from_node must also be listed here, or its nodes never get that far.
  static const syntax_node::KindSet candidates{
      {"field_expression", true}, {"field_pattern", true},  {"member_expression", true},
      {"pair_pattern", true},     {"shorthand_property_identifier_pattern", true},
      {"attribute", true},        {"keyword_pattern", true}, {"selector_expression", true}};
  tree_walk::preorder_with_ancestors(node, [&](TSNode n, Ancestors a) {
    if (!syntax_node::in(candidates, n)) return tree_walk::Step::Descend;
    if (auto access = languages::access_from_node(n, text, ext, in_test_file, a)) out.push_back(std::move(*access));
    // Accesses nest, so the walk goes on below a recorded one: a.b.c yields a.b.c first and then
    // a.b.
    return tree_walk::Step::Descend;
  });
}

}  // namespace extract

}  // namespace tarnwick::fields
