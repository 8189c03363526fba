#pragma once
// The ancestors of a node as a tree walk holds them, so that passes need not ask
// tree-sitter for parents (which it finds by descending from the root again).

#include <cstddef>

struct TSNode;

namespace tarnwick::tree_walk {

// Root first, parent last; empty at the root.
struct Ancestors {
  const TSNode* nodes = nullptr;
  std::size_t count = 0;

  bool empty() const { return count == 0; }
  // The ancestor `up` levels above the node: 1 is the parent. Callers check `up <= count`.
  // Defined in tree_walk.hpp, where the node type is complete.
  inline const TSNode& at(std::size_t up) const;
  // The ancestors of the ancestor `up` levels above.
  Ancestors above(std::size_t up) const { return Ancestors{nodes, up <= count ? count - up : 0}; }
};

}  // namespace tarnwick::tree_walk
