// A thread's arena under `grow_in_whole_heaps`: each heap it takes is writable whole at
// once, so growing it changes the process's memory map once per heap, not once per page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/src/freed_memory.hpp"

namespace {

// The sanitizers bring allocators of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FREED_MEMORY_TEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FREED_MEMORY_TEST_OWN_ALLOCATOR 1
#endif
#endif
#ifndef FREED_MEMORY_TEST_OWN_ALLOCATOR

struct Mapping {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  std::string perms;
};

std::vector<Mapping> mappings() {
  std::vector<Mapping> out;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range;
    Mapping m;
    in >> range >> m.perms;
    const std::size_t dash = range.find('-');
    m.begin = std::stoull(range.substr(0, dash), nullptr, 16);
    m.end = std::stoull(range.substr(dash + 1), nullptr, 16);
    out.push_back(m);
  }
  return out;
}

// The parts of the heap holding `block` that cannot be read or written yet (what a page
// by page growth would still have to open), in bytes.
std::uintptr_t closed_bytes_of_heap(const void* block) {
  const auto size = static_cast<std::uintptr_t>(base::freed_memory::kArenaHeapBytes);
  const std::uintptr_t heap = reinterpret_cast<std::uintptr_t>(block) & ~(size - 1);
  std::uintptr_t closed = 0;
  for (const Mapping& m : mappings()) {
    const std::uintptr_t from = std::max(m.begin, heap);
    const std::uintptr_t to = std::min(m.end, heap + size);
    if (from < to && m.perms.rfind("rw", 0) != 0) closed += to - from;
  }
  return closed;
}

TEST(FreedMemory, AThreadsArenaHeapIsWritableWholeOnceTaken) {
  base::freed_memory::grow_in_whole_heaps();
  // More than one heap's worth in blocks far below the direct-map size, on a thread of its
  // own (the main thread's arena grows otherwise): the last block is in a heap taken after
  // the setting. Blocks of 24 KiB touch one page in six.
  std::uintptr_t closed = 1;
  std::thread([&] {
    std::vector<void*> blocks;
    for (long made = 0; made < base::freed_memory::kArenaHeapBytes * 3 / 2; made += 24 << 10) {
      blocks.push_back(std::malloc(24 << 10));
    }
    closed = closed_bytes_of_heap(blocks.back());
    for (void* b : blocks) std::free(b);
  }).join();
  EXPECT_EQ(closed, 0U) << "the heap of a thread's arena still opens page by page as it grows";
}

#endif

}  // namespace
