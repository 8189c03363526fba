// Density clustering and its fallbacks, and a seeded property test on random graphs.

#include "morvex/src/subsystem/cluster.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/subsystem/index_fixture.hpp"

namespace cluster = morvex::subsystem::cluster;
namespace types = morvex::types;
using morvex_test::edge;
using morvex_test::file;
using morvex_test::files;
using tarnwick::file_context::FileContextKind;
using Paths = std::vector<std::string>;
using types::DepKind;

namespace {

types::DependencyMap graph(std::vector<types::DepEdge> edges) { return {{}, std::move(edges)}; }

// "p0" ... "p{n-1}", zero-padded so that byte order is numeric order.
Paths numbered(std::size_t n, const std::string& dir = "") {
  Paths out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(fmt::format("{}p{:03}.rs", dir, i));
  return out;
}

// Both directions of each pair are added, giving n(n-1) edges, the most a directed graph without
// self-edges can hold. Its density is therefore 1.
std::vector<types::DepEdge> clique(const Paths& nodes) {
  std::vector<types::DepEdge> out;
  for (const auto& a : nodes) {
    for (const auto& b : nodes) {
      if (a != b) out.push_back(edge(a, b));
    }
  }
  return out;
}

}  // namespace

// Density is the number of directed edges between members over n(n-1). Three edges among three
// files give 3/6 = 0.5.
TEST(DensityClusters, Triangle) {
  const auto fs = files({"src/a.rs", "src/b.rs", "src/c.rs"});
  const auto result = cluster::clusters_or_directory_fallback(
      fs, graph({edge("src/a.rs", "src/b.rs"), edge("src/b.rs", "src/c.rs"), edge("src/c.rs", "src/a.rs")}));
  ASSERT_EQ(result.subsystems.size(), 1u);
  const auto& s = result.subsystems[0];
  EXPECT_EQ(s.name, "cluster-1");
  EXPECT_EQ(s.purpose, "Dense dependency cluster with 3 files.");
  EXPECT_EQ(s.files, (Paths{"src/a.rs", "src/b.rs", "src/c.rs"}));
  EXPECT_DOUBLE_EQ(s.internal_edge_density, 0.5);
  EXPECT_EQ(s.external_callers, 0u);
  EXPECT_FALSE(result.flat_repo_note);
}

// A chain of three files has 2 of 6 possible edges, about 0.33, and falls below the 0.35 limit.
// One edge back from b to a lifts it to 3/6 = 0.5.
TEST(DensityClusters, ChainsAndTheFourthFile) {
  const auto fs = files({"a.rs", "b.rs", "c.rs", "d.rs"});
  EXPECT_TRUE(cluster::density_clusters(fs, graph({edge("a.rs", "b.rs"), edge("b.rs", "c.rs")})).empty());
  const auto back = cluster::density_clusters(fs, graph({edge("a.rs", "b.rs"), edge("b.rs", "c.rs"), edge("b.rs", "a.rs")}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].files, (Paths{"a.rs", "b.rs", "c.rs"}));
  EXPECT_DOUBLE_EQ(back[0].internal_edge_density, 0.5);

  // Parallel edges count once. With d the group has four distinct edges of 12, about 0.33, so d
  // has to go; counting both of its edges would give 5/12, about 0.42, and keep it. The same two
  // edges also make only one external caller.
  const auto plus_d = cluster::density_clusters(
      fs, graph({edge("a.rs", "b.rs"), edge("b.rs", "c.rs"), edge("c.rs", "a.rs"), edge("d.rs", "a.rs", DepKind::Call),
                 edge("d.rs", "a.rs")}));
  ASSERT_EQ(plus_d.size(), 1u);
  EXPECT_EQ(plus_d[0].files, (Paths{"a.rs", "b.rs", "c.rs"}));
  EXPECT_DOUBLE_EQ(plus_d[0].internal_edge_density, 0.5);
  EXPECT_EQ(plus_d[0].external_callers, 1u);
}

