/*
 * Exercises a bounded broadcast channel in which each receiver keeps its own position: it starts
 * at its subscription, learns of an overrun as one count, and can wait a limited time for a value.
 */
#include "base/src/broadcast.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using base::broadcast::Channel;
using base::broadcast::Empty;
using base::broadcast::Lagged;

TEST(Broadcast, EachReceiverGetsWhatWasSentAfterItSubscribed) {
  Channel<int> channel(4);
  channel.send(1);  // nobody listens: not an error
  auto early = channel.subscribe();
  channel.send(2);
  auto late = channel.subscribe();
  channel.send(3);
  EXPECT_EQ(std::get<int>(early.try_recv()), 2);
  EXPECT_EQ(std::get<int>(early.try_recv()), 3);
  EXPECT_TRUE(std::holds_alternative<Empty>(early.try_recv()));
  EXPECT_EQ(std::get<int>(late.try_recv()), 3);
  EXPECT_TRUE(std::holds_alternative<Empty>(late.try_recv()));
}

TEST(Broadcast, AReceiverThatFellBehindLearnsHowManyItMissed) {
  Channel<int> channel(3);
  auto rx = channel.subscribe();
  // Seven sends into room for three leave 4, 5 and 6, so the four values 0 to 3 are missed. The
  // Lagged report comes first and moves the receiver on to the oldest value kept.
  for (int i = 0; i < 7; ++i) channel.send(i);
  const auto lag = rx.try_recv();
  ASSERT_TRUE(std::holds_alternative<Lagged>(lag));
  EXPECT_EQ(std::get<Lagged>(lag).missed, 4u);
  for (int expected : {4, 5, 6}) EXPECT_EQ(std::get<int>(rx.try_recv()), expected);
  EXPECT_TRUE(std::holds_alternative<Empty>(rx.try_recv()));
}

TEST(Broadcast, WaitingReceiverWakesOnSend) {
  Channel<int> channel(8);
  auto rx = channel.subscribe();
  // The send may land before or after the wait begins; either way the result must be 42.
  std::thread sender([&] { channel.send(42); });
  const auto got = rx.recv_for(std::chrono::milliseconds(2000));
  sender.join();
  EXPECT_EQ(std::get<int>(got), 42);
  EXPECT_TRUE(std::holds_alternative<Empty>(rx.recv_for(std::chrono::milliseconds(1))));
}

}  // namespace
