#pragma once
// Freed memory stays in the process, so that each run measures the work rather than the
// first touch of fresh pages (costly in a virtual machine); a command that reads a file
// once pays that touch once, whichever reader it uses.

#include <malloc.h>

namespace olvet_bench {

inline void retain_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace olvet_bench
