// One body per index on a few threads: every index once, whatever the thread count.

#include "base/src/parallel.hpp"

#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

TEST(Parallel, EveryIndexOnce) {
  for (std::size_t workers : {0u, 1u, 3u, 64u}) {
    for (std::size_t count : {0u, 1u, 7u, 500u}) {
      std::vector<std::atomic<int>> seen(count);
      base::parallel::for_each_index(count, workers, [&](std::size_t i) { seen[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(seen[i].load(), 1) << workers << " " << count << " " << i;
    }
  }
}

TEST(Parallel, OneWorkerRunsOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  base::parallel::for_each_index(20, 1,
                                 [&](std::size_t) { elsewhere = elsewhere || std::this_thread::get_id() != caller; });
  EXPECT_FALSE(elsewhere);
}

// Under a mask of one or two CPUs (as `taskset` or a CI runner sets it) the default
// pool has that many threads, whatever the machine's core count.
TEST(Parallel, TheDefaultPoolHasOneThreadPerCpuOfTheAffinityMask) {
  cpu_set_t original;
  ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &original)) allowed.push_back(cpu);
  }
  ASSERT_EQ(base::parallel::usable_cpus(), allowed.size());
  for (std::size_t size : {1u, 2u}) {
    if (size > allowed.size()) continue;
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    for (std::size_t k = 0; k < size; ++k) CPU_SET(allowed[k], &narrow);
    // The calling thread's mask: the threads it starts inherit it.
    ASSERT_EQ(::sched_setaffinity(0, sizeof narrow, &narrow), 0);
    EXPECT_EQ(base::parallel::usable_cpus(), size);
    std::mutex lock;
    std::set<std::thread::id> ran_on;
    const std::size_t threads = base::parallel::for_each_index(200, 0, [&](std::size_t) {
      const std::lock_guard<std::mutex> held(lock);
      ran_on.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(threads, size);
    EXPECT_LE(ran_on.size(), size);
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
  }
  EXPECT_EQ(base::parallel::for_each_index(0, 0, [](std::size_t) {}), 0u);
  EXPECT_EQ(base::parallel::for_each_index(3, 64, [](std::size_t) {}), 3u);
}
