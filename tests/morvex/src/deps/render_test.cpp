// The dependency graph's renderings: shortest unique aliases, the structured listing
// and the Mermaid diagram, as golden texts.

#include <gtest/gtest.h>

#include "morvex/src/deps/render.hpp"
#include "morvex/src/deps/render/aliases.hpp"
#include "morvex/src/deps/render/structured.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"

namespace aliases = morvex::deps::render::aliases;
namespace render = morvex::deps::render;
namespace structured = morvex::deps::render::structured;
namespace types = morvex::types;
using morvex_test::edge;
using types::DepKind;

namespace {

// Keeps the order and the duplicates of the given paths, since the alias and Mermaid cases depend
// on both, and gives each node the same second value.
std::vector<types::DepNode> nodes(const std::vector<std::string>& paths) {
  std::vector<types::DepNode> out;
  for (const auto& p : paths) out.push_back({p, 1});
  return out;
}

}  // namespace

// An alias is the shortest run of trailing path segments that no other node shares. Where no
// suffix is unique, the whole path stands in for it.
TEST(DepsRender, ShortestUniqueAliases) {
  // The three mod.rs files show the growth: mod.rs is shared, so lib/x/mod.rs becomes x/mod.rs.
  // For b/c.rs beside x/b/c.rs each suffix of the shorter path also ends the longer one, so b/c.rs
  // stays whole, as does a path listed twice. A trailing slash leaves an empty last segment: alone
  // it gives an empty alias, but x/ and y/ share it and stay whole.
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::string>> aliases;  // path as looked up, alias
  } cases[] = {
      {{"src/a.rs", "src/b.rs"}, {{"src/a.rs", "a.rs"}, {"src/b.rs", "b.rs"}}},
      {{"src/mod.rs", "deps/mod.rs", "lib/x/mod.rs"},
       {{"src/mod.rs", "src/mod.rs"}, {"deps/mod.rs", "deps/mod.rs"}, {"lib/x/mod.rs", "x/mod.rs"}}},
      {{"b/c.rs", "x/b/c.rs"}, {{"b/c.rs", "b/c.rs"}, {"x/b/c.rs", "x/b/c.rs"}}},
      {{"a/x.rs", "a/x.rs", "b/y.rs"}, {{"a/x.rs", "a/x.rs"}, {"b/y.rs", "y.rs"}}},
      {{"src\\w.rs", "src/ab.rs"}, {{"src\\w.rs", "src/w.rs"}, {"src/w.rs", "w.rs"}, {"other\\p.rs", "other/p.rs"}}},
      {{"/lead.rs", "a//b.rs", "dir/"}, {{"/lead.rs", "lead.rs"}, {"a//b.rs", "b.rs"}, {"dir/", ""}}},
      {{"x/", "y/"}, {{"x/", "x/"}, {"y/", "y/"}}},
  };
  for (const Case& c : cases) {
    const auto table = aliases::build_shortest_unique_names(nodes(c.paths));
    // The table holds paths with forward slashes, while the lookup takes the path as given. So
    // src\w.rs misses and comes back only with its slashes turned, where src/w.rs hits and gives
    // w.rs. A path that was never a node, such as other\p.rs, takes the same way out.
    for (const auto& [path, alias] : c.aliases) EXPECT_EQ(aliases::alias_for(path, table), alias) << path;
  }
  // The empty middle segment must keep its slash, so the suffix that starts at it is /c and not c.
  // The two functions differ only in order, longest first or shortest first.
  const std::vector<std::string_view> segments = {"a", "", "c"};
  EXPECT_EQ(aliases::suffixes(segments), (std::vector<std::string>{"a//c", "/c", "c"}));
  EXPECT_EQ(aliases::suffixes_reversed(segments), (std::vector<std::string>{"c", "/c", "a//c"}));
}