// The first graph is a full triangle, but of Trait edges, which do not bind files. In the second,
// once edges touching test or fixture files, the unlisted x.rs and the self-edge are set aside,
// only b to a is left, too little for a group of three.
TEST(DensityClusters, EdgesThatNeverCluster) {
  auto fs = files({"a.rs", "b.rs", "c.rs"});
  fs.push_back(file("t.rs", FileContextKind::Test));
  fs.push_back(file("f.rs", FileContextKind::Fixture));
  EXPECT_TRUE(cluster::density_clusters(fs, graph({edge("a.rs", "b.rs", DepKind::Trait), edge("b.rs", "c.rs", DepKind::Trait),
                                                   edge("c.rs", "a.rs", DepKind::Trait)}))
                  .empty());
  EXPECT_TRUE(cluster::density_clusters(fs, graph({edge("a.rs", "t.rs"), edge("t.rs", "f.rs"), edge("f.rs", "a.rs"),
                                                   edge("a.rs", "x.rs"), edge("x.rs", "b.rs"), edge("b.rs", "a.rs"),
                                                   edge("a.rs", "a.rs")}))
                  .empty());
}

// Two limits depend on the number of files: the minimum cluster size m, and the most clusters
// returned, L, which is the larger of 3 and n/8 rounded down. So 31 files give 31/8 = 3, and 40
// give 5.
TEST(DensityClusters, SizeAndLimitFollowTheNodeCount) {
  // A triangle among 30 files clusters (m = 3); among 31 it is too small (m = 5).
  const auto tri = clique({"p000.rs", "p001.rs", "p002.rs"});
  EXPECT_EQ(cluster::density_clusters(files(numbered(30)), graph(tri)).size(), 1u);
  EXPECT_TRUE(cluster::density_clusters(files(numbered(31)), graph(tri)).empty());
  // Six disjoint 5-cliques: L = 3 of 31 files, L = 5 of 40.
  const Paths nodes = numbered(40);
  std::vector<types::DepEdge> edges;
  for (std::size_t k = 0; k < 6; ++k) {
    for (auto& e : clique(Paths(nodes.begin() + 5 * k, nodes.begin() + 5 * k + 5))) edges.push_back(std::move(e));
  }
  EXPECT_EQ(cluster::density_clusters(files(nodes), graph(edges)).size(), 5u);
  // The first 31 files still contain all six cliques, which use p000 to p029. The drop to three
  // clusters therefore comes from the limit and not from lost members.
  EXPECT_EQ(cluster::density_clusters(files(Paths(nodes.begin(), nodes.begin() + 31)), graph(edges)).size(), 3u);
}

TEST(DensityClusters, ALaterCandidateKeepsOnlyFreshMembers) {
  // {a,b,c,d} is a clique (density 1); {d,e,f,g} (e, f, g in a cycle, d importing
  // each) has density 0.5 and shares d with it.
  const Paths first = {"a.rs", "b.rs", "c.rs", "d.rs"};
  auto edges = clique(first);
  // These three edges and the cycle of three below make 6 of the 12 possible among d, e, f and g,
  // which is the 0.5 expected later.
  for (const char* to : {"e.rs", "f.rs", "g.rs"}) edges.push_back(edge("d.rs", to));
  for (auto e : {edge("e.rs", "f.rs"), edge("f.rs", "g.rs"), edge("g.rs", "e.rs")}) edges.push_back(e);
  auto fs = files({"a.rs", "b.rs", "c.rs", "d.rs", "e.rs", "f.rs", "g.rs"});
  // Index 5 is f.rs, which must then show up among the hotspots of the second cluster.
  fs[5].hotspot = true;
  const auto result = cluster::density_clusters(fs, graph(edges));
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0].files, first);
  EXPECT_EQ(result[1].name, "cluster-2");
  EXPECT_EQ(result[1].files, (Paths{"e.rs", "f.rs", "g.rs"}));
  EXPECT_EQ(result[1].purpose, "Dense dependency cluster with 3 files.");
  EXPECT_DOUBLE_EQ(result[1].internal_edge_density, 0.5);  // of {d, e, f, g}
  EXPECT_EQ(result[1].hotspot_files, (Paths{"f.rs"}));
  EXPECT_EQ(result[1].external_callers, 1u);  // d
}

