#pragma once
// Gives the pages that freed memory still holds back to the system, from every arena of
// the allocator, so that a long-lived server holds what it uses now, not the most it
// ever used.

namespace base::freed_memory {

void release();

}  // namespace base::freed_memory
