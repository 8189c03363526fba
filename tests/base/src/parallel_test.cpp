// One body per index on a few threads: every index once, whatever the thread count.

#include "base/src/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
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
  EXPECT_GE(base::parallel::hardware_workers(), 1u);
}
