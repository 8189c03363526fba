/*
 * Collects the type texts of a function's parameters and results into two separate sets. The
 * general route walks a subtree and records each node whose kind denotes a type. C++ uses that
 * route for its declarator only, and Python reads annotations from the text around ":" and "->"
 * instead. Missing fields and empty texts add nothing.
 */
#include "tarnwick/src/harvester/tree/signatures.hpp"

#include <tree_sitter/api.h>

#include <array>

#include "tarnwick/src/harvester/tree.hpp"
#include "tarnwick/src/harvester/tree/text_util.hpp"
#include "tarnwick/src/tree_walk.hpp"

namespace tarnwick::harvester::tree::signatures {

namespace tu = text_util;

namespace {

// The suffix covers kinds such as generic_type or pointer_type; the list holds those that need an
// exact match.
bool is_type_kind(std::string_view kind) {
  static constexpr std::array<std::string_view, 5> exact = {"type_identifier", "type_annotation", "typed_parameter",
                                                            "variadic_parameter", "parameter_declaration"};
  if (kind.ends_with("_type")) return true;
  for (std::string_view e : exact) {
    if (kind == e) return true;
  }
  return false;
}

TSNode field(TSNode node, std::string_view name) {
  return ts_node_child_by_field_name(node, name.data(), static_cast<uint32_t>(name.size()));
}

}  // namespace

void collect_type_texts(TSNode node, std::string_view source, std::set<std::string>& target) {
  auto record = [&](TSNode n) {
    if (!is_type_kind(ts_node_type(n))) return;
    std::string text = normalize_type_text(node_text(n, source));
    if (!text.empty()) target.insert(std::move(text));
  };
  // The whole subtree, iteratively: types nest without bound.
  tree_walk::preorder(node, [&](TSNode n) {
    record(n);
    // Descends even below a recorded node, so Rust's `Vec<Foo>` adds the whole type and also Vec
    // and Foo.
    return tree_walk::Step::Descend;
  });
}

// The declarator holds the parameter list, so types found in it count as parameter types. The
// return type is stored trimmed but not normalised.
void collect_cpp_signature(TSNode function, std::string_view source, HarvestAccumulator& acc) {
  TSNode declarator = field(function, "declarator");
  if (!ts_node_is_null(declarator)) collect_type_texts(declarator, source, acc.param_types);
  TSNode type = field(function, "type");
  if (!ts_node_is_null(type)) {
    const std::string_view text = tu::trim(node_text(type, source));
    if (!text.empty()) acc.return_types.emplace(text);
  }
}

void collect_python_signature(TSNode function, std::string_view source, HarvestAccumulator& acc) {
  TSNode params = field(function, "parameters");
  if (!ts_node_is_null(params)) {
    const uint32_t n = ts_node_child_count(params);
    for (uint32_t i = 0; i < n; ++i) {
      TSNode child = ts_node_child(params, i);
      if (!tu::contains(ts_node_type(child), "parameter")) continue;
      const std::string_view text = node_text(child, source);
      const std::size_t colon = text.find(':');
      // Parameters without an annotation, such as `self`, have no colon and are skipped; `n: int`
      // gives `int`.
      if (colon == std::string_view::npos) continue;
      const std::string_view type = tu::trim(tu::strip_suffixes(tu::trim(text.substr(colon + 1)), ","));
      if (!type.empty()) acc.param_types.emplace(type);
    }
  }
  TSNode ret = field(function, "return_type");
  if (!ts_node_is_null(ret)) {
    const std::string_view type = tu::trim(tu::strip_prefixes(tu::trim(node_text(ret, source)), "->"));
    if (!type.empty()) acc.return_types.emplace(type);
  }
}

}  // namespace tarnwick::harvester::tree::signatures
