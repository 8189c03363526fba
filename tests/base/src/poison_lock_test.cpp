/*
 * Checks a mutex that remembers failure: when an exception leaves the scope of a Guard, the Mutex
 * is marked, and later guards on it report poisoned(). Leaving normally sets no mark, even inside
 * a catch handler. The mark is never cleared, so each test starts with a fresh Mutex.
 */
#include "base/src/poison_lock.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using base::poison_lock::Guard;
using base::poison_lock::Mutex;

TEST(PoisonLock, AnExceptionLeavingTheGuardedScopePoisonsForGood) {
  Mutex m;
  { Guard g(m); EXPECT_FALSE(g.poisoned()); }
  { Guard g(m); EXPECT_FALSE(g.poisoned()) << "a normal exit leaves no mark"; }
  EXPECT_THROW(
      {
        Guard g(m);
        throw std::runtime_error("body failed");
      },
      std::runtime_error);
  for (int i = 0; i < 3; ++i) {
    Guard g(m);
    EXPECT_TRUE(g.poisoned()) << "the mark is permanent, attempt " << i;
  }
}

TEST(PoisonLock, AGuardTakenInsideACatchHandlerAndMovedOutKeepsTrackOfItsOwnScope) {
  Mutex m;
  try {
    throw std::runtime_error("earlier failure");
  } catch (const std::exception&) {
    // Taken while handling an exception that does not pass through it: no mark.
    Guard g(m);
    // `moved` is destroyed before the emptied `g`, and the lock must be released just once between
    // them.
    Guard moved(std::move(g));
  }
  { Guard g(m); EXPECT_FALSE(g.poisoned()); }
  EXPECT_THROW(
      {
        Guard g(m);
        Guard moved(std::move(g));
        throw std::logic_error("x");
      },
      std::logic_error);
  Guard g(m);
  EXPECT_TRUE(g.poisoned());
}

TEST(PoisonLock, ExcludesOtherThreads) {
  Mutex m;
  int counter = 0;
  std::thread threads[4];
  for (auto& t : threads)
    t = std::thread([&] {
      for (int i = 0; i < 10000; ++i) {
        Guard g(m);
        // A plain int: only the lock makes 4 times 10000 increments add up to 40000.
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace
