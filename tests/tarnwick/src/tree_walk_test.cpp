/*
 * Exercises the preorder walk over tree-sitter trees parsed from small sources. A callback sees
 * each node, optionally with its depth, and steers the walk by returning Descend, Skip or Stop;
 * the tests record the visits and compare them with the expected order. Further tests cover
 * starting below the root, trees nested very deeply on a small stack, and the scoped walk, which
 * also reports when a node is left.
 */
#include "tarnwick/src/tree_walk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <string>
#include <vector>

#include "tarnwick/src/deep_trees.hpp"
#include "tarnwick/src/facts.hpp"

namespace {

using tarnwick::tree_walk::preorder;
using tarnwick::tree_walk::Step;
using ::testing::ElementsAre;

// Keeps the tree and its text together. A TSNode points into the tree and its byte offsets refer
// to the source, so a Parsed object has to outlive the nodes taken from it.
struct Parsed {
  tarnwick::facts::SyntaxTree tree;
  std::string source;
  TSNode root() const { return ts_tree_root_node(tree.get()); }
};

Parsed parse(std::string source) {
  auto tree = tarnwick::facts::parse_tree_for_ext("py", source);
  // ASSERT_TRUE cannot be used here, because it returns without a value and this function returns
  // one.
  EXPECT_TRUE(tree.has_value());
  // The source is moved only after parsing has used it; byte offsets do not depend on where the
  // string is stored.
  return Parsed{std::move(*tree), std::move(source)};
}

std::string text_of(TSNode node, const std::string& source) {
  return source.substr(ts_node_start_byte(node), ts_node_end_byte(node) - ts_node_start_byte(node));
}

// "(kind@depth)" for each named node visited.
std::vector<std::string> named_visits(TSNode root, Step (*decide)(TSNode)) {
  std::vector<std::string> seen;
  preorder(root, [&](TSNode node, std::size_t depth) {
    // Punctuation such as "[" and "," forms unnamed nodes in tree-sitter. They are left out of the
    // record to keep the expected lists short, but the walk still decides on them.
    if (ts_node_is_named(node)) seen.push_back(std::string(ts_node_type(node)) + "@" + std::to_string(depth));
    return decide(node);
  });
  return seen;
}

TEST(PreorderWalk, VisitsEveryNodeInDocumentOrderWithDepths) {
  const Parsed p = parse("a = [b, c]\n");
  const auto seen = named_visits(p.root(), [](TSNode) { return Step::Descend; });
  EXPECT_THAT(seen, ElementsAre("module@0", "expression_statement@1", "assignment@2", "identifier@3", "list@3",
                                "identifier@4", "identifier@4"));
}

TEST(PreorderWalk, SkipLeavesOutTheSubtreeOnly) {
  const Parsed p = parse("a = [b, c]\nd = 1\n");
  const auto seen = named_visits(p.root(), [](TSNode node) {
    // The list itself is still recorded, since the decision is taken on visiting it. b and c are
    // missing from the result, and the walk goes on with the second statement.
    return std::string_view(ts_node_type(node)) == "list" ? Step::Skip : Step::Descend;
  });
  EXPECT_THAT(seen, ElementsAre("module@0", "expression_statement@1", "assignment@2", "identifier@3", "list@3",
                                "expression_statement@1", "assignment@2", "identifier@3", "integer@3"));
}

TEST(PreorderWalk, StopEndsTheWalkAtOnce) {
  const Parsed p = parse("a = [b, c]\nd = 1\n");
  std::vector<std::string> idents;
  preorder(p.root(), [&](TSNode node) {
    if (std::string_view(ts_node_type(node)) != "identifier") return Step::Descend;
    idents.push_back(text_of(node, p.source));
    // Stopping at b has to leave c unvisited, in the same list, and d as well, in the next
    // statement; merely skipping would still reach them.
    return idents.size() == 2 ? Step::Stop : Step::Descend;
  });
  EXPECT_THAT(idents, ElementsAre("a", "b"));
}

TEST(PreorderWalk, StaysInsideTheSubtreeItStartsFrom) {
  const Parsed p = parse("a = [b, c]\nd = 1\n");
  // The walk starts at the first statement, so climbing past it to its sibling would add d to the
  // result.
  const TSNode first = ts_node_named_child(p.root(), 0);
  std::vector<std::string> idents;
  preorder(first, [&](TSNode node) {
    if (std::string_view(ts_node_type(node)) == "identifier") idents.push_back(text_of(node, p.source));
    return Step::Descend;
  });
  EXPECT_THAT(idents, ElementsAre("a", "b", "c"));

  // A leaf on its own is visited once, and its later siblings are not.
  const TSNode leaf = ts_node_named_child(ts_node_named_child(first, 0), 0);
  // The leaf is the identifier a, which is followed by "=" and the list under the same parent; a
  // walk that moved on to siblings would count more than one visit.
  int visits = 0;
  preorder(leaf, [&](TSNode) {
    ++visits;
    return Step::Descend;
  });
  EXPECT_EQ(visits, 1);
}

TEST(PreorderWalk, DeepTreesOnASmallStack) {
  using deep_trees::kDepth;
  using deep_trees::nest;
  // The parenthesis cases need the inner 1 because an empty pair is no parenthesized expression,
  // whereas an empty pair of brackets is already a list.
  struct Case {
    const char* ext;
    std::string source;
    const char* kind;  // the kind nested kDepth deep
  } cases[] = {
      {"py", "x = " + nest("[", "", "]") + "\n", "list"},
      {"rs", "fn f() { " + nest("(", "1", ")") + "; }\n", "parenthesized_expression"},
      {"go", "package p\nvar x = " + nest("(", "1", ")") + "\n", "parenthesized_expression"},
      {"ts", "let x = " + nest("[", "", "]") + ";\n", "array"},
      {"cpp", "int x = " + nest("(", "1", ")") + ";\n", "parenthesized_expression"},
      {"swift", "let v = " + nest("[", "1", "]") + "\n", "array_literal"},
  };
  // Parsing and walking both run on the small stack, so a walk that recursed once per level would
  // overflow it. The assertion inside leaves the lambda, not the test function.
  deep_trees::on_small_stack([&] {
    for (const auto& c : cases) {
      auto tree = tarnwick::facts::parse_tree_for_ext(c.ext, c.source);
      ASSERT_TRUE(tree) << c.ext;
      std::size_t nested = 0;
      std::size_t deepest = 0;
      preorder(ts_tree_root_node(tree->get()), [&](TSNode node, std::size_t depth) {
        if (std::string_view(ts_node_type(node)) == c.kind) ++nested;
        if (depth > deepest) deepest = depth;
        return Step::Descend;
      });
      // Each bracket pair must be met exactly once. The depth is merely at least kDepth, because
      // the statement nodes around the expression add levels that differ by language.
      EXPECT_EQ(nested, kDepth) << c.ext;
      EXPECT_GE(deepest, kDepth) << c.ext;
    }
  });
}

}  // namespace

