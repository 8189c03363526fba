// The dependency graph and subsystem detection over real source files: the corpus of
// bench_parse (the tree-sitter grammars' JavaScript and C sources and this
// repository's C++ files), mapped in one layer, each entry with its exports.
//
//   bench_deps [--benchmark_filter=...]
//
// AnalyzeVsBaselines times, in each iteration, the raw read of every file, the bare
// tree-sitter parse, the uncached facts bundle and deps::analyze, and reports
// analyze's rate and its ratio to each. DetectVsAnalyze does the same for subsystem
// detection with enrichment on the resulting graph. Cluster times the density
// clustering alone on synthetic graphs of 2,000 and 20,000 files.

#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "bench/common/source_corpus.hpp"
#include "morvex/src/deps.hpp"
#include "morvex/src/exports.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/subsystem/cluster.hpp"
#include "morvex/src/subsystem/detect.hpp"
#include "morvex/src/types.hpp"
#include "tarnwick/src/facts.hpp"

namespace fs = std::filesystem;
namespace types = morvex::types;

namespace {

// The text stays in memory, so the parse and facts baselines do no disk reading; raw_read joins
// rel back onto the corpus root to read the same file again.
struct SourceFile {
  std::string rel;  // relative to the checkout
  std::string ext;
  std::string text;
};

struct Corpus {
  fs::path root;
  std::vector<SourceFile> files;
  std::size_t bytes = 0;
  types::MorvexFile map;
};

// Built on the first call and kept for the life of the process, so the benchmarks share one corpus
// and the size line is printed once. Callers fetch it before their timing loop, which keeps the
// loading and export extraction out of the measurements.
const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    out.root = olvet_bench::source_dir;
    for (auto& f : olvet_bench::source_corpus()) {
      out.files.push_back({f.path.lexically_relative(out.root).generic_string(), f.ext, std::move(f.text)});
    }
    // All files go into a single layer, number 1, so each graph node comes from the same layer.
    types::Layer layer{1, std::string(types::kLayerNames[1]), {}};
    for (const auto& f : out.files) {
      out.bytes += f.text.size();
      types::FileEntry e;
      e.path = f.rel;
      e.exports = morvex::exports::extract_exports_from_content(f.rel, f.text);
      layer.entries.push_back(std::move(e));
    }
    out.map.layers.push_back(std::move(layer));
    std::fprintf(stderr, "corpus: %zu files, %.2f MB\n", out.files.size(), static_cast<double>(out.bytes) / 1e6);
    return out;
  }();
  return c;
}

// The byte total is returned so that the timed work has a result to consume. A file that can't be
// read adds nothing to it.
std::size_t raw_read(const Corpus& c) {
  std::size_t n = 0;
  for (const auto& f : c.files) {
    auto text = base::atomic_file::read_regular_file(c.root / f.rel);
    if (text) n += text->size();
  }
  return n;
}

// Each file gets its own parser, so parser creation and disposal are part of the baseline. The
// tree is released before its parser, and the root's child count only gives the parse a result
// that is used.
std::size_t bare_parse(const Corpus& c) {
  std::size_t n = 0;
  for (const auto& f : c.files) {
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, tarnwick::facts::grammar_for_ext(f.ext));
    TSTree* tree = ts_parser_parse_string_encoding(parser, nullptr, f.text.data(),
                                                   static_cast<uint32_t>(f.text.size()), TSInputEncodingUTF8);
    n += ts_node_child_count(ts_tree_root_node(tree));
    ts_tree_delete(tree);
    ts_parser_delete(parser);
  }
  return n;
}

std::size_t facts_bundle(const Corpus& c) {
  std::size_t n = 0;
  for (const auto& f : c.files) {
    // The uncached variant makes each iteration pay for the extraction again; a cached one would
    // be measured as a lookup from the second iteration on.
    n += tarnwick::facts::Facts::extract_for_ext_uncached(f.rel, f.text, f.ext).functions.size();
  }
  return n;
}

types::DependencyMap analyze(const Corpus& c) { return morvex::deps::analyze(c.root, c.map); }

