/*
 * Classifies the nodes of a syntax tree in one shared pre-order pass and derives several measures
 * from it. The pass tracks nesting per depth and reports each node with its kind and level. The
 * callers either store these, count decisions and depth, or add up cognitive increments, so they
 * agree on kinds and levels.
 */
#include "tarnwick/src/control_flow/extract.hpp"

#include <algorithm>

#include "tarnwick/src/control_flow/languages.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::control_flow::extract {

namespace {

using model::ControlFlowKind;

// Calls `on(node, kind, nesting)` for every classified node below and at `root`, with
// else-if positions already turned into ElseIf.
template <class On>
void classified(TSNode root, std::string_view source, std::string_view ext, std::uint64_t nesting, On&& on) {
  const auto lang = semantic_language::from_ext(ext);
  if (!lang) return;
  std::vector<std::uint64_t> child_nesting;  // [d]: the nesting the children of the node at depth d get
  tree_walk::preorder_with_ancestors(root, [&](TSNode node, tree_walk::Ancestors ancestors) {
    const std::size_t depth = ancestors.count;
    // In pre-order the slot one level up was last written by this node's parent. Overwriting the
    // slot at `depth` afterwards keeps a previous sibling's raised level from leaking in.
    const std::uint64_t here = depth == 0 ? nesting : child_nesting[depth - 1];
    child_nesting.resize(depth + 1);
    child_nesting[depth] = here;
    auto kind = languages::kind_for_language(node, source, *lang);
    if (kind) {
      // At depth 0 the parent is unknown here, so a root `if` stays an If.
      if (*kind == ControlFlowKind::If && depth > 0 && languages::is_else_if_in(ancestors, *lang)) {
        kind = ControlFlowKind::ElseIf;
      }
      // Reported before the level rises: a nesting node at level 0 is reported with 0, and its
      // children get 1.
      on(node, *kind, here);
      if (model::nests(*kind)) child_nesting[depth] = here + 1;
    }
    return tree_walk::Step::Descend;
  });
}

// The default makes a newly added kind count as a decision until it is listed here.
bool is_decision(ControlFlowKind k) {
  switch (k) {
    case ControlFlowKind::Return:
    case ControlFlowKind::Break:
    case ControlFlowKind::Continue:
    case ControlFlowKind::Defer:
    case ControlFlowKind::TryOperator:
    case ControlFlowKind::Goto: return false;
    default: return true;
  }
}

}  // namespace

void walk(TSNode node, std::string_view source, std::string_view ext, std::uint64_t nesting,
          std::vector<ControlFlowNode>& out) {
  classified(node, source, ext, nesting, [&](TSNode n, ControlFlowKind kind, std::uint64_t at) {
    out.push_back(ControlFlowNode{kind, at, syntax_node::start_line(n), syntax_node::end_line(n)});
  });
}

void walk_burden(TSNode node, std::string_view source, std::string_view ext, std::uint64_t depth,
                 std::uint64_t& maximum, std::uint64_t& decisions) {
  classified(node, source, ext, depth, [&](TSNode, ControlFlowKind kind, std::uint64_t at) {
    if (is_decision(kind)) ++decisions;
    // Counts the level the node opens, so a lone nesting node at level 0 gives 1 here, whereas
    // `max_nesting` gives 0 for it.
    if (model::nests(kind)) maximum = std::max(maximum, at + 1);
  });
}

void walk_cognitive(TSNode node, std::string_view source, std::string_view ext, std::uint64_t nesting,
                    std::uint64_t& sum) {
  classified(node, source, ext, nesting, [&](TSNode, ControlFlowKind kind, std::uint64_t at) {
    sum += model::cognitive_increment(kind, at);
  });
}

std::uint64_t max_nesting(const std::vector<ControlFlowNode>& nodes) {
  std::uint64_t m = 0;
  for (const auto& n : nodes) m = std::max(m, n.nesting);
  return m;
}

// Uses the same increment as `walk_cognitive`, so a list filled by `walk` from the same start
// gives the same sum.
std::uint64_t cognitive_complexity(const std::vector<ControlFlowNode>& nodes) {
  std::uint64_t sum = 0;
  for (const auto& n : nodes) sum += model::cognitive_increment(n.kind, n.nesting);
  return sum;
}

}  // namespace tarnwick::control_flow::extract
