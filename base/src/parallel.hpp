#pragma once
// Runs one body per index on a few threads, each thread taking the next index as it
// finishes one; results go to the caller's slots by index, so the outcome never
// depends on the threads.

#include <cstddef>
#include <functional>

namespace base::parallel {

// The CPUs the process may use (its affinity mask), at least 1.
std::size_t hardware_workers();

// Calls `body(i)` for every i below `count` on up to `workers` threads (0: the
// CPUs the process may use), the calling thread among them. A thread that cannot be started
// leaves its share to the others. Returns when every call has returned.
void for_each_index(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& body);

}  // namespace base::parallel
