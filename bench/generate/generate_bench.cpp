// The map pass (generator::generate_with_facts) over two whole trees copied to a
// temporary folder: this checkout's sources and the grammar packages under
// node_modules without their generated parsers. Floors in the same run: universal-ctags
// -R over the same copy with the same excluded names (wall time), and the bare
// single-threaded tree-sitter parse of the files the pass maps (CPU time).
//
//   bench_generate [--benchmark_filter=...]
//
// Each benchmark takes the tree as its argument: 0 the project sources, 1 the grammars.
// MapPass reports wall time, the process's CPU time over all threads, MB/s of mapped
// source and the worker count; MapPassOneWorker is the same pass on one thread.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "base/src/parallel.hpp"
#include "base/src/process.hpp"
#include "bench/common/bare_parse.hpp"
#include "bench/common/map_trees.hpp"
#include "bench/common/source_dir.hpp"
#include "morvex/src/config.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/generator/collect.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace fs = std::filesystem;

namespace {

struct Tree {
  fs::path root;
  std::vector<std::string> paths;  // the collected files
  std::vector<std::string> texts;
  std::size_t bytes = 0;
};

struct Copy {
  fs::path dir;
  Tree trees[2];

  Copy() {
    dir = fs::temp_directory_path() / ("morvex-bench-generate-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const olvet_bench::MapTrees copied = olvet_bench::copy_map_trees(olvet_bench::source_dir, dir);
    trees[0].root = copied.project;
    trees[1].root = copied.grammars;
    const morvex::config::GeneratorConfig settings;
    for (Tree& t : trees) {
      for (const fs::path& p : morvex::generator::collect::collect_files(t.root, settings)) {
        auto text = base::atomic_file::read_regular_file(p);
        if (!text) continue;
        t.bytes += text->size();
        t.paths.push_back(p.native());
        t.texts.push_back(std::move(*text));
      }
      std::fprintf(stderr, "tree %s: %zu files, %.2f MB\n", t.root.filename().c_str(), t.paths.size(), t.bytes / 1e6);
    }
  }
  ~Copy() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Copy& copy() {
  static const Copy c;
  return c;
}

const Tree& tree(const benchmark::State& state) { return copy().trees[state.range(0)]; }

void map_pass(benchmark::State& state, std::size_t workers) {
  const Tree& t = tree(state);
  for (auto _ : state) {
    auto result = morvex::generator::generate_with_facts(t.root, morvex::config::GeneratorConfig{},
                                                         morvex::generator::PassWorkers{workers});
    benchmark::DoNotOptimize(result.first.layers.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
  state.counters["workers"] = static_cast<double>(workers);
  state.counters["files"] = static_cast<double>(t.paths.size());
}

void BM_MapPass(benchmark::State& state) { map_pass(state, base::parallel::hardware_workers()); }
void BM_MapPassOneWorker(benchmark::State& state) { map_pass(state, 1); }

// universal-ctags -R over the same copy, skipping the same names.
void BM_CtagsFloor(benchmark::State& state) {
  const Tree& t = tree(state);
  base::process::Command ctags{"ctags", {"-R", "-f", (copy().dir / "tags").native(), "--exclude=.*"}};
  for (const std::string& name : morvex::config::default_exclude_dirs()) ctags.arg("--exclude=" + name);
  ctags.arg(t.root.native());
  for (auto _ : state) {
    const base::process::Outcome outcome = base::process::run(ctags);
    const auto* done = std::get_if<base::process::Finished>(&outcome);
    if (done == nullptr || !done->success()) {
      state.SkipWithError("universal-ctags did not run (scripts/install-deps.sh installs it)");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}

// The bare single-threaded tree-sitter parse of every mapped file.
void BM_BareParseFloor(benchmark::State& state) {
  const Tree& t = tree(state);
  for (auto _ : state) {
    std::size_t nodes = 0;
    for (std::size_t i = 0; i < t.paths.size(); ++i) {
      nodes += olvet_bench::bare_parse(tarnwick::semantic_language::extension_of(t.paths[i]), t.texts[i]);
    }
    benchmark::DoNotOptimize(nodes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}

void trees(benchmark::internal::Benchmark* b) { b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond); }

}  // namespace

BENCHMARK(BM_MapPass)->Apply(trees)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_MapPassOneWorker)->Apply(trees)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CtagsFloor)->Apply(trees)->UseRealTime();
BENCHMARK(BM_BareParseFloor)->Apply(trees)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
