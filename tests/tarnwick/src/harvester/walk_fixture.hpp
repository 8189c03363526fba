#pragma once
// Parses a small fixture and walks it into an accumulator.

#include <tree_sitter/api.h>

#include <string>
#include <string_view>

#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/harvester.hpp"
#include "tarnwick/src/harvester/tree.hpp"

namespace harvest_fixture {

inline tarnwick::harvester::HarvestAccumulator walk_source(std::string_view ext, std::string_view source) {
  tarnwick::harvester::HarvestAccumulator acc;
  auto tree = tarnwick::facts::parse_tree_for_ext(ext, source);
  if (tree) {
    tarnwick::harvester::tree::walk(ts_tree_root_node(tree->get()), source, acc,
                                    tarnwick::semantic_language::classify(ext), false);
  }
  return acc;
}

// The first node of `kind` in pre-order below `node`, or a null node.
inline TSNode find_kind(TSNode node, std::string_view kind) {
  if (ts_node_type(node) == kind) return node;
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) {
    TSNode found = find_kind(ts_node_child(node, i), kind);
    if (!ts_node_is_null(found)) return found;
  }
  return TSNode{};
}

}  // namespace harvest_fixture
