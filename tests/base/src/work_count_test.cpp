// Counted work in flight: the wait gives up at its limit while work runs, and wakes when
// the last piece ends on another thread.
#include "base/src/work_count.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(WorkCount, TheWaitEndsWhenTheLastPieceEnds) {
  base::work_count::WorkCount count;
  EXPECT_TRUE(base::work_count::wait_until_none(count, 0ms));
  base::work_count::started(count);
  base::work_count::started(count);
  EXPECT_FALSE(base::work_count::wait_until_none(count, 10ms));
  std::thread worker([&] {
    base::work_count::ended(count);
    std::this_thread::sleep_for(20ms);
    base::work_count::ended(count);
  });
  EXPECT_TRUE(base::work_count::wait_until_none(count, 60s));
  EXPECT_EQ(count.running, 0u);
  worker.join();
}

}  // namespace