// Three outcomes are covered when no cluster is found: an empty result without usable files, one
// core subsystem for a flat repository, and one subsystem for each top-level directory otherwise.
TEST(DensityClusters, Fallbacks) {
  // A repository holding only test files is treated like an empty one: no subsystem and no note.
  EXPECT_EQ(cluster::clusters_or_directory_fallback({file("t.rs", FileContextKind::Test)}, {}),
            morvex::subsystem::detect::SubsystemDetection{});
  EXPECT_EQ(cluster::clusters_or_directory_fallback({}, {}), morvex::subsystem::detect::SubsystemDetection{});

  // Benchmark files are kept and test files are not. The test file lies in a directory, yet the
  // repository still counts as flat, because it is dropped before directories are looked at.
  const auto flat = cluster::clusters_or_directory_fallback(
      {file("b.rs", FileContextKind::Production, true), file("a.rs", FileContextKind::Benchmark, true),
       file("t/x.rs", FileContextKind::Test)},
      {});
  ASSERT_EQ(flat.subsystems.size(), 1u);
  EXPECT_EQ(flat.subsystems[0].name, "core");
  EXPECT_EQ(flat.subsystems[0].purpose, "Flat repository core subsystem.");
  EXPECT_EQ(flat.subsystems[0].files, (Paths{"a.rs", "b.rs"}));
  // Hotspots keep the order of the input, while the file list above is sorted.
  EXPECT_EQ(flat.subsystems[0].hotspot_files, (Paths{"b.rs", "a.rs"}));
  EXPECT_EQ(flat.flat_repo_note,
            "Density clustering found no subsystem with a dense-enough cluster and internal density >= 0.35; grouped "
            "the flat repo into a single core subsystem.");

  // A file at the root goes to core, and here it joins the files of a real directory of that name
  // instead of making a second entry. Subsystems come out sorted by name.
  const auto dirs = cluster::clusters_or_directory_fallback(
      {file("tools/x.rs"), file("src/b.rs"), file("main.rs"), file("src/a.rs"), file("core/lib.rs")}, {});
  ASSERT_EQ(dirs.subsystems.size(), 3u);
  EXPECT_EQ(dirs.subsystems[0].name, "core");
  EXPECT_EQ(dirs.subsystems[0].files, (Paths{"core/lib.rs", "main.rs"}));
  EXPECT_EQ(dirs.subsystems[1].name, "src");
  EXPECT_EQ(dirs.subsystems[1].purpose, "Directory fallback subsystem for src.");
  EXPECT_EQ(dirs.subsystems[1].files, (Paths{"src/a.rs", "src/b.rs"}));
  EXPECT_EQ(dirs.subsystems[2].name, "tools");
  EXPECT_EQ(dirs.flat_repo_note,
            "Density clustering found no subsystem with a dense-enough cluster and internal density >= 0.35; grouped "
            "files by top-level directory.");
}

namespace {

// Pruning as written: every degree counted again after each removal.
void naive_prune(std::vector<cluster::NodeId>& members, const cluster::ClusterGraph& g, std::size_t m) {
  // The size test comes first, and m is at least 3 in the test below, so members is never empty
  // when members[0] is read. The loop may end with m - 1 members: three at density 0.33 lose one
  // and stop at two, which is too few for a cluster.
  while (members.size() >= m && cluster::density(members, g) < 0.35) {
    std::size_t worst = 0;
    std::uint32_t worst_degree = cluster::internal_degree(members[0], members, g);
    for (std::size_t i = 1; i < members.size(); ++i) {
      const std::uint32_t d = cluster::internal_degree(members[i], members, g);
      // Strictly less, so among equal degrees the earliest member is removed. The function under
      // test must break ties the same way, or the comparison below fails.
      if (d < worst_degree) {
        worst = i;
        worst_degree = d;
      }
    }
    // Erasing in place keeps the order of the rest, on which the tie rule and the final comparison
    // of vectors depend.
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(worst));
  }
}

struct RandomGraph {
  std::vector<morvex::index::FileEntry> files;
  std::vector<types::DepEdge> edges;
};

