// Export wiring: Go and Swift files linked to the files whose exported names their code
// mentions, as dependencies: which of them are calls the call pass tells.

#include "morvex/src/deps/exports_wiring.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "morvex/src/deps.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace wiring = morvex::deps::exports_wiring;
namespace types = morvex::types;
using morvex_test::edge;
using types::DepKind;

// Turns exported names mentioned in Go and Swift source into import edges and checks which edges
// come out. The first cases settle what a whole-word match is, the next pass single files with
// hand-built name tables to add_export_edges, and a third compares that function with
// edges_by_search, a plain name-by-name reading. The last runs the complete analysis on a
// temporary repository and separates import edges from call edges. In the hand-built Go tables,
// go_irregular is derived from t.go, so the names go in first.
TEST(ExportWiring, WholeWords) {
  struct Case {
    const char* text;
    const char* name;
    // Letters, digits and underscore next to the name spoil a match, while é beside the ASCII name
    // Parse does not. In "xParse Parse" the rejected first occurrence must not end the search,
    // since the second one matches.
    bool match;
  } cases[] = {{"x := Parse(y)", "Parse", true}, {"ParseAll()", "Parse", false}, {"Parse_x", "Parse", false},
               {"p.Parse.", "Parse", true},      {"Parse", "Parse", true},      {"xParse Parse", "Parse", true},
               {"éParseé", "Parse", true},       {"Par", "Parse", false},       {"a1Parse", "Parse", false},
               {"Ünï Ünïx", "Ünï", true}};
  for (const Case& c : cases) EXPECT_EQ(wiring::is_word_match(c.text, c.name), c.match) << c.text;
}

TEST(ExportWiring, EdgesOfOneFile) {
  wiring::ExportTables t;
  // Self is exported by a/y.go, the very file scanned below, so mentioning it must not give an
  // edge from the file to itself.
  t.go = {{"Parse", "a/x.go"}, {"Helper", "a/w.go"}, {"Self", "a/y.go"}, {"Ünï", "a/u.go"}};
  t.go_irregular = wiring::irregular_names(t.go);
  t.swift = {{"Widget", "ui/Widget.swift"}, {"Model", "core/Model.swift"}};
  std::vector<types::DepEdge> edges;
  wiring::add_export_edges(edges, "Parse(x); Helper; Self; Ünï", "a/y.go", t);
  // The edges come in the order of the names Helper, Parse, Ünï, not in the order of the text or
  // of the target paths. The final true marks both ends as lying in the same directory, a.
  EXPECT_EQ(edges, (std::vector<types::DepEdge>{edge("a/y.go", "a/w.go", DepKind::Import, true),
                                                edge("a/y.go", "a/x.go", DepKind::Import, true),
                                                edge("a/y.go", "a/u.go", DepKind::Import, true)}));
  // A name in a comment or a string is no dependency.
  edges.clear();
  // Parse, Helper and Ünï each gave an edge just above as plain code, so the empty result shows
  // that line comments, block comments and raw strings are left out before names are looked up.
  wiring::add_export_edges(edges, "// Parse the input\n/* Helper */ s := \"Self\" + `Ünï` + 'x'\n", "a/y.go", t);
  EXPECT_TRUE(edges.empty());
  // Widget stands alone on a line inside a triple-quoted string, so the scan has to carry the open
  // string across line breaks.
  wiring::add_export_edges(edges, "let s = \"\"\"\nWidget\n\"\"\" // Model\n", "app/Main.swift", t);
  EXPECT_TRUE(edges.empty());
  // Outside the package only imported files count, beside their import edge.
  edges = {edge("b/z.go", "a/x.go")};
  // The vector is input as well as output: the edge already in it tells that b/z.go imports
  // a/x.go. Parse therefore counts, while Helper, from the unimported a/w.go, does not. The new
  // edge is appended even though it equals the import edge.
  wiring::add_export_edges(edges, "Parse(1); Helper()", "b/z.go", t);
  EXPECT_EQ(edges, (std::vector<types::DepEdge>{edge("b/z.go", "a/x.go"), edge("b/z.go", "a/x.go")}));
  edges.clear();
  // Swift needs no import edge and no shared directory: app/Main.swift reaches ui/Widget.swift by
  // the name alone. Modeling is a different word from Model, so core/Model.swift gets no edge.
  wiring::add_export_edges(edges, "let w = Widget(); let m = Modeling()", "app/Main.swift", t);
  EXPECT_EQ(edges, (std::vector<types::DepEdge>{edge("app/Main.swift", "ui/Widget.swift")}));
  // Test code is wired from test code only.
  t.go.insert_or_assign("Fixture", "a/y_test.go");
  t.swift.insert_or_assign("HelpGenerationTests", "Tests/Unit/HelpGenerationTests.swift");
  edges.clear();
  // a/w.go shares directory a with a/y_test.go, so without the rule on test code Fixture would
  // give an edge here.
  wiring::add_export_edges(edges, "Fixture HelpGenerationTests", "a/w.go", t);
  wiring::add_export_edges(edges, "HelpGenerationTests", "Sources/Usage/HelpCommand.swift", t);
  EXPECT_TRUE(edges.empty());
  wiring::add_export_edges(edges, "Fixture", "a/z_test.go", t);
  wiring::add_export_edges(edges, "HelpGenerationTests", "Tests/Unit/Other.swift", t);
  // The Go edge is marked as inside a package, but the Swift edge is not, although its two files
  // also share a directory.
  EXPECT_EQ(edges, (std::vector<types::DepEdge>{
                       edge("a/z_test.go", "a/y_test.go", DepKind::Import, true),
                       edge("Tests/Unit/Other.swift", "Tests/Unit/HelpGenerationTests.swift")}));
  // The extension is compared with its case, so .GO and .Swift files are skipped just like a
  // language without a table.
  for (const char* other : {"a/y.GO", "a/y.Swift", "a/y.rs"}) {
    edges.clear();
    wiring::add_export_edges(edges, "Parse Widget", other, t);
    EXPECT_TRUE(edges.empty()) << other;
  }
}

