// The inferred flows over real source (source_corpus.hpp), against the floor of
// reading, hashing and parsing the same files.

#include <benchmark/benchmark.h>

#include "bench/architecture/source_corpus.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"

namespace {

namespace ch = morvex::commands::chapters_cmd;
using olvet_bench::architecture::SourceCorpus;

// The first call builds the corpus, so both benchmarks fetch it ahead of their loops to keep that
// cost out of the time.
const SourceCorpus& corpus() { return olvet_bench::architecture::source_corpus(); }

// The site count is handed to DoNotOptimize so that the work behind it cannot be dropped.
void BM_InferredFlows_Floor(benchmark::State& state) {
  const SourceCorpus& c = corpus();
  for (auto _ : state) {
    const std::size_t sites = olvet_bench::architecture::read_hash_parse(c);
    benchmark::DoNotOptimize(sites);
  }
  state.counters["files"] = static_cast<double>(c.files.size());
}
BENCHMARK(BM_InferredFlows_Floor)->Unit(benchmark::kMillisecond);

// Hashes, edges and membership come ready from the corpus. The flow count is that of the last
// iteration.
void BM_InferredFlows(benchmark::State& state) {
  const SourceCorpus& c = corpus();
  std::size_t flows = 0;
  for (auto _ : state) {
    const auto out = ch::architecture_flows(c.root, c.files, c.hashes, c.edges, c.membership);
    flows = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["files"] = static_cast<double>(c.files.size());
  state.counters["flows"] = static_cast<double>(flows);
}
BENCHMARK(BM_InferredFlows)->Unit(benchmark::kMillisecond);

}  // namespace