// Builds a graph likely to hold clusters, since purely random sparse edges would seldom reach the
// density limit. The draws share one generator, so adding or moving one changes all later graphs.
RandomGraph random_graph(std::mt19937& rng) {
  // The range starts at the smallest cluster size and crosses 31 files, where m changes from 3 to
  // 5, so both sizes are exercised.
  const std::size_t n = std::uniform_int_distribution<std::size_t>(3, 60)(rng);
  const Paths nodes = numbered(n, "d/");
  RandomGraph out;
  out.files = files(nodes);
  // Dense groups on a sparse background.
  std::uniform_int_distribution<std::size_t> pick(0, n - 1);
  const std::size_t groups = std::uniform_int_distribution<std::size_t>(0, 4)(rng);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t start = pick(rng);
    const std::size_t size = std::uniform_int_distribution<std::size_t>(3, 8)(rng);
    // A group that starts near the end is cut off at n: with n = 10, start = 8 and size = 5 it
    // covers only nodes 8 and 9. Groups may also overlap.
    for (std::size_t i = start; i < std::min(n, start + size); ++i) {
      for (std::size_t j = start; j < std::min(n, start + size); ++j) {
        // About two thirds of the ordered pairs get an edge, well above the 0.35 limit. About one
        // edge in five is a Call, which binds files as an Import does.
        if (i != j && rng() % 3 != 0) out.edges.push_back(edge(nodes[i], nodes[j], rng() % 5 == 0 ? DepKind::Call : DepKind::Import));
      }
    }
  }
  const std::size_t extra = std::uniform_int_distribution<std::size_t>(0, 2 * n)(rng);
  for (std::size_t k = 0; k < extra; ++k) {
    // Both ends are drawn freely, so self-edges and repeats occur and the clustering has to cope
    // with them. The order in which the arguments are evaluated is unspecified in C++, so
    // compilers may build different graphs from the same seed.
    out.edges.push_back(edge(nodes[pick(rng)], nodes[pick(rng)], rng() % 7 == 0 ? DepKind::Trait : DepKind::Import));
  }
  return out;
}

}  // namespace

// Each round checks the limits on count, size and density, that no file is in two clusters, that
// input order has no effect, and that fast pruning agrees with the plain version above.
TEST(DensityClusters, RandomGraphsAreStableAndWellFormed) {
  std::mt19937 rng(20240611);
  std::size_t clusters = 0;
  for (int round = 0; round < 150; ++round) {
    RandomGraph rg = random_graph(rng);
    const auto result = cluster::density_clusters(rg.files, graph(rg.edges));
    clusters += result.size();
    const std::size_t n = rg.files.size();
    // The size rule is repeated here and has to follow any change of it in the clustering code.
    const std::size_t m = n < 31 ? 3 : 5;
    EXPECT_LE(result.size(), std::max<std::size_t>(3, n / 8));
    std::set<std::string> seen;
    for (const auto& s : result) {
      EXPECT_GE(s.files.size(), m);
      EXPECT_GE(s.internal_edge_density, 0.35);
      for (const auto& f : s.files) EXPECT_TRUE(seen.insert(f).second) << "clusters overlap at " << f;
    }
    // Order of edges and of files does not matter.
    std::shuffle(rg.edges.begin(), rg.edges.end(), rng);
    // Edges and files are shuffled separately. The comparison that follows covers names and order
    // of the clusters too, so ties between candidates must be settled by the data and not by input
    // position.
    std::shuffle(rg.files.begin(), rg.files.end(), rng);
    EXPECT_EQ(cluster::density_clusters(rg.files, graph(rg.edges)), result) << "round " << round;

    // Incremental pruning removes exactly what counting afresh removes.
    const cluster::ClusterGraph g = cluster::graph_edges(rg.files, graph(rg.edges));
    // Starts from every third node and adds each other node with even odds. Members are collected
    // in rising id order, and p is always among them.
    for (cluster::NodeId p = 0; p < g.nodes.size(); p += 3) {
      std::vector<cluster::NodeId> members;
      for (cluster::NodeId q = 0; q < g.nodes.size(); ++q) {
        if (q == p || rng() % 2 == 0) members.push_back(q);
      }
      // The copy is taken before either function runs, since both change their argument in place.
      auto expected = members;
      naive_prune(expected, g, m);
      cluster::prune_until_dense(members, g, m);
      EXPECT_EQ(members, expected) << "round " << round;
    }
  }
  // More than one cluster per round on average. Without this, graphs that never cluster would pass
  // the checks above with nothing to examine.
  EXPECT_GT(clusters, 150u);  // the graphs do cluster
}
