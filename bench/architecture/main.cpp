#include <benchmark/benchmark.h>
#include <malloc.h>

int main(int argc, char** argv) {
  // Freed memory stays in the process, so that each run measures the work rather than
  // the first touch of fresh pages.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