// Runs fn once and returns its wall time in seconds. DoNotOptimize keeps the compiler from
// dropping the call because its result is unused, and the steady clock isn't affected by changes
// to the system time.
template <class Fn>
double seconds_of(Fn fn) {
  const auto t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(fn());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_AnalyzeVsBaselines(benchmark::State& state) {
  const Corpus& c = corpus();
  double raw = 0, bare = 0, facts = 0, deps = 0;
  std::size_t edges = 0;
  // The four measurements run one after another in each iteration, so their sums cover the same
  // number of passes and slow drift of the machine touches them alike. The time the library prints
  // for this benchmark is all four together; the separate figures are in the counters.
  for (auto _ : state) {
    raw += seconds_of([&] { return raw_read(c); });
    bare += seconds_of([&] { return bare_parse(c); });
    facts += seconds_of([&] { return facts_bundle(c); });
    deps += seconds_of([&] {
      // The graph is local to the lambda, so freeing it counts towards analyze's time. Only the
      // edge count leaves.
      const auto graph = analyze(c);
      edges = graph.edges.size();
      return edges;
    });
  }
  // The sums span all iterations, so the volume must too: a 10 MB corpus over 3 iterations gives
  // 30, and a deps total of 6 seconds then reports 5 MB/s.
  const double mb = static_cast<double>(c.bytes) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["files"] = static_cast<double>(c.files.size());
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["analyze_MB_per_s"] = mb / deps;
  state.counters["raw_read_MB_per_s"] = mb / raw;
  state.counters["bare_MB_per_s"] = mb / bare;
  state.counters["facts_MB_per_s"] = mb / facts;
  // Both sums cover the same iterations, so they divide directly: 6 seconds against 0.3 gives 20,
  // meaning analyze takes twenty times as long as the raw read.
  state.counters["analyze_over_raw_read"] = deps / raw;
  state.counters["analyze_over_bare"] = deps / bare;
  state.counters["analyze_over_facts"] = deps / facts;
}

// Flattens the map's layers into the per-file records that detect_subsystems takes, joining in the
// fan-in by path. A file missing from the fan-in map gets 0, and one without extracted exports
// keeps an empty list.
std::vector<morvex::index::FileEntry> index_records(const types::MorvexFile& map, const types::DependencyMap& graph) {
  const auto fan_in = morvex::deps::compute_fan_in(graph);
  std::vector<morvex::index::FileEntry> out;
  for (const auto& layer : map.layers) {
    for (const auto& e : layer.entries) {
      morvex::index::FileEntry f;
      f.path = e.path;
      f.layer = layer.number;
      if (e.exports) f.exports = *e.exports;
      const auto it = fan_in.find(e.path);
      f.fan_in = it == fan_in.end() ? 0 : it->second;
      // The boundary is inclusive: a fan-in of 5 marks a hotspot, 4 does not.
      f.hotspot = f.fan_in >= 5;
      out.push_back(std::move(f));
    }
  }
  return out;
}

void BM_DetectVsAnalyze(benchmark::State& state) {
  const Corpus& c = corpus();
  // Detection works on this graph and these records, made once before the loop. The analyze call
  // inside the loop is there only to be timed as the denominator.
  const types::DependencyMap graph = analyze(c);
  const auto records = index_records(c.map, graph);
  double deps = 0, detect = 0;
  std::size_t subsystems = 0;
  for (auto _ : state) {
    deps += seconds_of([&] { return analyze(c).edges.size(); });
    detect += seconds_of([&] {
      subsystems = morvex::subsystem::detect::detect_subsystems(c.root, records, graph).subsystems.size();
      return subsystems;
    });
  }
  state.counters["subsystems"] = static_cast<double>(subsystems);
  // Mean per iteration in milliseconds: 0.6 seconds over 3 iterations gives 200.
  state.counters["detect_ms"] = detect * 1e3 / static_cast<double>(state.iterations());
  state.counters["detect_over_analyze"] = detect / deps;
}

// Directories of 20 files, each importing three of its own directory and one file
// elsewhere; every 50th file a hub that 40 files of other directories import.
struct Synthetic {
  std::vector<morvex::index::FileEntry> files;
  types::DependencyMap graph;
};

// The fixed seed gives the same graph on every run with the same standard library, so timings can
// be compared. n must be at least 1, because n - 1 would wrap around at 0.
Synthetic synthetic(std::size_t n) {
  Synthetic s;
  std::mt19937 rng(42);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < n; ++i) {
    char buf[64];
    // File 45 becomes d0002/f000045.rs. The directory part matches the groups of 20 that the edges
    // below are drawn from.
    std::snprintf(buf, sizeof buf, "d%04zu/f%06zu.rs", i / 20, i);
    paths.emplace_back(buf);
  }
  for (const auto& p : paths) {
    morvex::index::FileEntry f;
    f.path = p;
    f.layer = 1;
    s.files.push_back(std::move(f));
    s.graph.nodes.push_back({p, 1});
  }
  std::uniform_int_distribution<std::size_t> any(0, n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    // Integer division finds the first file of the directory: for i = 45, 45 / 20 * 20 is 40, so
    // its imports fall in 40 to 59.
    const std::size_t base = i / 20 * 20;
    for (int k = 0; k < 3; ++k) {
      // The clamp matters when the last directory is not full: with n = 50 and base 40, a draw of
      // 57 becomes 49. Draws can repeat, and a draw of the file itself is dropped, so a file gets
      // at most three distinct neighbours.
      const std::size_t j = std::min(n - 1, base + rng() % 20);
      if (j != i) s.graph.edges.push_back({paths[i], paths[j], types::DepKind::Import, false});
    }
    const std::size_t far = any(rng);
    if (far != i) s.graph.edges.push_back({paths[i], paths[far], types::DepKind::Call, false});
    // For n = 2,000 this makes 40 hubs with up to 40 incoming edges each, so at most 1,600 on top
    // of the 8,000 from the draws above. The edge runs from the importer to the hub, which raises
    // the hub's fan-in.
    if (i % 50 == 0) {
      for (int k = 0; k < 40; ++k) {
        const std::size_t from = any(rng);
        if (from != i) s.graph.edges.push_back({paths[from], paths[i], types::DepKind::Import, false});
      }
    }
  }
  return s;
}

void BM_Cluster(benchmark::State& state) {
  const Synthetic s = synthetic(static_cast<std::size_t>(state.range(0)));
  std::size_t clusters = 0;
  for (auto _ : state) {
    // The graph is built before the loop, so only the clustering is timed.
    clusters = morvex::subsystem::cluster::clusters_or_directory_fallback(s.files, s.graph).subsystems.size();
    benchmark::DoNotOptimize(clusters);
  }
  state.counters["edges"] = static_cast<double>(s.graph.edges.size());
  state.counters["subsystems"] = static_cast<double>(clusters);
}

}  // namespace

// The count is fixed at three because one iteration already passes over the whole corpus several
// times.
BENCHMARK(BM_AnalyzeVsBaselines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DetectVsAnalyze)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cluster)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
