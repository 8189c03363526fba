// The unbounded many-sender channel: order, the end when every sender is gone, and a
// send refused once the receiver is gone, and a wait with a deadline.
#include "base/src/channel.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(Channel, DeliversInOrderFromManySendersUntilTheyAreGone) {
  auto [tx, rx] = base::channel::unbounded<int>();
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([t, copy = tx] {
      for (int i = 0; i < 1000; ++i) ASSERT_TRUE(copy.send(t * 1000 + i));
    });
  }
  { auto drop = std::move(tx); }
  std::vector<int> last(4, -1);
  int received = 0;
  int v = 0;
  while (rx.recv(v)) {
    EXPECT_GT(v % 1000, last[v / 1000]);  // each sender's values in its order
    last[v / 1000] = v % 1000;
    ++received;
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(received, 4000);
}

TEST(Channel, ASendAfterTheReceiverIsGoneFails) {
  auto [tx, rx] = base::channel::unbounded<std::string>();
  EXPECT_TRUE(tx.send("kept"));
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send("dropped"));
}

TEST(Channel, AWaitWithADeadline) {
  using base::channel::Received;
  auto [tx, rx] = base::channel::unbounded<int>();
  int v = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_until(v, start + std::chrono::milliseconds(30)), Received::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  ASSERT_TRUE(tx.send(7));
  EXPECT_EQ(rx.recv_until(v, start), Received::Value);  // a waiting value comes even past the deadline
  EXPECT_EQ(v, 7);
  { auto drop = std::move(tx); }
  EXPECT_EQ(rx.recv_until(v, std::chrono::steady_clock::now() + std::chrono::seconds(5)), Received::Closed);
}

}  // namespace
