/*
 * Calls retain_freed_memory before anything else, then runs the registered benchmarks.
 */
#include <benchmark/benchmark.h>

#include "bench/common/retained_memory.hpp"

int main(int argc, char** argv) {
  olvet_bench::retain_freed_memory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
