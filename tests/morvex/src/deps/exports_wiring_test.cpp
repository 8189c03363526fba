// Export wiring: Go and Swift files linked to the files whose exported names they
// mention.

#include "morvex/src/deps/exports_wiring.hpp"

#include <gtest/gtest.h>

#include "morvex/src/deps.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace wiring = morvex::deps::exports_wiring;
namespace types = morvex::types;
using morvex_test::edge;
using types::DepKind;

TEST(ExportWiring, WholeWords) {
  struct Case {
    const char* text;
    const char* name;
    bool match;
  } cases[] = {{"x := Parse(y)", "Parse", true}, {"ParseAll()", "Parse", false}, {"Parse_x", "Parse", false},
               {"p.Parse.", "Parse", true},      {"Parse", "Parse", true},      {"xParse Parse", "Parse", true},
               {"éParseé", "Parse", true},       {"Par", "Parse", false},       {"a1Parse", "Parse", false},
               {"Ünï Ünïx", "Ünï", true}};
  for (const Case& c : cases) EXPECT_EQ(wiring::is_word_match(c.text, c.name), c.match) << c.text;
}

TEST(ExportWiring, EdgesOfOneFile) {
  wiring::ExportTables t;
  t.go = {{"Parse", "a/x.go"}, {"Helper", "a/w.go"}, {"Self", "a/y.go"}, {"Ünï", "a/u.go"}};
  t.go_irregular = {"Ünï"};
  t.swift = {{"Widget", "ui/Widget.swift"}, {"Model", "core/Model.swift"}};
  std::vector<types::DepEdge> edges;
  wiring::add_export_edges(edges, "Parse(x); Helper; Self; Ünï", "a/y.go", t);
  EXPECT_EQ(edges, (std::vector<types::DepEdge>{edge("a/y.go", "a/w.go", DepKind::Call, true),
                                                edge("a/y.go", "a/x.go", DepKind::Call, true),
                                                edge("a/y.go", "a/u.go", DepKind::Call, true)}));
  // Outside the package only imported files count, beside their import edge.
  edges = {edge("b/z.go", "a/x.go")};
  wiring::add_export_edges(edges, "Parse(1); Helper()", "b/z.go", t);
  EXPECT_EQ(edges, (std::vector<types::DepEdge>{edge("b/z.go", "a/x.go"), edge("b/z.go", "a/x.go", DepKind::Call)}));
  edges.clear();
  wiring::add_export_edges(edges, "let w = Widget(); let m = Modeling()", "app/Main.swift", t);
  EXPECT_EQ(edges, (std::vector<types::DepEdge>{edge("app/Main.swift", "ui/Widget.swift", DepKind::Call)}));
  for (const char* other : {"a/y.GO", "a/y.Swift", "a/y.rs"}) {
    edges.clear();
    wiring::add_export_edges(edges, "Parse Widget", other, t);
    EXPECT_TRUE(edges.empty()) << other;
  }
}

TEST(ExportWiring, ThroughAnalyze) {
  morvex_test::TempRepo repo;
  repo.write("go.mod", "module m\n");
  repo.write("a/x.go", "package a\nfunc Parse() {}\n");
  repo.write("a/dup.go", "package a\nfunc Dup() {}\n");
  repo.write("b/dup.go", "package b\nfunc Dup() {}\n");
  repo.write("a/y.go", "package a\nfunc y() { Parse(); Dup() }\n");
  repo.write("c/z.go", "package c\nimport \"m/a\"\nfunc z() { Parse() }\n");
  repo.write("d/w.go", "package d\nfunc w() { Parse() }\n");
  repo.write("ui/Widget.swift", "public struct Widget {}\n");
  repo.write("app/Main.swift", "let w = Widget()\n");
  const auto map = morvex_test::make_map({{1, "a/x.go"}, {1, "a/dup.go"}, {1, "b/dup.go"}, {1, "a/y.go"},
                                          {2, "c/z.go"}, {2, "d/w.go"}, {1, "ui/Widget.swift"}, {3, "app/Main.swift"}});
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  std::vector<types::DepEdge> wired;
  for (const auto& e : graph.edges) {
    if (e.kind == DepKind::Call) wired.push_back(e);
  }
  // Dup links to b/dup.go, the later exporter, which a/y.go neither shares a
  // directory with nor imports.
  EXPECT_EQ(wired, (std::vector<types::DepEdge>{edge("a/y.go", "a/x.go", DepKind::Call, true),
                                                edge("c/z.go", "a/x.go", DepKind::Call),
                                                edge("app/Main.swift", "ui/Widget.swift", DepKind::Call)}));
}
