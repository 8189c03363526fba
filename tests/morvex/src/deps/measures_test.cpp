// What the graph says of each file: fan-in, weighted fan-in, topology, hotspot and
// risk on the map entries, and layer violations.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "morvex/src/deps.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"

namespace deps = morvex::deps;
namespace types = morvex::types;
using morvex_test::edge;
using types::DepKind;
using types::TopologyTag;

// Feeds hand-built edge lists to the dependency functions and checks the counts, tags, scores and
// layers that result. The first cases compute values from a graph or a list of importers, then
// apply_dependency_tags writes its results into the entries of a map. The later cases concern
// layers: check_layer_violations reports edges that point to a higher layer, and settle_layers
// first moves files whose layer was a weak guess. expect_settled runs the two in that order, so
// the violations it compares are those left after the moves, and it also checks that the map and
// the graph nodes agree.
TEST(DepsMeasures, FanInCountsEdgesOutsidePackagesAndBuildOnlyFiles) {
  types::DependencyMap g;
  // Three edges into t.rs count; the one from c.go is marked as inside a package and is left out.
  // The two header targets get no entry at all, rather than a count of zero.
  g.edges = {edge("a.rs", "t.rs"),         edge("a.rs", "t.rs", DepKind::Call), edge("b.rs", "t.rs", DepKind::Trait),
             edge("c.go", "t.rs", DepKind::Call, true), edge("a.cpp", "src/PCH.h"), edge("b.cpp", "stdafx.h")};
  // Edges are counted, not importing files: a.rs contributes two, its import and its call, and
  // b.rs one.
  EXPECT_EQ(deps::compute_fan_in(g), (std::map<std::string, std::uint32_t>{{"t.rs", 3}}));
  // A call weighs 2, an import and a trait edge 1 each, so 1 + 2 + 1 = 4.
  EXPECT_EQ(deps::compute_weighted_fan_in(g), (std::map<std::string, std::uint32_t>{{"t.rs", 4}}));
}

// The cases sit in pairs around the limits. src/util.rs is a GlobalUtil with four importers from
// four directories and has no tag with three. src/types.rs becomes a DomainContract with three
// importers under src/app, but not when they are spread over a, b and c. src/util.rs with those
// same src/app importers has no tag, so a contract depends on the target's name as well as on
// where its importers are.
TEST(DepsMeasures, TargetTopology) {
  using Importers = std::set<std::string>;
  struct Case {
    const char* target;
    // Importers are grouped by their leading directories, not by their exact one: for
    // src/Errors.RS, p/q/r/c.rs counts toward p/q, which makes three of four.
    Importers importers;
    std::optional<TopologyTag> tag;
  } cases[] = {
      {"src/types.rs", {"a/x.rs", "b/y.rs"}, std::nullopt},
      {"src/util.rs", {"a/x.rs", "b/y.rs", "c/z.rs", "d/w.rs"}, TopologyTag::GlobalUtil},
      {"src/util.rs", {"a/x.rs", "b/y.rs", "c/z.rs"}, std::nullopt},
      {"src/types.rs", {"a/x.rs", "b/y.rs", "c/z.rs"}, std::nullopt},
      {"src/types.rs", {"src/app/a.rs", "src/app/b.rs", "src/app/c/d.rs"}, TopologyTag::DomainContract},
      {"src/util.rs", {"src/app/a.rs", "src/app/b.rs", "src/app/c/d.rs"}, std::nullopt},
      {"a/schema/x.rs", {"p/a.rs", "p/b.rs", "p/c.rs"}, TopologyTag::DomainContract},
      {"schema/x.rs", {"p/a.rs", "p/b.rs", "p/c.rs"}, std::nullopt},
      {"src/Errors.RS", {"p/q/a.rs", "p/q/b.rs", "p/q/r/c.rs", "x.rs"}, TopologyTag::DomainContract},  // 3 of 4
      {"src/MyState.rs", {"a.rs", "b.rs", "c.rs"}, TopologyTag::DomainContract},  // all in "_root"
      {"src\\Models\\x.rs", {"a.rs", "b.rs", "c.rs"}, TopologyTag::DomainContract},
      {"src/tokenizer.rs", {"p/a.rs", "p/b.rs", "q/c.rs", "r/d.rs"}, TopologyTag::GlobalUtil},
      {"src/tokenizer.rs", {"p/a.rs", "p/b.rs", "q/c.rs"}, std::nullopt},  // 2 of 3, two domains
  };
  for (const Case& c : cases) {
    const auto got = deps::classify_target_topology(c.target, c.importers);
    // The result pairs the target with its tag, so the tag is taken out first and an absent result
    // is compared as an empty tag.
    EXPECT_EQ(got ? std::optional<TopologyTag>(got->second) : std::nullopt, c.tag) << c.target;
    if (got) {
      // The target comes back exactly as given, with its capitals and backslashes, although the
      // name is recognised regardless of either.
      EXPECT_EQ(got->first, c.target);
    }
  }
  types::DependencyMap g;
  // u.rs has five edges from four files in four directories, enough for GlobalUtil. v.rs has a
  // single importer and must be missing from the result instead of appearing with an empty tag.
  g.edges = {edge("a/x.rs", "u.rs"), edge("a/x.rs", "u.rs", DepKind::Call), edge("b/x.rs", "u.rs"),
             edge("c/x.rs", "u.rs"), edge("d/x.rs", "u.rs"), edge("e/x.rs", "v.rs")};
  EXPECT_EQ(deps::classify_topology(g), (std::map<std::string, TopologyTag>{{"u.rs", TopologyTag::GlobalUtil}}));
}

