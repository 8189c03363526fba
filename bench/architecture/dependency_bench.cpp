// The dependency analysis of a large synthetic index: 20,000 files in 300 subsystems
// and 500,000 edges (imports, calls and traits, some intra-package, some through test
// paths and module facades), the imports forming cycles inside blocks of ten
// subsystems. The subsystem dependency map and the analysis against the parse of the
// same edges.json as the floor; the cycle step as strongly connected components and as
// the pairwise reachability test.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/index.hpp"

namespace {

namespace fs = std::filesystem;
namespace ch = morvex::commands::chapters_cmd;
namespace idx = morvex::index;

constexpr int kFiles = 20000;
constexpr int kSubsystems = 300;
constexpr int kEdges = 500000;

// Files are dealt to subsystems by index modulo 300, so i = 301 becomes src/sub_001/file_00301.rs.
// The test for 97 comes first and wins where both match: i = 8633 (97 * 89) is a test path, not a
// facade. The index is part of each form, which keeps the paths unique.
std::string file_path(int i) {
  const int s = i % kSubsystems;
  if (i % 97 == 0) return fmt::format("tests/sub_{:03}/case_{:05}.rs", s, i);
  if (i % 89 == 0) return fmt::format("src/sub_{:03}/part_{:05}/mod.rs", s, i);
  return fmt::format("src/sub_{:03}/file_{:05}.rs", s, i);
}

struct Synthetic {
  std::vector<idx::SubsystemIndex> subsystems;
  ch::FileMembership membership;
  ch::FileHashes hashes;
  std::vector<idx::EdgeRecord> edges;
  std::string edges_json;
  std::vector<std::string> rules;
  fs::path root;  // without manifests

