/*
 * Checks the analysis of a single source file: small Rust, Python and TypeScript texts go through
 * `analyze_file`, and the resulting functions, edges, roles and classes are compared before
 * `render_analysis` turns them into a report. Edge totals count individual calls, while a
 * function's `calls` and `called_by` lists hold each name once. One analysis is built by hand, so
 * that the hotspot limit can be tested with exact scores.
 */
#include "morvex/src/analyze.hpp"

#include <gtest/gtest.h>

namespace {

using namespace morvex::analyze;
constexpr auto kPrivate = tarnwick::visibility::Visibility::Private;

// Returns the first function with that name, or null when there is none, so callers assert the
// pointer before using it. It points into `a.functions` and is valid only while that vector lives
// and does not grow.
const FunctionNode* node(const IntraFileAnalysis& a, std::string_view name) {
  for (const FunctionNode& f : a.functions) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// A comment alone gives no functions, and the report then leaves out the classes and roles
// sections instead of printing them empty.
TEST(Analyze, AnEmptyFileRendersTheShapeAlone) {
  const IntraFileAnalysis a = analyze_file("src/empty.rs", "// nothing\n");
  EXPECT_EQ(render_analysis(a, "src/empty.rs"),
            "## Intra-file analysis: src/empty.rs\n\n**Shape:** 0 functions, 0 internal edges, 0 external edges\n\n");
}

TEST(Analyze, RustImplMethodsQualifiedCallsAndRoles) {
  const std::string text =
      "pub struct Store { a: u8, b: u8 }\n"
      "pub enum Mode { A, B }\n"
      "impl Store {\n"
      "    pub fn open(&self) { self.check(); helper(); helper(); helper(); }\n"
      "    fn check(&self) { self.check(); std::fs::read(\"x\"); }\n"
      "}\n"
      "fn helper() { helper(); }\n"
      "pub fn main() { let s = Store { a: 1, b: 2 }; s.open(); helper(); }\n";
  const IntraFileAnalysis a = analyze_file("src/store.rs", text);
  ASSERT_EQ(a.functions.size(), 4u);
  const FunctionNode* open = node(a, "open");
  const FunctionNode* check = node(a, "check");
  const FunctionNode* helper = node(a, "helper");
  const FunctionNode* main = node(a, "main");
  ASSERT_TRUE(open && check && helper && main);
  // `open` calls `helper` three times, yet the list names it once; the names come sorted.
  EXPECT_EQ(open->calls, (std::vector<std::string>{"check", "helper"}));
  EXPECT_EQ(open->called_by, (std::vector<std::string>{"main"}));
  EXPECT_EQ(open->role, Role::Orchestrator);
  EXPECT_EQ(check->external_calls, 2u);  // self.check() and std::fs::read
  // `check` calls itself through `self`, which counts as external, not as an edge to itself.
  // Together with `std::fs::read` that makes two external calls and no internal callee.
  EXPECT_EQ(check->role, Role::Boundary);
  EXPECT_EQ(helper->role, Role::Leaf);  // its unqualified self-call counts nowhere
  EXPECT_EQ(helper->called_by, (std::vector<std::string>{"main", "open"}));
  EXPECT_EQ(main->role, Role::Entry);
  // Each call counts: `open` to `check` once, `open` to `helper` three times, and `main` to `open`
  // and to `helper` once each, so 1 + 3 + 1 + 1 = 6.
  EXPECT_EQ(a.internal_edges, 6u);
  EXPECT_EQ(a.external_edges, 2u);
  // The enum `Mode` is not listed; only the struct counts as a class.
  ASSERT_EQ(a.classes.size(), 1u);
  const std::string report = render_analysis(a, "src/store.rs");
  EXPECT_NE(report.find("**Classes:** Store (2 fields, 2 methods)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("**Roles:** 1 boundary, 1 entry, 1 leaf, 1 orchestrator\n"), std::string::npos) << report;
  EXPECT_NE(report.find("- `pub open` **[orchestrator]** \u2014 fan-in:1 fan-out:2 cc:0\n  calls: check, helper\n"
                        "  called by: main\n"),
            std::string::npos)
      << report;
  // The `ext:` part appears for `check` but not for `open`, which has no external calls, and the
  // `calls:` line is left out because `check` has no internal callee.
  EXPECT_NE(report.find("- `check` **[boundary]** \u2014 fan-in:1 fan-out:0 cc:0 ext:2\n  called by: open\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("- `helper` **[leaf]** \u2014 fan-in:2 fan-out:0 cc:0\n  called by: main, open\n"), std::string::npos)
      << report;
}

TEST(Analyze, PythonClassMethodsAndTheHotspotBoundary) {
  // b: complexity from nested ifs; called by a, calls c.
  const std::string text =
      "class Box:\n"
      "    def a(self):\n"
      "        self.b()\n"
      "    def b(self):\n"
      "        c()\n"
      "def c():\n"
      "    pass\n";
  const IntraFileAnalysis a = analyze_file("pkg/box.py", text);
  const FunctionNode* b = node(a, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->called_by, (std::vector<std::string>{"a"}));
  EXPECT_EQ(b->calls, (std::vector<std::string>{"c"}));
  EXPECT_EQ(b->role, Role::Helper);
  // The edges are `a` to `b` through `self`, and `b` to the module function `c`; a method and a
  // free function are linked alike.
  EXPECT_EQ(a.internal_edges, 2u);
  ASSERT_EQ(a.classes.size(), 1u);
  EXPECT_EQ(a.classes[0].name, "Box");

  // Complexity 10 with fan-in 1 and fan-out 1 reaches exactly 5.0.
  IntraFileAnalysis made;
  made.functions.push_back(FunctionNode{"f", {"g"}, {"h"}, 1, 1, 0, 10, 10.0f / 5.0f + 3.0f, kPrivate, Role::Helper});
  // One point less of complexity gives 9 / 5 + 3 = 4.8, just under the limit. The expected line
  // ends right after `cc:9`, so a hotspot mark would break the match.
  made.functions.push_back(FunctionNode{"k", {"g"}, {"h"}, 1, 1, 0, 9, 9.0f / 5.0f + 3.0f, kPrivate, Role::Helper});
  const std::string report = render_analysis(made, "x.py");
  EXPECT_NE(report.find("- `f` **[helper]** \u2014 fan-in:1 fan-out:1 cc:10 **hotspot:5**\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("- `k` **[helper]** \u2014 fan-in:1 fan-out:1 cc:9\n"), std::string::npos) << report;
  EXPECT_NE(report.find("**Roles:** 2 helper\n"), std::string::npos);
}

TEST(Analyze, TypeScriptClassMethodsAndEqualScoresByName) {
  const std::string text =
      "interface Shape { area(): number }\n"
      "export class Circle {\n"
      "  r = 1;\n"
      "  zeta(): number { return this.alpha(); }\n"
      "  alpha(): number { return 1; }\n"
      "}\n"
      "function beta() { return 2; }\n";
  const IntraFileAnalysis a = analyze_file("src/circle.ts", text);
  const FunctionNode* zeta = node(a, "zeta");
  ASSERT_NE(zeta, nullptr);
  EXPECT_EQ(zeta->calls, (std::vector<std::string>{"alpha"}));
  ASSERT_EQ(a.classes.size(), 1u);  // the interface is never listed
  EXPECT_EQ(a.classes[0].name, "Circle");
  std::vector<std::string> order;
  for (const auto& f : a.functions) order.push_back(f.name);
  // This is neither source order (zeta, alpha, beta) nor plain alphabetical order (alpha, beta,
  // zeta). `alpha` has one caller and `zeta` one callee, so they tie and the name decides; `beta`
  // has no edges and comes last.
  EXPECT_EQ(order, (std::vector<std::string>{"alpha", "zeta", "beta"}));
}

}  // namespace