// Three entries receive the same two calls, weight 4 each: tests/it.rs becomes a hotspot with risk
// 4, while vendor/lib.rs and assets/logo.png stay at zero. The difference can therefore come only
// from what kind of file the target is.
TEST(DepsMeasures, DependencyTagsOnTheMap) {
  auto map = morvex_test::make_map({{1, "src/core.rs"},
                                    {1, "src/busy.rs"},
                                    {1, "vendor/lib.rs"},
                                    {2, "tests/it.rs"},
                                    {2, "src/quiet.rs"},
                                    {2, "assets/logo.png"}});
  // These numbers make up the score of src/busy.rs: 10 is divided by 5 and 6 by 3, a flat 2 is
  // added, and its one import adds 1, which gives 7.
  types::FileAnalysis analysis;
  analysis.functions = types::FunctionSummary{1, 1, 10, 5};
  analysis.error_handling = types::ErrorSummary{6, 0, 0, 0};
  analysis.concurrency = types::ConcurrencySummary{1, true, false, false};
  morvex_test::entry_of(map, "src/busy.rs").analysis = analysis;
  // An analysis that is present but empty, on a file without incoming edges, must leave the score
  // at 0.
  morvex_test::entry_of(map, "src/quiet.rs").analysis = types::FileAnalysis{};
  auto& stale = morvex_test::entry_of(map, "assets/logo.png");
  // Values as an earlier run might have left them. Since the file earns no tags now, the run has
  // to clear all three rather than skip the entry.
  stale.hotspot = true;
  stale.risk_score = 9;
  stale.topology = TopologyTag::GlobalUtil;
  types::DependencyMap g;
  // src/core.rs gets two calls and two imports, 2 * 2 + 2 * 1 = 6, which is its whole risk because
  // it has no analysis. Its four importers lie in four directories, hence GlobalUtil.
  g.edges = {edge("a/x.rs", "src/core.rs", DepKind::Call), edge("b/x.rs", "src/core.rs", DepKind::Call),
             edge("c/x.rs", "src/core.rs"),                edge("d/x.rs", "src/core.rs"),
             edge("a/x.rs", "src/busy.rs"),                edge("a/x.rs", "vendor/lib.rs", DepKind::Call),
             edge("b/x.rs", "vendor/lib.rs", DepKind::Call), edge("a/x.rs", "assets/logo.png", DepKind::Call),
             edge("b/x.rs", "assets/logo.png", DepKind::Call), edge("a/x.rs", "tests/it.rs", DepKind::Call),
             edge("b/x.rs", "tests/it.rs", DepKind::Call)};
  deps::apply_dependency_tags(map, g);
  deps::apply_dependency_tags(map, g);  // a second run changes nothing
  struct Want {
    const char* path;
    bool hotspot;
    std::optional<TopologyTag> topology;
    float risk;
  } wants[] = {
      {"src/core.rs", true, TopologyTag::GlobalUtil, 6.0f},
      {"src/busy.rs", false, std::nullopt, 7.0f},  // 1 + 10/5 + 6/3 + 2
      {"vendor/lib.rs", false, std::nullopt, 0.0f},
      {"tests/it.rs", true, std::nullopt, 4.0f},
      {"src/quiet.rs", false, std::nullopt, 0.0f},
      {"assets/logo.png", false, std::nullopt, 0.0f},
  };
  for (const Want& w : wants) {
    // The paths in wants must be in the map: for an unknown path entry_of returns a shared blank
    // entry, and the checks would then look at that one.
    const auto& e = morvex_test::entry_of(map, w.path);
    EXPECT_EQ(e.hotspot, w.hotspot) << w.path;
    EXPECT_EQ(e.topology, w.topology) << w.path;
    EXPECT_FLOAT_EQ(e.risk_score, w.risk) << w.path;
  }
}

