/*
 * Tunes the C library's allocator for the whole process through malloc_trim and mallopt.
 */
#include "base/src/freed_memory.hpp"

#include <malloc.h>

namespace base::freed_memory {

void release() { (void)::malloc_trim(0); }

void grow_in_whole_heaps() {
  (void)::mallopt(M_TOP_PAD, static_cast<int>(kArenaHeapBytes));
  (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kArenaHeapBytes / 2));
}

}  // namespace base::freed_memory
