#include "base/src/parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace base::parallel {

std::size_t usable_cpus() {
  // The mask's size grows until the kernel's fits (machines beyond CPU_SETSIZE).
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    const int got = ::sched_getaffinity(0, bytes, set);
    const int counted = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
    const bool too_small = got != 0 && errno == EINVAL;
    CPU_FREE(set);
    if (got == 0) return std::max(1, counted);
    if (!too_small) break;
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

std::size_t for_each_index(std::size_t count, std::size_t workers, const std::function<void(std::size_t)>& body) {
  if (workers == 0) workers = usable_cpus();
  workers = std::min(workers, count);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i);
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < workers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (auto& t : threads) t.join();
  return count == 0 ? 0 : threads.size() + 1;
}

}  // namespace base::parallel