namespace {

// The scoped walk leaves each node after its subtree, also after a skip, and hands
// each node its chain of ancestors from the root.
TEST(TreeWalk, ScopedWalkLeavesAfterSubtreesWithAncestors) {
  auto p = parse("f(a)\n");
  std::vector<std::string> events;
  tarnwick::tree_walk::preorder_scoped(
      p.root(),
      [&](TSNode node, tarnwick::tree_walk::Ancestors ancestors) {
        const std::string kind = ts_node_type(node);
        // at(1) is the direct parent. The root has no ancestors and must not be asked for one,
        // hence the dash.
        std::string parent = ancestors.empty() ? "-" : ts_node_type(ancestors.at(1));
        // An event reads "+kind<parent:count", so "+call<expression_statement:2" means a call
        // entered with two ancestors above it. The leave event below carries the kind alone.
        events.push_back("+" + kind + "<" + parent + ":" + std::to_string(ancestors.count));
        return kind == "argument_list" ? Step::Skip : Step::Descend;
      },
      [&](TSNode node) { events.push_back("-" + std::string(ts_node_type(node))); });
  EXPECT_THAT(events, ElementsAre("+module<-:0", "+expression_statement<module:1", "+call<expression_statement:2",
                                  "+identifier<call:3", "-identifier", "+argument_list<call:3", "-argument_list",
                                  "-call", "-expression_statement", "-module"));
}

}  // namespace
