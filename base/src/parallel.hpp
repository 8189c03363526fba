#pragma once
// Runs one body per index on a few threads, each thread taking the next index as it
// finishes one; results go to the caller's slots by index, so the outcome never
// depends on the threads.

#include <cstddef>
#include <functional>

namespace base::parallel {

// The CPUs this process may run on (its affinity mask, which `taskset`, cgroups'
// cpusets and CI runners narrow), at least 1: the count for every worker pool.
std::size_t usable_cpus();

// Calls `body(i)` for every i below `count` on up to `workers` threads (0: one per
// usable CPU), the calling thread among them. A thread that cannot be started leaves
// its share to the others. Returns, once every call has returned, the number of
// threads that ran.
std::size_t for_each_index(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& body);

}  // namespace base::parallel