// An edge is a violation when its source has a lower layer number than its target. As sources,
// src/lib.rs and src/net/mod.rs are exempt, but src/stdlib.rs is not, so the exemption goes by the
// whole file name and not by its ending.
TEST(DepsMeasures, LayerViolations) {
  const auto map = morvex_test::make_map({{1, "src/domain.rs"},
                                          {2, "src/adapter.rs"},
                                          {3, "src/lib.rs"},
                                          {3, "src/net/mod.rs"},
                                          {1, "src/stdlib.rs"},
                                          {4, "tests/a.rs"},
                                          {0, "build.rs"},
                                          {2, "src/dir/"}});
  types::DependencyMap g;
  // Five edges must stay silent: the one from adapter down to domain, the two from the exempt
  // roots, the one to elsewhere.rs, which has no layer, and the one to the directory entry
  // src/dir/. The edge from build.rs is still reported although it is marked as inside a package.
  g.edges = {edge("src/domain.rs", "src/adapter.rs", DepKind::Call), edge("src/adapter.rs", "src/domain.rs"),
             edge("src/lib.rs", "tests/a.rs"),       edge("src/net/mod.rs", "tests/a.rs"),
             edge("src/stdlib.rs", "src/adapter.rs"), edge("build.rs", "src/domain.rs", DepKind::Trait, true),
             edge("src/domain.rs", "elsewhere.rs"),  edge("src/domain.rs", "src/dir/")};
  // The messages are sorted by text: build.rs comes first although its edge is listed after the
  // others reported.
  EXPECT_EQ(deps::check_layer_violations(g, map),
            (std::vector<std::string>{"Layer violation: build.rs (L0) depends on src/domain.rs (L1)",
                                      "Layer violation: src/domain.rs (L1) depends on src/adapter.rs (L2)",
                                      "Layer violation: src/stdlib.rs (L1) depends on src/adapter.rs (L2)"}));
  // With an empty map no file has a layer, so the same edges give nothing to report.
  EXPECT_TRUE(deps::check_layer_violations(g, types::MorvexFile{}).empty());
}

