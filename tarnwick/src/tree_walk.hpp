#pragma once

// Pre-order walk over a tree-sitter subtree with a cursor and a depth counter
// instead of recursion, so deeply nested sources cannot exhaust the call stack.
// Only .cpp files that already use the tree-sitter API include this.

#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "tarnwick/src/ancestors.hpp"

namespace tarnwick::tree_walk {

inline const TSNode& Ancestors::at(std::size_t up) const { return nodes[count - up]; }

// A whole tree in walk order, kept while several passes walk the same tree, so the
// cursor moves once instead of once per pass.
struct FlatNode {
  TSNode node;
  std::uint32_t end;    // index after the node's subtree
  std::uint32_t depth;  // below the root
};

struct FlatTree {
  TSNode root;
  bool built = false;
  std::vector<FlatNode> nodes;
};

// While alive, walks over `root`'s tree on this thread read the nodes from one shared
// pass of the cursor. The tree must outlive the scope.
struct SharedWalkScope {
  explicit SharedWalkScope(TSNode root);
  ~SharedWalkScope();
  SharedWalkScope(const SharedWalkScope&) = delete;
  SharedWalkScope& operator=(const SharedWalkScope&) = delete;

 private:
  FlatTree flat_;
  FlatTree* previous_;
};

namespace detail {
// Where `root` sits in the flat tree of a scope alive on this thread.
struct SharedRange {
  const FlatNode* nodes = nullptr;  // null when no scope holds `root`
  std::size_t first = 0;            // index of `root`
  std::size_t end = 0;              // index after its subtree
  std::uint32_t base = 0;           // depth of `root`
};
SharedRange shared_walk_for(TSNode root);
}  // namespace detail

// What the walk does after visiting a node.
enum class Step {
  Descend,  // go on into the node's children
  Skip,     // leave its children out, go on with the rest
  Stop,     // end the walk here
};

// Calls `visit(node, depth)` (or `visit(node)`) for `root` (depth 0) and each
// node below it in document order. The walk never leaves the subtree of `root`.
template <class Visit>
void preorder(TSNode root, Visit&& visit) {
  if (ts_node_is_null(root)) return;
  if (const detail::SharedRange shared = detail::shared_walk_for(root); shared.nodes != nullptr) {
    for (std::size_t i = shared.first; i < shared.end;) {
      const FlatNode& n = shared.nodes[i];
      Step step;
      if constexpr (std::is_invocable_v<Visit&, TSNode, std::size_t>) {
        step = visit(n.node, static_cast<std::size_t>(n.depth - shared.base));
      } else {
        step = visit(n.node);
      }
      if (step == Step::Stop) return;
      i = step == Step::Descend ? i + 1 : n.end;
    }
    return;
  }
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  std::size_t depth = 0;
  for (;;) {
    const TSNode current = ts_tree_cursor_current_node(&cursor);
    Step step;
    if constexpr (std::is_invocable_v<Visit&, TSNode, std::size_t>) {
      step = visit(current, depth);
    } else {
      step = visit(current);
    }
    if (step == Step::Stop) break;
    if (step == Step::Descend && ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      continue;
    }
    // Climb until a sibling turns up; at the root there is nothing more.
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
}

// Like `preorder`, with the chain of ancestors of each node and a hook after its
// subtree. `enter(node, ancestors)` decides the step; `leave(node)` runs after the
// children of every node whose `enter` did not stop the walk (also after Skip).
// `ancestors` runs from the root to the parent and is valid during the call only.
template <class Enter, class Leave>
void preorder_scoped(TSNode root, Enter&& enter, Leave&& leave) {
  if (ts_node_is_null(root)) return;
  std::vector<TSNode> stack;
  if (const detail::SharedRange shared = detail::shared_walk_for(root); shared.nodes != nullptr) {
    for (std::size_t i = shared.first; i < shared.end;) {
      const FlatNode& n = shared.nodes[i];
      // Leave the subtrees that ended before this node, innermost first.
      while (stack.size() > n.depth - shared.base) {
        leave(stack.back());
        stack.pop_back();
      }
      const Step step = enter(n.node, Ancestors{stack.data(), stack.size()});
      if (step == Step::Stop) return;
      if (step == Step::Descend && n.end > i + 1) {
        stack.push_back(n.node);
        ++i;
        continue;
      }
      leave(n.node);
      i = n.end;
    }
    while (!stack.empty()) {
      leave(stack.back());
      stack.pop_back();
    }
    return;
  }
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  for (;;) {
    const TSNode current = ts_tree_cursor_current_node(&cursor);
    const Step step = enter(current, Ancestors{stack.data(), stack.size()});
    if (step == Step::Stop) break;
    if (step == Step::Descend && ts_tree_cursor_goto_first_child(&cursor)) {
      stack.push_back(current);
      continue;
    }
    leave(current);
    bool done = false;
    for (;;) {
      if (stack.empty()) {
        done = true;
        break;
      }
      if (ts_tree_cursor_goto_next_sibling(&cursor)) break;
      ts_tree_cursor_goto_parent(&cursor);
      leave(stack.back());
      stack.pop_back();
    }
    if (done) break;
  }
  ts_tree_cursor_delete(&cursor);
}

// The walk without a leave hook.
template <class Enter>
void preorder_with_ancestors(TSNode root, Enter&& enter) {
  preorder_scoped(root, std::forward<Enter>(enter), [](TSNode) {});
}

}  // namespace tarnwick::tree_walk
