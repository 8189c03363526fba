// Named threads: the kernel's name cut to 15 bytes, the full one recorded while the
// thread runs.
#include "base/src/thread_name.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

TEST(ThreadName, TheKernelKeepsFifteenBytesAndTheTableTheWholeName) {
  // The two flags hold the thread in place: named tells the test that the name has been read, and
  // release keeps the thread running until the table has been checked.
  std::atomic<bool> release{false};
  std::atomic<bool> named{false};
  std::string kernel_name;
  auto t = base::thread_name::spawn("olvet-a-very-long-thread-name", [&] {
    char buf[32] = {};
    ::pthread_getname_np(::pthread_self(), buf, sizeof buf);
    kernel_name = buf;
    // Set after kernel_name is written, so the test reads the string without a race.
    named = true;
    while (!release) std::this_thread::yield();
  });
  ASSERT_TRUE(t);
  while (!named) std::this_thread::yield();
  EXPECT_EQ(kernel_name, "olvet-a-very-lo");
  auto names = base::thread_name::running();
  EXPECT_NE(std::find(names.begin(), names.end(), "olvet-a-very-long-thread-name"), names.end());
  // Must come before join, which would otherwise wait forever on the spinning thread.
  release = true;
  t->join();
  names = base::thread_name::running();
  EXPECT_EQ(std::find(names.begin(), names.end(), "olvet-a-very-long-thread-name"), names.end());
}

}  // namespace