// The edges of the one-search-per-name reading: every (name, exporter) pair tested
// with is_word_match. The word-index pass must give exactly these.
std::vector<types::DepEdge> edges_by_search(std::string_view text, std::string_view path,
                                            const std::vector<types::DepEdge>& imports,
                                            const wiring::ExportTable& table) {
  // Without a slash rfind returns npos and min keeps the whole path; "a/y.go" gives "a".
  const auto dir = [](std::string_view p) { return p.substr(0, std::min(p.size(), p.rfind('/'))); };
  std::vector<types::DepEdge> out = imports;
  for (const auto& entry : table) {
    const auto& [name, to] = entry;
    // This reading has no rule for test files, so tables given to it must not list exporters that
    // are test code.
    if (to == path || !wiring::is_word_match(text, name)) continue;
    const bool same = dir(to) == dir(path);
    // A lambda cannot capture a structured binding under clang 14: compare through the entry.
    const bool imported =
        std::any_of(imports.begin(), imports.end(), [&](const auto& e) { return e.to == entry.second; });
    if (same || imported) out.push_back(edge(std::string(path), to, DepKind::Import, same));
  }
  return out;
}

TEST(ExportWiring, WordIndexGivesTheSearchAnswers) {
  wiring::ExportTables t;
  // Dotted names, names that begin another name, and names with a leading or trailing dot cannot
  // be found by looking up one plain word at a time. Set is exported by b/set.go, which is neither
  // in directory a nor imported, so it must never add an edge.
  t.go = {{"Parse", "a/x.go"},       {"Command", "a/cmd.go"},        {"Command.Execute", "a/cmd.go"},
          {"Command.Run", "a/run.go"}, {"Command.RunE", "a/rune.go"},   {"Flag.Set", "b/flag.go"},
          {"Set", "b/set.go"},         {"Ünï", "a/u.go"},               {"Ünï.Go", "a/u2.go"},
          {"x.y.z", "b/xyz.go"},       {".Dot", "a/dot.go"},            {"Command.", "a/trail.go"}};
  t.go_irregular = wiring::irregular_names(t.go);
  const std::vector<types::DepEdge> imports = {edge("a/y.go", "b/flag.go"), edge("a/y.go", "b/xyz.go")};
  // In the second text a/run.go gets no edge: Command.Run is followed there by E, n or an
  // underscore, or preceded by x. Command.RunE still leads to a/rune.go.
  const char* texts[] = {
      "c := Command{}; c.Execute(); Command.Run(c)",
      "Command.RunE(c) Command.Runner xCommand.Run Command.Run_ ",
      "Command.Execute",
      "Flag.Set(x) Flag.Setter Set",
      "Ünï.Go() Ünï .Dot a.Dot",
      "x.y.z() x.y.zz x.y",
      "Command.Run.Command.RunE",
      "Command. Command.x",
      "",
      "Parse ParseAll Parse_x é Parse",
  };
  for (const char* text : texts) {
    std::vector<types::DepEdge> got = imports;
    wiring::add_export_edges(got, text, "a/y.go", t);
    std::vector<types::DepEdge> want = edges_by_search(text, "a/y.go", imports, t.go);
    // Target and kind are enough to sort by, because the source is a/y.go throughout and the
    // package flag follows from the target's directory.
    const auto by_to = [](const auto& a, const auto& b) { return std::tie(a.to, a.kind) < std::tie(b.to, b.kind); };
    std::sort(got.begin(), got.end(), by_to);
    std::sort(want.begin(), want.end(), by_to);
    // Repeats are dropped on both sides because Command and Command.Execute share the exporter
    // a/cmd.go, and how often an edge is repeated is not part of the comparison.
    got.erase(std::unique(got.begin(), got.end()), got.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(got, want) << text;
  }
}

TEST(ExportWiring, ThroughAnalyze) {
  morvex_test::TempRepo repo;
  // The module name m is what lets the import "m/a" in c/z.go lead to directory a.
  repo.write("go.mod", "module m\n");
  repo.write("a/x.go", "package a\nfunc Parse() {}\n");
  repo.write("a/dup.go", "package a\nfunc Dup() {}\n");
  repo.write("b/dup.go", "package b\nfunc Dup() {}\n");
  repo.write("a/y.go", "package a\nfunc y() { Parse(); Dup() }\n");
  repo.write("c/z.go", "package c\nimport \"m/a\"\nfunc z() { Parse() }\n");
  // Parse is mentioned here without an import of package a and from another directory, so neither
  // list below has an edge from d/w.go.
  repo.write("d/w.go", "package d\nfunc w() { Parse() }\n");
  repo.write("ui/Widget.swift", "public struct Widget {}\n");
  repo.write("app/Main.swift", "let w = Widget()\n");
  const auto map = morvex_test::make_map({{1, "a/x.go"}, {1, "a/dup.go"}, {1, "b/dup.go"}, {1, "a/y.go"},
                                          {2, "c/z.go"}, {2, "d/w.go"}, {1, "ui/Widget.swift"}, {3, "app/Main.swift"}});
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  std::vector<types::DepEdge> wired;
  std::vector<types::DepEdge> calls;
  // Whatever is not a call lands in wired, so an unexpected edge of another kind would fail the
  // first comparison. Both lists keep the graph's order.
  for (const auto& e : graph.edges) (e.kind == DepKind::Call ? calls : wired).push_back(e);
  // Dup wires to b/dup.go, the later exporter, which a/y.go neither shares a directory
  // with nor imports; the call pass finds the Dup of a/y.go's own package.
  // c/z.go imports package a: each of its files.
  EXPECT_EQ(wired, (std::vector<types::DepEdge>{edge("a/y.go", "a/x.go", DepKind::Import, true), edge("c/z.go", "a/dup.go"),
                                                edge("c/z.go", "a/x.go"), edge("c/z.go", "a/y.go"),
                                                edge("app/Main.swift", "ui/Widget.swift")}));
  // The calls inside package a are expected without the package flag, unlike the wired edge
  // between the same files.
  EXPECT_EQ(calls, (std::vector<types::DepEdge>{edge("a/y.go", "a/x.go", DepKind::Call),
                                                edge("a/y.go", "a/dup.go", DepKind::Call),
                                                edge("c/z.go", "a/x.go", DepKind::Call)}));
}