TEST(DepsRender, StructuredListing) {
  EXPECT_EQ(structured::render_structured({}, {}, 4), "DependencyGraph:\n");
  // The files come from the map and the edges from the graph, so README.md, which is no node,
  // still gets a row, and src/io.rs, mapped twice, is named twice in one row.
  auto map = morvex_test::make_map({{3, "src/main.rs"},
                                    {3, "src/cli.rs"},
                                    {1, "src/core.rs"},
                                    {1, "src/a.rs"},
                                    {1, "src/b.rs"},
                                    {1, "README.md"},
                                    {2, "src/io.rs"},
                                    {2, "src/io.rs"},
                                    {4, "tests/it.rs"},
                                    {4, "tests/sub.rs"},
                                    {1, "web/app.ts"}});
  // A subproject outranks the layer: tests/sub.rs is in layer 4 but is listed under web and not
  // under Tests.
  morvex_test::entry_of(map, "tests/sub.rs").subproject = "web";
  morvex_test::entry_of(map, "web/app.ts").subproject = "web";
  types::DependencyMap g;
  g.nodes = nodes({"src/main.rs", "src/cli.rs", "src/core.rs", "src/a.rs", "src/b.rs", "src/io.rs", "tests/it.rs",
                   "tests/sub.rs", "web/app.ts"});
  // Edges of each kind count, and a repeated pair counts once: core.rs has six incoming edges but
  // five dependents, which still reaches the threshold of 4. The edge of a.rs to itself shows on
  // both sides, and lib\x.ts, which is no node, is printed with its slash turned.
  g.edges = {edge("src/main.rs", "src/core.rs"), edge("src/a.rs", "src/core.rs"), edge("src/b.rs", "src/core.rs", DepKind::Call),
             edge("tests/it.rs", "src/core.rs"), edge("src/io.rs", "src/core.rs"), edge("src/core.rs", "src/cli.rs", DepKind::Trait),
             edge("src/a.rs", "src/a.rs"), edge("web/app.ts", "lib\\x.ts"), edge("src/main.rs", "src/core.rs", DepKind::Call)};
  // Rows and lists sort by alias, not by path: app.ts precedes sub.rs although tests/ sorts before
  // web/, and it.rs precedes main.rs although src/ sorts before tests/.
  EXPECT_EQ(structured::render_structured(g, map, 4), R"(DependencyGraph:
  # --- Entrypoints ---
  main.rs:
    Imports: [core.rs]
    ImportedBy: []
  # --- High Fan-In Hotspots ---
  core.rs:
    Imports: [cli.rs]
    ImportedBy: [a.rs, b.rs, io.rs, it.rs, main.rs]
  # --- Layer 1 -- Domain (Engine) ---
  README.md:
    Imports: []
    ImportedBy: []
  a.rs:
    Imports: [a.rs, core.rs]
    ImportedBy: [a.rs]
  b.rs:
    Imports: [core.rs]
    ImportedBy: []
  # --- Layer 2 -- Adapters / Infra ---
  io.rs, io.rs:
    Imports: [core.rs]
    ImportedBy: []
  # --- Layer 3 -- App / Entrypoints ---
  cli.rs:
    Imports: []
    ImportedBy: [core.rs]
  # --- Tests ---
  it.rs:
    Imports: [core.rs]
    ImportedBy: []
  # --- Subproject -- web ---
  app.ts:
    Imports: [lib/x.ts]
    ImportedBy: []
  sub.rs:
    Imports: []
    ImportedBy: []
)");
  // With threshold 0 every file past the first rules is a hotspot; rows of equal
  // dependencies and dependents merge.
  types::DependencyMap loose;
  loose.nodes = nodes({"x/one.rs", "y/two.rs"});
  // Zero dependents reach a threshold of 0, so the comparison includes equality. The map lists
  // two.rs first, yet the merged row starts with one.rs.
  EXPECT_EQ(structured::render_structured(loose, morvex_test::make_map({{2, "y/two.rs"}, {2, "x/one.rs"}}), 0),
            "DependencyGraph:\n  # --- High Fan-In Hotspots ---\n  one.rs, two.rs:\n    Imports: []\n    ImportedBy: []\n");
}

TEST(DepsRender, Mermaid) {
  EXPECT_EQ(render::render_mermaid({}), "graph TD\n");
  types::DependencyMap lonely;
  // Without edges the nodes are all drawn and no omission line appears; the lone.rs case below
  // shows the opposite. The label is the last named segment, so src/deps/ is labelled deps.
  lonely.nodes = nodes({"src/deps/mod.rs", "src/deps/"});
  EXPECT_EQ(render::render_mermaid(lonely), "graph TD\n    src_deps_mod_rs[\"mod.rs\"]\n    src_deps_[\"deps\"]\n");
  types::DependencyMap g;
  // An id replaces each character outside ASCII letters and digits with one underscore, counted by
  // character and not by byte: lib/Ünï.rs gives lib__n__rs. a-b.rs and a.b.rs then collide on
  // a_b_rs, and the later node takes the suffix _2.
  g.nodes = nodes({"src/a.rs", "src/b.rs", "lone.rs", "a-b.rs", "a.b.rs", "we ird\"/x.rs", "..", "lib/Ünï.rs"});
  // One edge of each kind fixes its arrow: a plain one for imports, dotted for traits, thick for
  // calls. gone.rs is no node, so it gets an id in its edge but no declaration line.
  g.edges = {edge("src/a.rs", "src/b.rs"), edge("src/b.rs", "gone.rs", DepKind::Trait), edge("a-b.rs", "a.b.rs", DepKind::Call),
             edge("we ird\"/x.rs", ".."), edge("lib/Ünï.rs", "src/a.rs")};
  EXPECT_EQ(render::render_mermaid(g), R"(graph TD
    src_a_rs["a.rs"]
    src_b_rs["b.rs"]
    a_b_rs["a-b.rs"]
    a_b_rs_2["a.b.rs"]
    we_ird__x_rs["x.rs"]
    __[".."]
    lib__n__rs["Ünï.rs"]
    src_a_rs --> src_b_rs
    src_b_rs -.-> gone_rs
    a_b_rs ==> a_b_rs_2
    we_ird__x_rs --> __
    lib__n__rs --> src_a_rs
    %% 1 disconnected node(s) omitted
)");
  types::DependencyMap quoted;
  // A quote would end the label early, so it is written as #quot; there, while the id just takes
  // an underscore for it.
  quoted.nodes = nodes({"say\"hi\".rs"});
  EXPECT_EQ(render::render_mermaid(quoted), "graph TD\n    say_hi__rs[\"say#quot;hi#quot;.rs\"]\n");
}