namespace {

using Layers = std::map<std::string, std::uint8_t>;

// What the layer inference presumed of a file: the layer it takes as library code, and
// whether its engine layer came from its stereotype alone.
struct Presumed {
  // Empty when no library layer was presumed. Both members can be set together, as for
  // pkg/sansio/app.py below, which carries layer 2 and the engine mark.
  std::optional<std::uint8_t> library_layer;
  bool engine = false;
};

// Settles the inferred layers over the edges and checks the settled layers and the
// violations still reported. Settling keeps every file and keeps the layers sorted.
void expect_settled(const char* name, const Layers& inferred, const std::map<std::string, Presumed>& presumed,
                    const std::vector<types::DepEdge>& edges, const Layers& settled,
                    const std::vector<std::string>& violations) {
  std::vector<morvex_test::MapEntry> entries;
  // Layers is ordered by path, so the entries start out sorted within each layer, and disorder
  // found afterwards comes from settling.
  for (const auto& [path, layer] : inferred) entries.push_back({layer, path});
  auto map = morvex_test::make_map(entries);
  // A path named here must also be in inferred; otherwise entry_of hands out its shared blank
  // entry and the presumption never reaches the map.
  for (const auto& [path, p] : presumed) {
    morvex_test::entry_of(map, path).library_layer = p.library_layer;
    morvex_test::entry_of(map, path).engine_by_stereotype = p.engine;
  }
  types::DependencyMap g;
  g.edges = edges;
  // The nodes hold their own copy of each layer, so settling has to change it in two places; the
  // last loop checks this second copy.
  for (const auto& [path, layer] : inferred) g.nodes.push_back({path, layer});
  // Settling must come before the check, since the expected violations are those that remain once
  // files have moved.
  deps::settle_layers(map, g);
  EXPECT_EQ(deps::check_layer_violations(g, map), violations) << name;
  Layers got;
  std::uint8_t previous = 0;
  for (const types::Layer& l : map.layers) {
    // A layer whose last file moves away has to disappear. When src/lib.rs and src/p/mod.rs leave
    // layer 3 in a case below, nothing is left in it.
    EXPECT_FALSE(l.entries.empty()) << name;
    EXPECT_GE(l.number, previous) << name;
    // The name is looked up by number again, because files that change layer must end up under the
    // matching name.
    EXPECT_EQ(l.name, types::kLayerNames.at(l.number)) << name;
    previous = l.number;
    EXPECT_TRUE(std::is_sorted(l.entries.begin(), l.entries.end(),
                               [](const auto& x, const auto& y) { return x.path < y.path; }))
        << name;
    for (const types::FileEntry& e : l.entries) got[e.path] = l.number;
  }
  // Comparing whole maps also catches a file that was lost or added, not just one in the wrong
  // layer.
  EXPECT_EQ(got, settled) << name;
  for (const types::DepNode& n : g.nodes) EXPECT_EQ(n.layer, settled.at(n.path)) << name << " " << n.path;
}

}  // namespace

