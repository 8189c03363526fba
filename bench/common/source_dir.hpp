#pragma once
// The checkout the benchmarks were built from. The build generates the one small
// source that defines it, so that the path is on no benchmark's compile line: there
// it would make every fresh clone miss the compiler cache.

namespace olvet_bench {
extern const char* const source_dir;
}  // namespace olvet_bench
