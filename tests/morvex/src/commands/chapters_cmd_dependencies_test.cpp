/*
 * Checks how import edges between files turn into a dependency map between subsystems, and how the
 * map and the raw edges together give fan-in, cycles, boundary violations and the lists of
 * excluded references. Edge lists written by hand come first, with roughly one edge per rule.
 * After them, random graphs go through the tested functions and through Plain, a slow and direct
 * restatement of the same rules, and the results must be equal. The map has to be built before the
 * analysis, which takes it next to the edges it came from. Most of the handwritten cases share one
 * membership table and one hash table, while the random rounds build their own.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/temp_repo.hpp"

namespace ch = morvex::commands::chapters_cmd;
namespace idx = morvex::index;
namespace ty = morvex::types;
using idx::EdgeKind;
using idx::EdgeRecord;
using morvex_test::TempRepo;

namespace {

// The flag is stored as the annotation text "morvex:intra-package", and without it the annotation
// is empty. The intra-package test depends on that exact text, so any other annotation leaves an
// edge an ordinary one.
EdgeRecord edge(std::string from, std::string to, EdgeKind kind = EdgeKind::Import, bool intra = false) {
  return {std::move(from), std::move(to), kind, intra ? std::optional<std::string>("morvex:intra-package")
                                                      : std::nullopt};
}

// The braces fill the record by position, with provenance fixed to "computed". A field added to or
// moved within the record type must be followed here.
ty::ArchitectureDependencyEvidence evidence(std::string from, std::optional<std::string> from_hash, std::string to,
                                            std::optional<std::string> to_hash, std::string kind,
                                            std::string classification, bool intra = false) {
  return {std::move(from), std::move(from_hash), std::move(to), std::move(to_hash), std::move(kind), "computed",
          intra, std::move(classification)};
}

// "A->B:2" per dependency of the map.
std::vector<std::string> summary(const ch::SubsystemDependencyMap& map) {
  std::vector<std::string> out;
  for (const auto& [source, list] : map) {
    for (const auto& d : list) {
      // Each dependency that passes through here also has its count checked against its evidence
      // and its evidence checked for order, so the callers get both checks without asking for
      // them.
      EXPECT_EQ(d.edge_count, d.evidence.size());
      EXPECT_TRUE(std::is_sorted(d.evidence.begin(), d.evidence.end()));
      out.push_back(source + "->" + d.to_subsystem + ":" + std::to_string(d.edge_count));
    }
  }
  return out;
}

// The order of the list is kept, so a comparison with a literal list checks the sorting as well as
// the content.
std::vector<std::string> classified(const std::vector<ty::ArchitectureDependencyEvidence>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.from_file + ">" + e.to_file + ":" + e.classification);
  return out;
}

using L = std::vector<std::string>;

// Subsystems a (src/a/), b (src/b/), c (src/c/), d (src/d/) and the shared file src/s.rs
// of a and b.
const ch::FileMembership kMembership = {
    {"src/a/x.rs", {"a"}},      {"src/a/y.rs", {"a"}},     {"src/a/lib.rs", {"a"}}, {"src/b/x.rs", {"b"}},
    {"src/b/mod.rs", {"b"}},    {"tests/b_test.rs", {"b"}}, {"src/c/x.rs", {"c"}},  {"src/d/x.rs", {"d"}},
    {"src/s.rs", {"a", "b"}},   {"src/e/x.rs", {"e"}},
};
// Two files have a recorded hash. Evidence that touches another file carries an empty hash on that
// side, and the expected records below count on it.
const ch::FileHashes kHashes = {{"src/a/x.rs", "ha"}, {"src/b/x.rs", "hb"}};

}  // namespace

// The facade name must be the whole last part of the path: "a/b/mod.rs" and a bare "lib.rs" match,
// while "src/mylib.rs" and "src/lib.rs.bak" do not. Each path is tried at both ends of an edge,
// because a facade at either end is enough to leave the edge without a dependency kind.
TEST(ModuleFacade, SlashBeforeTheName) {
  const std::pair<const char*, bool> cases[] = {
      {"src/lib.rs", true}, {"a/b/mod.rs", true}, {"lib.rs", true},      {"mod.rs", true},
      {"src/mylib.rs", false}, {"xmod.rs", false}, {"src/lib.rs.bak", false}, {"", false},
  };
  for (const auto& [path, facade] : cases) {
    EXPECT_EQ(ch::is_module_facade(path), facade) << path;
    EXPECT_EQ(ch::architecture_dependency_kind(edge(path, "src/a/x.rs")).has_value(), !facade) << path;
    EXPECT_EQ(ch::architecture_dependency_kind(edge("src/a/x.rs", path)).has_value(), !facade) << path;
  }
  EXPECT_EQ(ch::architecture_dependency_kind(edge("a.rs", "b.rs")), std::optional<std::string_view>(
                                                                         "implementation-import"));
}

TEST(DependencyEvidence, FromTheEdgeAndTheRecordedHashes) {
  // Each end looks up its own hash, so src/c/x.rs, which has none recorded, gets an empty one
  // while src/a/x.rs keeps "ha".
  EXPECT_EQ(ch::dependency_evidence(edge("src/a/x.rs", "src/c/x.rs", EdgeKind::Trait, true), kHashes, "x"),
            evidence("src/a/x.rs", "ha", "src/c/x.rs", std::nullopt, "trait", "x", true));
  // An annotation other than the intra-package text leaves the flag false, and an empty
  // classification is passed through as it is.
  EXPECT_EQ(ch::dependency_evidence(
                {"src/a/x.rs", "src/b/x.rs", EdgeKind::Call, std::optional<std::string>("other")}, kHashes, ""),
            evidence("src/a/x.rs", "ha", "src/b/x.rs", "hb", "call", ""));
  // Evidence order: an absent hash before a present one, false before true, texts by bytes.
  EXPECT_LT(evidence("f", std::nullopt, "t", std::nullopt, "import", "c"), evidence("f", "h", "t", std::nullopt, "import", "c"));
  EXPECT_LT(evidence("f", "h", "t", "h", "import", "c"), evidence("f", "h", "t", "h", "import", "c", true));
  // The kind is compared before the classification: "call" sorts before "import" even though "z"
  // sorts after "a".
  EXPECT_LT(evidence("f", "h", "t", "h", "call", "z"), evidence("f", "h", "t", "h", "import", "a"));
  // The source file decides first. The left record is smaller because "ab" sorts before "abc",
  // although its hash, target file and kind would each put it last.
  EXPECT_LT(evidence("ab", "h", "t", "h", "import", "c"), evidence("abc", std::nullopt, "a", "h", "call", "c"));
}

TEST(SubsystemDependencyMap, CountedEdgesOnly) {
  // The y.rs edge stands before the x.rs edges on purpose, so the expected evidence order can come
  // only from sorting and not from the input order.
  const std::vector<EdgeRecord> edges = {
      edge("src/a/y.rs", "src/b/x.rs"),                     // counted
      edge("src/a/x.rs", "src/b/x.rs"),                     // counted, sorts first
      edge("src/a/x.rs", "src/b/x.rs"),                     // the same pair again counts again
      edge("src/a/x.rs", "src/c/x.rs", EdgeKind::Import, true),  // intra-package: counted
      edge("src/a/lib.rs", "src/c/x.rs"),                   // facade
      edge("src/a/x.rs", "src/b/mod.rs"),                   // facade
      edge("src/a/x.rs", "tests/b_test.rs"),                // test path
      edge("src/a/x.rs", "src/c/x.rs", EdgeKind::Call),     // not an import
      edge("src/a/x.rs", "src/c/x.rs", EdgeKind::Trait),    // not an import
      edge("src/s.rs", "src/c/x.rs"),                       // no single owner
      edge("src/a/x.rs", "src/unknown.rs"),                 // no owner
      edge("src/a/x.rs", "src/a/y.rs"),                     // same owner
      edge("src/c/x.rs", "src/a/x.rs"),
  };
  const auto map = ch::subsystem_dependency_map(edges, kMembership, kHashes);
  // Five of the thirteen edges remain: three from a to b, one from a to c and one from c to a.
  // Sources come in name order, and so do the targets within a source.
  EXPECT_EQ(summary(map), (L{"a->b:3", "a->c:1", "c->a:1"}));
  // The two equal records are both kept, which is why the count is three and not two. The record
  // for y.rs has an empty source hash because that file has none recorded.
  EXPECT_EQ(map.at("a").front().evidence,
            (std::vector<ty::ArchitectureDependencyEvidence>{
                evidence("src/a/x.rs", "ha", "src/b/x.rs", "hb", "import", "architecture-candidate"),
                evidence("src/a/x.rs", "ha", "src/b/x.rs", "hb", "import", "architecture-candidate"),
                evidence("src/a/y.rs", std::nullopt, "src/b/x.rs", "hb", "import", "architecture-candidate")}));
  // Targets are in order, so the last dependency of a is the one on c, and its evidence still
  // carries the intra-package flag of the edge.
  EXPECT_TRUE(map.at("a").back().evidence.front().intra_package);
  // The JSON of a dependency leaves out the evidence. It is there for the analysis and for
  // conversion to the architecture record, which does carry it.
  EXPECT_EQ(base::json::codec::to_json(map.at("c").front()),
            "{\n  \"to_subsystem\": \"a\",\n  \"kind\": \"implementation-import\",\n  \"edge_count\": 1,\n"
            "  \"provenance\": \"computed\"\n}");
  EXPECT_TRUE(ch::subsystem_dependency_map({}, kMembership, kHashes).empty());
  // With an empty membership table no file has an owner, so none of the edges can be given to a
  // pair of subsystems.
  EXPECT_TRUE(ch::subsystem_dependency_map(edges, {}, kHashes).empty());
}

TEST(DependencyAnalysis, EdgeCases) {
  TempRepo repo;
  const std::vector<EdgeRecord> edges = {
      edge("src/a/x.rs", "src/b/x.rs"),
      edge("src/b/x.rs", "src/a/x.rs"),
      edge("src/c/x.rs", "src/a/x.rs"),
      edge("src/d/x.rs", "src/a/x.rs"),
      edge("src/c/x.rs", "src/b/x.rs"),
      edge("src/a/x.rs", "src/c/x.rs", EdgeKind::Import, true),  // counted, listed, never a violation
      edge("src/a/lib.rs", "src/c/x.rs"),
      edge("src/c/x.rs", "tests/b_test.rs"),
      edge("src/a/x.rs", "src/c/x.rs", EdgeKind::Call),
      edge("src/a/x.rs", "src/d/x.rs", EdgeKind::Trait),
      edge("src/a/lib.rs", "tests/b_test.rs", EdgeKind::Call),   // facade before test
      edge("src/s.rs", "src/c/x.rs", EdgeKind::Call),            // no single owner: dropped
      edge("src/s.rs", "src/c/x.rs", EdgeKind::Call, true),      // ... unless intra-package
      edge("src/a/x.rs", "src/a/y.rs", EdgeKind::Call),           // same owner: dropped
  };
  const auto map = ch::subsystem_dependency_map(edges, kMembership, kHashes);
  // Facade, test, call and trait edges are gone by now, and so is the shared file. The
  // intra-package import from a to c still counts as a dependency here.
  EXPECT_EQ(summary(map), (L{"a->b:1", "a->c:1", "b->a:1", "c->a:1", "c->b:1", "d->a:1"}));

  // The single rule allows a to import b and not the reverse, so the edge from b to a is reported
  // below while the one from a to b is not.
  const auto analysis = ch::architecture_dependency_analysis(repo.root, edges, kMembership, kHashes, map, {"a->b"});
  EXPECT_EQ(analysis.provenance, "computed");
  EXPECT_EQ(analysis.high_fan_in_threshold, 3u);
  // a has three dependents (b, c, d); b has two.
  EXPECT_EQ(analysis.high_fan_in, (std::vector<ty::ArchitectureHighFanIn>{{"a", 3, 3, "computed"}}));
  // a, b and c form one cycle (a<->b, a->c->a); d only imports a.
  ASSERT_EQ(analysis.cycles.size(), 1u);
  EXPECT_EQ(analysis.cycles[0].subsystems, (L{"a", "b", "c"}));
  // Evidence belongs to a cycle when both of its ends are members. The import from d to a is
  // therefore missing, although a is a member.
  EXPECT_EQ(classified(analysis.cycles[0].evidence),
            (L{"src/a/x.rs>src/b/x.rs:architecture-candidate", "src/a/x.rs>src/c/x.rs:architecture-candidate",
               "src/b/x.rs>src/a/x.rs:architecture-candidate", "src/c/x.rs>src/a/x.rs:architecture-candidate",
               "src/c/x.rs>src/b/x.rs:architecture-candidate"}));
  std::vector<std::string> violations;
  for (const auto& v : analysis.boundary_violations) {
    EXPECT_EQ(v.provenance, "computed-against-authored-policy");
    EXPECT_EQ(v.evidence.classification, "implementation-import");
    violations.push_back(v.from_subsystem + "->" + v.to_subsystem + " " + v.evidence.from_file);
  }
  // The intra-package import from a to c has no rule but is no violation. Neither are the facade,
  // test, call and trait edges, so four imports are left, in order of source and target.
  EXPECT_EQ(violations, (L{"b->a src/b/x.rs", "c->a src/c/x.rs", "c->b src/c/x.rs", "d->a src/d/x.rs"}));
  EXPECT_EQ(analysis.declared_dependency_rules, (L{"a->b"}));
  // src/s.rs has two owners and is listed all the same, because the intra-package test comes
  // before the owner lookup.
  EXPECT_EQ(classified(analysis.excluded_same_package_references),
            (L{"src/a/x.rs>src/c/x.rs:same-package-reference", "src/s.rs>src/c/x.rs:same-package-reference"}));
  // An edge gets the first class that fits, in the order facade, test, call, trait. The call from
  // src/a/lib.rs to tests/b_test.rs would fit the first three and is listed once, as a facade.
  EXPECT_EQ(classified(analysis.excluded_reference_references),
            (L{"src/a/lib.rs>src/c/x.rs:module-facade", "src/a/lib.rs>tests/b_test.rs:module-facade",
               "src/a/x.rs>src/c/x.rs:call-reference", "src/a/x.rs>src/d/x.rs:trait-reference",
               "src/c/x.rs>tests/b_test.rs:test-reference"}));
  // The repository holds no manifest yet. The go.mod written further down would change this
  // result, so the check has to stay ahead of it.
  EXPECT_TRUE(analysis.external_dependencies.empty());

  // Without rules nothing is a violation.
  EXPECT_TRUE(ch::architecture_dependency_analysis(repo.root, edges, kMembership, kHashes, map, {})
                  .boundary_violations.empty());
  // Without membership only the intra-package test is made.
  const auto unowned = ch::architecture_dependency_analysis(repo.root, edges, {}, kHashes, {}, {"a->b"});
  // Both annotated edges are still found, since that test needs no owner. The other lists stay
  // empty because they do.
  EXPECT_EQ(unowned.excluded_same_package_references.size(), 2u);
  EXPECT_TRUE(unowned.excluded_reference_references.empty());
  EXPECT_TRUE(unowned.boundary_violations.empty());
  // No edges: empty lists but the rules and the manifests.
  repo.write("go.mod", "require x.io/y v1\n");
  const auto empty = ch::architecture_dependency_analysis(repo.root, {}, kMembership, kHashes, {}, {"a->b"});
  const std::string head =
      "{\n  \"provenance\": \"computed\",\n  \"high_fan_in_threshold\": 3,\n  \"high_fan_in\": [],\n"
      "  \"cycles\": [],\n  \"boundary_violations\": [],\n  \"declared_dependency_rules\": [\n    \"a->b\"\n  ],\n";
  // Only the start of the JSON is compared; the external dependencies, which come from the
  // manifest, are checked by their count.
  EXPECT_EQ(base::json::codec::to_json(empty).substr(0, head.size()), head);
  // The one require line of go.mod gives one entry, read from the repository root even though
  // there are no edges.
  ASSERT_EQ(empty.external_dependencies.size(), 1u);
  EXPECT_TRUE(empty.excluded_same_package_references.empty());
}

TEST(DependencyAnalysis, TwoSubsystemsImportingEachOtherFormOneCycle) {
  const ch::FileMembership membership = {{"a.rs", {"A"}}, {"b.rs", {"B"}}, {"c.rs", {"C"}}};
  const auto map = ch::subsystem_dependency_map(
      {edge("b.rs", "a.rs"), edge("a.rs", "b.rs"), edge("c.rs", "a.rs")}, membership, {});
  const auto cycles = ch::subsystem_cycles(map);
  ASSERT_EQ(cycles.size(), 1u);
  // C imports A, but neither A nor B leads back to C, so C stays outside the cycle.
  EXPECT_EQ(cycles[0].subsystems, (L{"A", "B"}));
  EXPECT_EQ(classified(cycles[0].evidence),
            (L{"a.rs>b.rs:architecture-candidate", "b.rs>a.rs:architecture-candidate"}));
  const auto graph = ch::dependency_graph(map);
  EXPECT_EQ(graph, (ch::DependencyGraph{{"A", {"B"}}, {"B", {"A"}}, {"C", {"A"}}}));
  EXPECT_TRUE(ch::reachable("C", "B", graph));
  EXPECT_FALSE(ch::reachable("A", "C", graph));
  EXPECT_TRUE(ch::reachable("X", "X", graph));  // a start reaches itself, even off the graph
  // The candidates come unsorted and with B twice; the result is sorted and holds each name once.
  EXPECT_EQ(ch::cycle_members(graph, "A", {"C", "B", "A", "B"}), (L{"A", "B"}));
  // A start reaches itself, so a node on no cycle still gives a list of one. Callers must ask for
  // at least two members before they speak of a cycle.
  EXPECT_EQ(ch::cycle_members(graph, "C", {"A", "B", "C"}), (L{"C"}));
  // The start is not added by itself. C is no candidate here and A does not lead back to C, so
  // nothing is left.
  EXPECT_TRUE(ch::cycle_members(graph, "C", {"A"}).empty());

  const auto converted = ch::architecture_dependency(map.at("A").front());
  EXPECT_EQ(converted.to_subsystem, "B");
  EXPECT_EQ(converted.kind, "implementation-import");
  EXPECT_EQ(converted.edge_count, 1u);
  EXPECT_EQ(converted.provenance, "computed");
  EXPECT_EQ(converted.evidence, map.at("A").front().evidence);
}

namespace {

// The steps as written: edge by edge, evidence by record comparison, cycles by the
// pairwise reachability test.
struct Plain {
  // True just when the file has exactly one owner, and only then is the output argument written.
  // An unknown file and a file shared by two subsystems are both refused.
  static bool owned(const ch::FileMembership& m, const std::string& path, std::string& owner) {
    const auto at = m.find(path);
    if (at == m.end() || at->second.size() != 1) return false;
    owner = at->second.front();
    return true;
  }

  static ch::SubsystemDependencyMap dependency_map(const std::vector<EdgeRecord>& edges,
                                                   const ch::FileMembership& m, const ch::FileHashes& hashes) {
    // The ordered key (source, target, kind) settles the order of the result: groups come out by
    // source and then by target, whatever the order of the edges.
    std::map<std::tuple<std::string, std::string, std::string>, std::vector<ty::ArchitectureDependencyEvidence>>
        groups;
    for (const auto& e : edges) {
      // Being an import is not enough, because the dependency kind is also empty when either end
      // is a module facade.
      if (e.kind != EdgeKind::Import || !ch::architecture_dependency_kind(e)) continue;
      if (ch::is_test_path(e.from) || ch::is_test_path(e.to)) continue;
      std::string from, to;
      if (!owned(m, e.from, from) || !owned(m, e.to, to) || from == to) continue;
      groups[{from, to, "implementation-import"}].push_back(
          ch::dependency_evidence(e, hashes, "architecture-candidate"));
    }
    ch::SubsystemDependencyMap out;
    for (auto& [key, list] : groups) {
      std::stable_sort(list.begin(), list.end());
      ch::SubsystemDependency d;
      d.to_subsystem = std::get<1>(key);
      // The count is read before the list is moved away on the next line; after the move the list
      // could no longer be relied on for it.
      d.edge_count = list.size();
      d.evidence = std::move(list);
      // The groups arrive in key order, so appending keeps the targets of a source sorted. Kind
      // and provenance keep the defaults of the struct, and the comparison with the tested map
      // depends on those defaults.
      out[std::get<0>(key)].push_back(std::move(d));
    }
    return out;
  }

  static std::vector<ty::ArchitectureDependencyCycle> cycles(const ch::SubsystemDependencyMap& map) {
    const auto graph = ch::dependency_graph(map);
    std::vector<std::string> nodes;
    for (const auto& [n, targets] : graph) nodes.push_back(n);
    std::set<std::string> placed;
    std::vector<ty::ArchitectureDependencyCycle> out;
    for (const auto& n : nodes) {
      // A node already placed belongs to a cycle that has been recorded. Without this skip a cycle
      // of three subsystems would be listed three times, once from each member.
      if (placed.contains(n)) continue;
      const auto members = ch::cycle_members(graph, n, nodes);
      // Since a start reaches itself, a list of one means the node is on no cycle with another
      // subsystem.
      if (members.size() < 2) continue;
      placed.insert(members.begin(), members.end());
      ty::ArchitectureDependencyCycle c;
      c.subsystems = members;
      c.provenance = "computed";
      const std::set<std::string> set(members.begin(), members.end());
      for (const auto& [source, list] : map) {
        if (!set.contains(source)) continue;
        for (const auto& d : list) {
          if (set.contains(d.to_subsystem)) c.evidence.insert(c.evidence.end(), d.evidence.begin(), d.evidence.end());
        }
      }
      // The evidence was gathered by subsystem name, while the records order by file path, so the
      // joined list has to be sorted again.
      std::stable_sort(c.evidence.begin(), c.evidence.end());
      out.push_back(std::move(c));
    }
    return out;
  }
};

}  // namespace

TEST(DependencyAnalysis, SameAsThePlainStepsOnRandomGraphs) {
  // A fixed seed gives the same graphs on each run of one build, so the round number in a failure
  // message is enough to find the case again.
  std::mt19937 rng(20240601);
  for (int round = 0; round < 200; ++round) {
    const int subsystems = 1 + static_cast<int>(rng() % 14);
    const int files = 2 + static_cast<int>(rng() % 40);
    std::vector<std::string> paths;
    ch::FileMembership membership;
    ch::FileHashes hashes;
    for (int f = 0; f < files; ++f) {
      // About one path in ten is a test file and one in ten a facade, so both filters are met
      // often.
      const int shape = static_cast<int>(rng() % 10);
      std::string path = shape == 0   ? "tests/t" + std::to_string(f) + ".rs"
                         : shape == 1 ? "src/m" + std::to_string(f) + "/mod.rs"
                                      : "src/f" + std::to_string(f) + ".rs";
      paths.push_back(path);
      // Four files in five get one owner. The rest draw zero, one or two names, which covers
      // unowned and shared files.
      const int owners = static_cast<int>(rng() % 5 == 0 ? rng() % 3 : 1);
      for (int o = 0; o < owners; ++o) membership[path].push_back("s" + std::to_string(rng() % subsystems));
      // The lookup has to come first, because the subscript operator would create an empty entry
      // for a file that drew no owner.
      if (membership.contains(path)) {
        auto& names = membership[path];
        std::sort(names.begin(), names.end());
        // Two draws can give the same name: "s3" and "s3" shrink to one "s3", which makes the file
        // singly owned again.
        names.erase(std::unique(names.begin(), names.end()), names.end());
      }
      if (rng() % 3 != 0) hashes[path] = "h" + std::to_string(rng() % 4);
    }
    std::vector<EdgeRecord> edges;
    // Sparse graphs hold several cycles, dense ones one.
    const int count = static_cast<int>(rng() % (round % 2 == 0 ? 4 * subsystems + 1 : 80));
    for (int i = 0; i < count; ++i) {
      const auto kind = static_cast<EdgeKind>(rng() % 4 == 0 ? 1 + rng() % 2 : 0);
      // Both ends are drawn from the same list, so edges from a file to itself and repeated edges
      // occur too.
      edges.push_back(edge(paths[rng() % paths.size()], paths[rng() % paths.size()], kind, rng() % 7 == 0));
    }
    const auto map = ch::subsystem_dependency_map(edges, membership, hashes);
    // A fatal check is used because the steps that follow build on this map; a wrong one would
    // only add more failures.
    ASSERT_EQ(map, Plain::dependency_map(edges, membership, hashes)) << "round " << round;
    ASSERT_EQ(ch::subsystem_cycles(map), Plain::cycles(map)) << "round " << round;

    // The classified lists against the plain walk.
    const std::vector<std::string> rules = {"s0->s1", "s2->s0"};
    TempRepo repo;
    const auto analysis = ch::architecture_dependency_analysis(repo.root, edges, membership, hashes, map, rules);
    std::vector<ty::ArchitectureDependencyEvidence> same, refs;
    std::vector<ty::ArchitectureBoundaryViolation> violations;
    for (const auto& e : edges) {
      // This test must stay first: an annotated edge is listed whatever its owners are, even when
      // it has none.
      if (e.annotation == "morvex:intra-package") {
        same.push_back(ch::dependency_evidence(e, hashes, "same-package-reference"));
        continue;
      }
      std::string from, to;
      if (!Plain::owned(membership, e.from, from) || !Plain::owned(membership, e.to, to) || from == to) continue;
      const bool test = ch::is_test_path(e.from) || ch::is_test_path(e.to);
      if (e.kind == EdgeKind::Import && ch::architecture_dependency_kind(e) && !test) {
        // An import that a rule allows goes into no list at all; the continue below covers both
        // outcomes.
        if (std::find(rules.begin(), rules.end(), from + "->" + to) == rules.end()) {
          violations.push_back({from, to, ch::dependency_evidence(e, hashes, "implementation-import"),
                                "computed-against-authored-policy"});
        }
        continue;
      }
      // The order of the conditions is the order of precedence between the classes. Plain imports
      // have already left the loop, so the last branch is for edges that are neither imports nor
      // calls.
      const char* c = !ch::architecture_dependency_kind(e) ? "module-facade"
                      : test                               ? "test-reference"
                      : e.kind == EdgeKind::Call           ? "call-reference"
                                                           : "trait-reference";
      refs.push_back(ch::dependency_evidence(e, hashes, c));
    }
    std::stable_sort(same.begin(), same.end());
    std::stable_sort(refs.begin(), refs.end());
    std::stable_sort(violations.begin(), violations.end(), [](const auto& a, const auto& b) {
      return std::tie(a.from_subsystem, a.to_subsystem, a.evidence) <
             std::tie(b.from_subsystem, b.to_subsystem, b.evidence);
    });
    ASSERT_EQ(analysis.excluded_same_package_references, same) << "round " << round;
    ASSERT_EQ(analysis.excluded_reference_references, refs) << "round " << round;
    ASSERT_EQ(analysis.boundary_violations, violations) << "round " << round;
  }
}

TEST(DependencyAnalysis, CyclesAsThePairwiseTestFindsThemOnSparseRandomGraphs) {
  std::mt19937 rng(7);
  int with_two_cycles = 0;
  for (int round = 0; round < 300; ++round) {
    const int nodes = 2 + static_cast<int>(rng() % 24);
    ch::SubsystemDependencyMap map;
    for (int a = 0; a < nodes; ++a) {
      for (int b = 0; b < nodes; ++b) {
        // A pair is kept with a chance of two in the number of nodes, so a node has about two
        // targets whatever the size: with 20 nodes one pair in ten stays, with 2 nodes each pair
        // does.
        if (a == b || rng() % static_cast<unsigned>(nodes) >= 2) continue;
        ch::SubsystemDependency d;
        d.to_subsystem = "n" + std::to_string(b);
        // The bound is drawn again at each check, but k = 0 passes with either value and k = 2
        // with neither, so a dependency gets one or two evidence records.
        for (unsigned k = 0; k < 1 + rng() % 2; ++k) {
          d.evidence.push_back(evidence("f" + std::to_string(rng() % 9), std::nullopt, "t" + std::to_string(rng() % 9),
                                        std::nullopt, "import", "architecture-candidate"));
        }
        std::sort(d.evidence.begin(), d.evidence.end());
        // The map is built by hand here, so sorted evidence and a matching count, which the
        // edge-based map would provide, have to be set up in the loop.
        d.edge_count = d.evidence.size();
        map["n" + std::to_string(a)].push_back(std::move(d));
      }
    }
    // Targets were added in number order, but names compare as text, where "n10" comes before
    // "n2". This restores the order a real map has.
    for (auto& [source, list] : map) {
      std::sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.to_subsystem < y.to_subsystem; });
    }
    const auto cycles = ch::subsystem_cycles(map);
    ASSERT_EQ(cycles, Plain::cycles(map)) << "round " << round;
    with_two_cycles += cycles.size() >= 2 ? 1 : 0;
  }
  EXPECT_GE(with_two_cycles, 20);  // the rounds reach the order between cycles
}