// Each case: the inferred layers, the edges, the layers after settling and the violations
// still reported.
TEST(DepsMeasures, SettledLayersHoldEveryEdge) {
  struct Case {
    const char* name;
    // The layers before settling, which may contradict the edges. src/glob.rs in layer 2 calls
    // src/lib.rs in layer 3, for instance, so lib.rs comes down to 2, and src/p/mod.rs comes down
    // to 1 for its user src/p/a.rs.
    Layers inferred;
    // One move can call for another: src/config.rs rises from 0 to 2 because it imports
    // src/ast.rs, and only then does build.rs, which imports config.rs, have to rise to 2 as well.
    // Cargo.toml has no edges and stays at 0. An edge from a file to itself, or to a file outside
    // the map, moves nothing.
    std::vector<types::DepEdge> edges;
    // Must name each file of inferred, including those that do not move, because the result is
    // compared as a whole and each node is looked up here.
    Layers settled;
    // Settling must not hide a real fault: src/model.rs keeps layer 1 and both of its upward edges
    // are reported. The same kind of edge from src/lib.rs is exempt.
    std::vector<std::string> violations;
  } cases[] = {
      {"a package root re-exporting an entry point and a module named testing",
       {{"pkg/__init__.py", 1}, {"pkg/app.py", 3}, {"pkg/helpers.py", 2}, {"pkg/testing.py", 4}, {"tests/t.py", 4}},
       {edge("pkg/__init__.py", "pkg/app.py"), edge("pkg/__init__.py", "pkg/helpers.py"),
        edge("pkg/app.py", "pkg/testing.py"), edge("pkg/testing.py", "pkg/app.py"), edge("tests/t.py", "pkg/app.py")},
       {{"pkg/__init__.py", 1}, {"pkg/app.py", 3}, {"pkg/helpers.py", 2}, {"pkg/testing.py", 3}, {"tests/t.py", 4}},
       {}},
      {"modules using what lib.rs and mod.rs define; the roots' own edges are exempt",
       {{"src/lib.rs", 3}, {"src/glob.rs", 2}, {"src/serde.rs", 2}, {"src/p/mod.rs", 3}, {"src/p/a.rs", 1}},
       {edge("src/glob.rs", "src/lib.rs", DepKind::Call), edge("src/serde.rs", "src/glob.rs"),
        edge("src/serde.rs", "src/lib.rs"), edge("src/lib.rs", "src/glob.rs"), edge("src/p/a.rs", "src/p/mod.rs"),
        edge("src/p/mod.rs", "src/main.rs")},
       {{"src/lib.rs", 2}, {"src/glob.rs", 2}, {"src/serde.rs", 2}, {"src/p/mod.rs", 1}, {"src/p/a.rs", 1}},
       {}},
      {"configuration that imports code rises to the layer of what it imports",
       {{"src/config.rs", 0}, {"src/ast.rs", 2}, {"build.rs", 0}, {"Cargo.toml", 0}},
       {edge("src/config.rs", "src/ast.rs"), edge("build.rs", "src/config.rs")},
       {{"src/config.rs", 2}, {"src/ast.rs", 2}, {"build.rs", 2}, {"Cargo.toml", 0}},
       {}},
      {"edges that already hold, tests importing anything, and unmapped ends change nothing",
       {{"src/main.rs", 3}, {"src/core.rs", 1}, {"tests/a.rs", 4}, {"tests/b.rs", 4}},
       {edge("src/main.rs", "src/core.rs"), edge("tests/a.rs", "src/main.rs"), edge("tests/a.rs", "tests/b.rs"),
        edge("src/core.rs", "vendor/x.rs"), edge("src/core.rs", "src/core.rs")},
       {{"src/main.rs", 3}, {"src/core.rs", 1}, {"tests/a.rs", 4}, {"tests/b.rs", 4}},
       {}},
      {"an ordinary domain file importing the application layer is still reported",
       {{"src/model.rs", 1}, {"src/cli.rs", 3}, {"src/store.rs", 2}, {"src/lib.rs", 1}},
       {edge("src/model.rs", "src/cli.rs"), edge("src/model.rs", "src/store.rs", DepKind::Call),
        edge("src/cli.rs", "src/model.rs"), edge("src/lib.rs", "src/cli.rs")},
       {{"src/model.rs", 1}, {"src/cli.rs", 3}, {"src/store.rs", 2}, {"src/lib.rs", 1}},
       {"Layer violation: src/model.rs (L1) depends on src/cli.rs (L3)",
        "Layer violation: src/model.rs (L1) depends on src/store.rs (L2)"}},
  };
  // No presumptions are passed, so the moves in these cases follow from the paths, the inferred
  // layers and the edges alone.
  for (const Case& c : cases) expect_settled(c.name, c.inferred, {}, c.edges, c.settled, c.violations);
}