  // The error_code overload keeps a failed removal from throwing out of a destructor.
  ~Synthetic() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Built on the first call and kept for the whole process. The benchmarks call it before their
// timed loops, so the build is not measured. The fixed seed gives the same sequence of draws on
// each run.
const Synthetic& synthetic() {
  static const Synthetic data = [] {
    Synthetic d;
    std::mt19937 rng(42);
    d.subsystems.resize(kSubsystems);
    for (int s = 0; s < kSubsystems; ++s) d.subsystems[s].name = fmt::format("subsystem_{:03}", s);
    std::vector<std::vector<std::string>> files_of(kSubsystems);
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = file_path(i);
      d.subsystems[i % kSubsystems].files.push_back(path);
      files_of[i % kSubsystems].push_back(path);
      // Indexes divisible by five get no hash, which leaves 4,000 of the 20,000 paths absent from
      // the map.
      if (i % 5 != 0) d.hashes[path] = fmt::format("{:064x}", static_cast<unsigned long long>(i) * 2654435761ull);
    }
    // A few files claimed twice have no owner.
    for (int s = 0; s + 1 < kSubsystems; s += 7) d.subsystems[s + 1].files.push_back(files_of[s].front());
    // Must follow the loop above, or the double claims would be missing from the map. That loop
    // gives the first file of subsystem_000 to subsystem_001 as well, then does the same from 007
    // to 008 and so on. files_of is left alone, so such a file is still drawn for edges under its
    // first subsystem.
    d.membership = ch::file_membership_map(d.subsystems);
    // Each subsystem has 66 or 67 files, so the modulo never divides by zero.
    auto pick = [&](int s) { return files_of[s][rng() % files_of[s].size()]; };
    d.edges.reserve(kEdges);
    for (int e = 0; e < kEdges; ++e) {
      const int from = static_cast<int>(rng() % kSubsystems);
      // One roll settles both the distance of the target and the kind of the edge, which ties the
      // two together.
      const unsigned roll = rng() % 100;
      int to = from;
      // With from = 57, one draw in three lands in 50 to 59 and the others in 58 to 77; near the
      // end the target is clamped to 299. An edge made here never goes to a lower block of ten.
      if (roll < 60) {
        // Forward within the next twenty, or anywhere in the same block of ten.
        to = rng() % 3 == 0 ? from / 10 * 10 + static_cast<int>(rng() % 10)
                            : std::min(kSubsystems - 1, from + 1 + static_cast<int>(rng() % 20));
      } else {
        to = static_cast<int>(rng() % kSubsystems);
      }
      // Imports take rolls 0 to 39, all below 60, so each one stays in its block or moves forward.
      // That is why a cycle of imports cannot leave a block. Calls (40 to 84) are partly near and
      // partly uniform; traits are all uniform.
      const idx::EdgeKind kind = roll < 40 ? idx::EdgeKind::Import : roll < 85 ? idx::EdgeKind::Call : idx::EdgeKind::Trait;
      // Braces evaluate their elements from left to right, so the two draws happen in a fixed
      // order and the graph stays reproducible.
      idx::EdgeRecord r{pick(from), pick(to), kind, std::nullopt};
      if (rng() % 20 == 0) r.annotation = "morvex:intra-package";
      d.edges.push_back(std::move(r));
    }
    d.edges_json = base::json::codec::to_json(d.edges);
    // Even s from 0 to 294 give two rules each, 296 in all; s = 0 gives 000->001 and 000->005.
    for (int s = 0; s + 5 < kSubsystems; s += 2) {
      d.rules.push_back(fmt::format("subsystem_{:03}->subsystem_{:03}", s, s + 1));
      d.rules.push_back(fmt::format("subsystem_{:03}->subsystem_{:03}", s, s + 5));
    }
    std::sort(d.rules.begin(), d.rules.end());
    d.root = fs::temp_directory_path() / fmt::format("morvex-architecture-bench-{}", ::getpid());
    fs::create_directories(d.root);
    return d;
  }();
  return data;
}

// Parses from memory, so the floor holds no file reading.
void BM_EdgesJsonParse(benchmark::State& state) {
  const Synthetic& d = synthetic();
  for (auto _ : state) {
    auto edges = base::json::codec::from_json<std::vector<idx::EdgeRecord>>(d.edges_json);
    benchmark::DoNotOptimize(edges);
  }
  state.counters["edges"] = static_cast<double>(d.edges.size());
}
BENCHMARK(BM_EdgesJsonParse)->Unit(benchmark::kMillisecond);

// Both steps run in each iteration, so the time covers the map and the analysis built on it. The
// two counts leave the loop with the values of the last iteration.
void BM_DependencyAnalysis(benchmark::State& state) {
  const Synthetic& d = synthetic();
  std::size_t cycles = 0;
  std::size_t violations = 0;
  for (auto _ : state) {
    const auto map = ch::subsystem_dependency_map(d.edges, d.membership, d.hashes);
    const auto analysis = ch::architecture_dependency_analysis(d.root, d.edges, d.membership, d.hashes, map, d.rules);
    cycles = analysis.cycles.size();
    violations = analysis.boundary_violations.size();
    benchmark::DoNotOptimize(analysis);
  }
  state.counters["cycles"] = static_cast<double>(cycles);
  state.counters["violations"] = static_cast<double>(violations);
}
BENCHMARK(BM_DependencyAnalysis)->Unit(benchmark::kMillisecond);

// Shared by the two cycle benchmarks and built before their loops, so that they time the cycle
// step alone on the same input.
const ch::SubsystemDependencyMap& dependency_map() {
  static const ch::SubsystemDependencyMap map =
      ch::subsystem_dependency_map(synthetic().edges, synthetic().membership, synthetic().hashes);
  return map;
}

void BM_CyclesComponents(benchmark::State& state) {
  const auto& map = dependency_map();
  for (auto _ : state) benchmark::DoNotOptimize(ch::subsystem_cycles(map));
}
BENCHMARK(BM_CyclesComponents)->Unit(benchmark::kMillisecond);

// The cycle step as written: each node's members by the pairwise reachability test.
void BM_CyclesPairwise(benchmark::State& state) {
  const auto& map = dependency_map();
  for (auto _ : state) {
    // The graph is rebuilt in each iteration and so counts towards the time.
    const auto graph = ch::dependency_graph(map);
    std::vector<std::string> nodes;
    for (const auto& [n, targets] : graph) nodes.push_back(n);
    std::set<std::string> placed;
    std::vector<morvex::types::ArchitectureDependencyCycle> out;
    for (const auto& n : nodes) {
      // A cycle is emitted once, by its first node in graph order; its other members are skipped
      // here.
      if (placed.contains(n)) continue;
      const auto members = ch::cycle_members(graph, n, nodes);
      // A subsystem that reaches no other one and back is no cycle.
      if (members.size() < 2) continue;
      placed.insert(members.begin(), members.end());
      morvex::types::ArchitectureDependencyCycle c;
      c.subsystems = members;
      const std::set<std::string, std::less<>> set(members.begin(), members.end());
      // Evidence is taken only from dependencies with both ends inside the cycle. An edge that
      // enters or leaves it contributes nothing.
      for (const auto& [source, list] : map) {
        if (!set.contains(source)) continue;
        for (const auto& dep : list) {
          if (set.contains(dep.to_subsystem)) c.evidence.insert(c.evidence.end(), dep.evidence.begin(), dep.evidence.end());
        }
      }
      // The evidence was gathered source by source, so it is sorted to give one order across the
      // whole cycle.
      std::stable_sort(c.evidence.begin(), c.evidence.end());
      out.push_back(std::move(c));
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CyclesPairwise)->Unit(benchmark::kMillisecond);

}  // namespace
