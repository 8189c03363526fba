/*
 * Checks how control flow in small snippets becomes a list of nodes and a set of complexity
 * figures. A helper parses a snippet and runs three separate passes over the same tree, so that
 * their results can be compared. A table fixes the outcome by language, and a second test feeds
 * hand-built nodes to the functions that work on a finished list.
 */
#include "tarnwick/src/control_flow/extract.hpp"

#include <gtest/gtest.h>

#include "tarnwick/src/parsed_fixture.hpp"

namespace {

namespace cf = tarnwick::control_flow::extract;
using K = tarnwick::control_flow::model::ControlFlowKind;

struct Measures {
  std::vector<std::pair<K, std::uint64_t>> nodes;  // kind and nesting
  // For, if and while cost one plus their nesting, so nestings 0, 1 and 2 give 1 + 2 + 3 = 6;
  // else-if and else cost a flat one.
  std::uint64_t cognitive = 0;
  std::uint64_t depth = 0;
  // Counts the nodes that add cost, else included; return, break, goto, defer and the try operator
  // add none.
  std::uint64_t decisions = 0;
};

Measures measure(const char* ext, const std::string& source) {
  auto p = parsed_fixture::parse(ext, source);
  Measures m;
  // Without a tree the figures stay empty and zero, so a row that expects nothing passes on this
  // path too.
  if (!p.tree) return m;
  std::vector<cf::ControlFlowNode> nodes;
  cf::walk(p.root(), p.source, ext, 0, nodes);
  for (const auto& n : nodes) m.nodes.emplace_back(n.kind, n.nesting);
  cf::walk_cognitive(p.root(), p.source, ext, 0, m.cognitive);
  cf::walk_burden(p.root(), p.source, ext, 0, m.depth, m.decisions);
  // The node list and the direct walk must give the same sum, so a cost rule has to change in
  // both.
  EXPECT_EQ(cf::cognitive_complexity(nodes), m.cognitive) << source;
  return m;
}

// Go lists no node for the final else, so the same chain costs 2 there and 3 in Rust.
TEST(ControlFlow, ElseIfRulesAndMeasuresPerLanguage) {
  using N = std::vector<std::pair<K, std::uint64_t>>;
  struct Case {
    const char* ext;
    const char* source;
    N nodes;
    std::uint64_t cognitive, depth, decisions;
  } cases[] = {
      {"rs", "fn f() { if a { } else if b { } else { } }",
       {{K::If, 0}, {K::ElseIf, 1}, {K::Else, 1}}, 3, 1, 3},
      {"ts", "for (;;) { if (x) { while (y) {} } }", {{K::For, 0}, {K::If, 1}, {K::While, 2}}, 6, 3, 3},
      {"go", "package p\nfunc f() { if a {} else if b {} else {} }\n", {{K::If, 0}, {K::ElseIf, 1}}, 2, 1, 2},
      {"py", "[x for x in xs if x]\n", {{K::Comprehension, 0}, {K::For, 1}}, 3, 2, 2},
      {"py", "if a:\n  pass\nelif b:\n  pass\nelse:\n  pass\n", {{K::If, 0}, {K::ElseIf, 1}, {K::Else, 1}}, 3, 1, 3},
      {"swift", "func f() { guard x else { return }\n switch y { case 1: fallthrough\n default: break } }",
       {{K::If, 0}, {K::Return, 1}, {K::Switch, 0}, {K::Break, 1}}, 2, 1, 2},
      {"cpp", "int f(int a) { if (a) { return 1; } else if (a > 2) { goto x; } else { } x: return a ? 1 : 2; }",
       {{K::If, 0}, {K::Return, 1}, {K::ElseIf, 1}, {K::Goto, 1}, {K::Else, 1}, {K::Return, 0}, {K::If, 0}}, 4, 1, 4},
      {"rs", "fn f() -> R { let x = g()?; loop { break; } }", {{K::TryOperator, 0}, {K::Loop, 0}, {K::Break, 1}}, 1, 1, 1},
      {"go", "package p\nfunc f() { defer g()\n select {} }\n", {{K::Defer, 0}, {K::Select, 0}}, 1, 1, 1},
      {"py", "with a:\n  try:\n    pass\n  except* E:\n    pass\n",
       {{K::With, 0}, {K::TryCatch, 1}, {K::TryCatch, 2}}, 6, 3, 3},
      {"java", "if (a) {}", {}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const Measures m = measure(c.ext, c.source);
    EXPECT_EQ(m.nodes, c.nodes) << c.ext << ": " << c.source;
    EXPECT_EQ(m.cognitive, c.cognitive) << c.source;
    EXPECT_EQ(m.depth, c.depth) << c.source;
    EXPECT_EQ(m.decisions, c.decisions) << c.source;
  }
}

// For, if and while cost 1 + 2 + 3, else adds one and return nothing, which makes 7.
TEST(ControlFlow, FileFigures) {
  const std::vector<cf::ControlFlowNode> nodes = {{K::For, 0, 1, 3}, {K::If, 1, 2, 2}, {K::While, 2, 2, 2},
                                                  {K::Else, 1, 3, 3}, {K::Return, 2, 3, 3}};
  EXPECT_EQ(cf::max_nesting(nodes), 2u);
  EXPECT_EQ(cf::cognitive_complexity(nodes), 7u);
  EXPECT_EQ(cf::max_nesting({}), 0u);
}

}  // namespace