// Layers the inference only presumed: an entry point by name or command-line library, an
// engine file by its stereotype, configuration by what it imports. Each case: what was
// presumed, and the check still reporting what the presumption does not explain.
TEST(DepsMeasures, PresumedLayersSettleAndRealViolationsStay) {
  // Marks a file inferred as an entry point that would belong to layer 1 as library code.
  // pkg/app.py drops from 3 to 1 when pkg/ctx.py uses it, but stays at 3 when just pkg/__main__.py
  // and a test import it.
  const Presumed app{1, false};
  const Presumed engine{std::nullopt, true};
  struct Case {
    const char* name;
    Layers inferred;
    // Lists only files with a presumption. The mark passes along a chain until a file lacks it:
    // src/dir.rs brings src/gitignore.rs down to 1, that brings src/pathutil.rs down, but
    // src/walk.rs is unmarked and stays at 2, so the edge to it is reported. src/glob.rs is marked
    // too, yet only walk.rs uses it, so it stays.
    std::map<std::string, Presumed> presumed;
    // The order of edges must not decide the result. pkg/testing.py is first imported from layer 3
    // and then from layer 2; taking the first importer's layer would leave the second edge
    // pointing upward, so the lower of the two, 2, is expected.
    std::vector<types::DepEdge> edges;
    // Rising and falling have to agree: src/config.rs starts at 0 and imports engine files at 2,
    // but src/matcher.rs at 1 imports it. Stopping config.rs at 2 would break that edge, so
    // src/ast.rs and src/ban.rs come down to 1 and config.rs meets them there.
    Layers settled;
    // A pair of files yields one message even when both an import and a call join them, as with
    // web/app/layout.tsx and web/app/page.tsx. The imported style sheet also sits in layer 3 but
    // yields none.
    std::vector<std::string> violations;
  } cases[] = {
      {"a module named app.py and a command-line module that library files import are library code",
       {{"pkg/ctx.py", 1}, {"pkg/app.py", 3}, {"pkg/blueprints.py", 1}, {"pkg/cli.py", 3}, {"pkg/__main__.py", 3}},
       {{"pkg/app.py", app}, {"pkg/cli.py", app}},
       {edge("pkg/ctx.py", "pkg/app.py", DepKind::Call), edge("pkg/blueprints.py", "pkg/cli.py"),
        edge("pkg/__main__.py", "pkg/cli.py")},
       {{"pkg/ctx.py", 1}, {"pkg/app.py", 1}, {"pkg/blueprints.py", 1}, {"pkg/cli.py", 1}, {"pkg/__main__.py", 3}},
       {}},
      {"one that only entry points and tests import stays an entry point",
       {{"pkg/app.py", 3}, {"pkg/__main__.py", 3}, {"tests/t.py", 4}},
       {{"pkg/app.py", app}},
       {edge("pkg/__main__.py", "pkg/app.py"), edge("tests/t.py", "pkg/app.py")},
       {{"pkg/app.py", 3}, {"pkg/__main__.py", 3}, {"tests/t.py", 4}},
       {}},
      {"library code by name that is a utility settles under the domain file that uses it",
       {{"pkg/views.py", 1}, {"pkg/sansio/app.py", 3}},
       {{"pkg/sansio/app.py", {2, true}}},
       {edge("pkg/views.py", "pkg/sansio/app.py")},
       {{"pkg/views.py", 1}, {"pkg/sansio/app.py", 1}},
       {}},
      {"true entry points and web adapters that domain files import are still reported",
       {{"src/domain.rs", 1}, {"src/main.rs", 3}, {"cmd/serve/run.go", 3}, {"api/routes.ts", 2}},
       {},
       {edge("src/domain.rs", "src/main.rs", DepKind::Call), edge("src/domain.rs", "cmd/serve/run.go"),
        edge("src/domain.rs", "api/routes.ts")},
       {{"src/domain.rs", 1}, {"src/main.rs", 3}, {"cmd/serve/run.go", 3}, {"api/routes.ts", 2}},
       {"Layer violation: src/domain.rs (L1) depends on api/routes.ts (L2)",
        "Layer violation: src/domain.rs (L1) depends on cmd/serve/run.go (L3)",
        "Layer violation: src/domain.rs (L1) depends on src/main.rs (L3)"}},
      {"engine files that domain files build on join the domain; one only adapters use stays",
       {{"src/dir.rs", 1}, {"src/gitignore.rs", 2}, {"src/pathutil.rs", 2}, {"src/walk.rs", 2}, {"src/glob.rs", 2}},
       {{"src/gitignore.rs", engine}, {"src/pathutil.rs", engine}, {"src/glob.rs", engine}},
       {edge("src/dir.rs", "src/gitignore.rs"), edge("src/gitignore.rs", "src/pathutil.rs"),
        edge("src/pathutil.rs", "src/walk.rs"), edge("src/walk.rs", "src/dir.rs"), edge("src/walk.rs", "src/glob.rs")},
       {{"src/dir.rs", 1}, {"src/gitignore.rs", 1}, {"src/pathutil.rs", 1}, {"src/walk.rs", 2}, {"src/glob.rs", 2}},
       {"Layer violation: src/pathutil.rs (L1) depends on src/walk.rs (L2)"}},
      // Two files that depend on each other are one unit: the engine layer the one had by
      // its stereotype alone gives way to the domain it shares a cycle with.
      {"an engine file that imports its domain importer back joins it",
       {{"src/model.rs", 1}, {"src/util.rs", 2}},
       {{"src/util.rs", engine}},
       {edge("src/model.rs", "src/util.rs"), edge("src/util.rs", "src/model.rs", DepKind::Call)},
       {{"src/model.rs", 1}, {"src/util.rs", 1}},
       {}},
      {"an engine file by its own rules in a cycle stays reported",
       {{"src/model.rs", 1}, {"src/adapter.rs", 2}},
       {},
       {edge("src/model.rs", "src/adapter.rs"), edge("src/adapter.rs", "src/model.rs", DepKind::Call)},
       {{"src/model.rs", 1}, {"src/adapter.rs", 2}},
       {"Layer violation: src/model.rs (L1) depends on src/adapter.rs (L2)"}},
      // A style sheet a component imports, and an import and a call between the same two
      // files, are no fault and one fault.
      {"a style sheet places no layer; one fault is printed once",
       {{"web/app/layout.tsx", 1}, {"web/app/global.css", 3}, {"web/app/page.tsx", 3}},
       {},
       {edge("web/app/layout.tsx", "web/app/global.css"), edge("web/app/layout.tsx", "web/app/page.tsx"),
        edge("web/app/layout.tsx", "web/app/page.tsx", DepKind::Call)},
       {{"web/app/layout.tsx", 1}, {"web/app/global.css", 3}, {"web/app/page.tsx", 3}},
       {"Layer violation: web/app/layout.tsx (L1) depends on web/app/page.tsx (L3)"}},
      {"configuration that imports engine code follows it into the domain",
       {{"src/matcher.rs", 1}, {"src/config.rs", 0}, {"src/ast.rs", 2}, {"src/ban.rs", 2}},
       {{"src/ast.rs", engine}, {"src/ban.rs", engine}},
       {edge("src/matcher.rs", "src/config.rs"), edge("src/config.rs", "src/ast.rs"), edge("src/config.rs", "src/ban.rs")},
       {{"src/matcher.rs", 1}, {"src/config.rs", 1}, {"src/ast.rs", 1}, {"src/ban.rs", 1}},
       {}},
      {"a runtime module named testing takes its lowest importer's layer, whatever the edge order",
       {{"pkg/app.py", 3}, {"pkg/sansio/app.py", 2}, {"pkg/testing.py", 4}},
       {},
       {edge("pkg/app.py", "pkg/testing.py"), edge("pkg/sansio/app.py", "pkg/testing.py", DepKind::Call)},
       {{"pkg/app.py", 3}, {"pkg/sansio/app.py", 2}, {"pkg/testing.py", 2}},
       {}},
  };
  // Runs through the same helper as the cases without presumptions, so the checks on sorted
  // layers, matching names and node copies apply here too.
  for (const Case& c : cases) expect_settled(c.name, c.inferred, c.presumed, c.edges, c.settled, c.violations);
}
