// What the standard-output capture adds to a command, which every `--json` run and every
// captured tool call pays:
//
//   bench_capture [--benchmark_filter=...]
//
// Capture/N runs a task that prints N bytes (0, 1 KB, 10 MB) of formatted lines under
// `capture_stdout`; DevNull/N runs the same task printing to /dev/null. Capture/0 is the
// fixed cost of one capture (the lock, two directory changes, a pipe, two dup2 calls and
// the reader thread). The 10 MB ratio Capture/DevNull should stay at most 1.5.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "toolhost/src/capture.hpp"

namespace {

// Prints `bytes` bytes as numbered lines of 64 bytes, as a command's report would.
void print_lines(std::FILE* out, std::size_t bytes) {
  char line[65];
  std::size_t written = 0;
  for (std::size_t i = 0; written < bytes; ++i) {
    const int n = std::snprintf(line, sizeof line, "%08zu  src/module_%04zu.rs  fn handler_%06zu() -> Result<()>\n", i,
                                i % 9973, i);
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), bytes - written);
    std::fwrite(line, 1, take, out);
    written += take;
  }
  std::fflush(out);
}

void BM_Capture(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto result = toolhost::capture::capture_stdout("/", [&] {
      print_lines(stdout, bytes);
      return base::ok();
    });
    if (!result.ok() || result->text.size() != bytes) state.SkipWithError("the capture lost text");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Capture)->Name("Capture")->Arg(0)->Arg(1024)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

void BM_DevNull(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  std::FILE* null = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    base::Status result = [&] {
      print_lines(null, bytes);
      return base::ok();
    }();
    benchmark::DoNotOptimize(result);
  }
  std::fclose(null);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DevNull)->Name("DevNull")->Arg(0)->Arg(1024)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
