/*
 * Lets several walks over one syntax tree share a single cursor pass. A scope registers its flat
 * tree for the current thread, the first lookup for that tree fills it, and later lookups return
 * index ranges into it. Scopes nest and must end in reverse order, as each one restores its
 * predecessor.
 */
#include "tarnwick/src/tree_walk.hpp"

#include <algorithm>

namespace tarnwick::tree_walk {

namespace {

thread_local FlatTree* g_shared = nullptr;

// For a root with children a (holding a1) and b, the order is root, a, a1, b and the ends are 4,
// 3, 3, 4.
void flatten(FlatTree& flat) {
  std::vector<FlatNode>& out = flat.nodes;
  TSTreeCursor cursor = ts_tree_cursor_new(flat.root);
  // Indices of the open nodes, root first, whose `end` is set when the cursor leaves them.
  std::vector<std::uint32_t> open;
  for (;;) {
    out.push_back({ts_tree_cursor_current_node(&cursor), 0, static_cast<std::uint32_t>(open.size())});
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      open.push_back(static_cast<std::uint32_t>(out.size() - 1));
      continue;
    }
    out.back().end = static_cast<std::uint32_t>(out.size());
    bool done = false;
    for (;;) {
      if (open.empty()) {
        done = true;
        break;
      }
      if (ts_tree_cursor_goto_next_sibling(&cursor)) break;
      ts_tree_cursor_goto_parent(&cursor);
      // The subtree is complete here, as the next node appended lies outside it.
      out[open.back()].end = static_cast<std::uint32_t>(out.size());
      open.pop_back();
    }
    if (done) break;
  }
  ts_tree_cursor_delete(&cursor);
  flat.built = true;
}

}  // namespace

// The previous scope must be saved before the pointer is replaced.
SharedWalkScope::SharedWalkScope(TSNode root) : flat_{root, false, {}}, previous_(g_shared) { g_shared = &flat_; }

SharedWalkScope::~SharedWalkScope() { g_shared = previous_; }

namespace detail {

SharedRange shared_walk_for(TSNode root) {
  FlatTree* flat = g_shared;
  // Only the innermost scope is consulted; for another tree the empty range sends the caller to
  // its own cursor.
  if (flat == nullptr || flat->root.tree != root.tree) return {};
  if (!flat->built) flatten(*flat);
  const std::vector<FlatNode>& nodes = flat->nodes;
  const auto range = [&](std::size_t i) { return SharedRange{nodes.data(), i, nodes[i].end, nodes[i].depth}; };
  if (root.id == flat->root.id) return range(0);
  // Walk order is start order: among the nodes starting where `root` does, find it.
  const std::uint32_t start = ts_node_start_byte(root);
  auto it = std::lower_bound(nodes.begin(), nodes.end(), start,
                             [](const FlatNode& n, std::uint32_t s) { return ts_node_start_byte(n.node) < s; });
  // A parent and its first child can start at the same byte, so the id decides.
  for (; it != nodes.end() && ts_node_start_byte(it->node) == start; ++it) {
    if (it->node.id == root.id) return range(static_cast<std::size_t>(it - nodes.begin()));
  }
  return {};
}

}  // namespace detail

}  // namespace tarnwick::tree_walk
