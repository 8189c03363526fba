#include "src/ui/dashboard.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using olvet::ui::RequestedDashboard;

TEST(RequestedDashboardTest, StartsEmptyAndTheFirstWriterWins) {
  RequestedDashboard cell;
  EXPECT_FALSE(cell.get().has_value());
  EXPECT_TRUE(cell.set("/first"));
  EXPECT_FALSE(cell.set("/second"));
  ASSERT_TRUE(cell.get().has_value());
  EXPECT_EQ(*cell.get(), "/first");
}

TEST(RequestedDashboardTest, RacingWritersLeaveExactlyOneWholePath) {
  for (int round = 0; round < 20; ++round) {
    RequestedDashboard cell;
    std::atomic<int> winners{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
      writers.emplace_back([&, i] {
        if (cell.set("/root/" + std::to_string(i) + std::string(200, 'x'))) winners.fetch_add(1);
      });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(winners.load(), 1);
    ASSERT_TRUE(cell.get().has_value());
    EXPECT_EQ(cell.get()->string().size(), std::string("/root/0").size() + 200);
  }
}

}  // namespace
