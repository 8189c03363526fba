#pragma once
// How the allocator takes memory from the system and gives it back.

namespace base::freed_memory {

// Gives the pages that freed memory still holds back to the system, from every arena of
// the allocator, so that a long-lived server holds what it uses now, not the most it
// ever used.
void release();

// The size of one heap of a thread's arena: the allocator's fixed 64 MiB on 64-bit Linux.
inline constexpr long kArenaHeapBytes = 64L << 20;

// Makes the allocator change the process's memory map seldom, for a process whose
// interactive thread must not wait: each change takes the memory-map lock, which a
// lowered background thread may hold while it waits for a busy CPU. The main arena grows
// a heap's size at a time, and every other thread's arena makes each new heap writable
// whole instead of a page per growth (thousands of changes per large load); blocks up to
// half a heap, the most the allocator allows, come from the arenas. Pages not touched
// stay out of memory. Called once, before the threads that allocate much.
void grow_in_whole_heaps();

}  // namespace base::freed_memory
