/*
 * Checks the runner that executes the command-line body on a separate, named thread with a large
 * stack and hands back an exit code. The code comes from the body's return value, from an exit
 * request made inside it, or from the fatal code 101 when an exception escapes or the thread
 * cannot start. Both fatal cases must write a single line to standard error.
 */
#include "src/main_dispatch/entry.hpp"

#include <pthread.h>

#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace entry = olvet::main_dispatch::entry;

// Uses the real thread name and stack size constants, so the tests exercise the same settings as
// those constants define.
int run(std::function<int()> body) {
  return entry::run_on_thread(std::string(entry::kCliThreadName), entry::kCliStackBytes, std::move(body));
}

// Counts line feeds, so a report that lacks its final one would count as zero lines.
int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(CliThreadTest, BodyCodeIsTheResult) {
  EXPECT_EQ(run([] { return 0; }), 0);
  EXPECT_EQ(run([] { return 7; }), 7);
}

TEST(CliThreadTest, ExitRequestUnwindsToTheRunnerWithItsCode) {
  bool after = false;
  const int code = run([&]() -> int {
    // Must leave the lambda by unwinding: the assignment after it may not run, and 3 rather than 0
    // becomes the result.
    entry::exit_now(3);
    after = true;
    return 0;
  });
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(after);
}

TEST(CliThreadTest, EscapingExceptionsGiveOneReportAnd101) {
  struct Case {
    const char* name;
    std::function<int()> body;
    const char* report_part;
  };
  // The thrown int has no what() text, so its report can only carry a fixed phrase.
  const Case cases[] = {
      {"runtime_error", []() -> int { throw std::runtime_error("disk on fire"); }, "disk on fire"},
      {"non-standard", []() -> int { throw 42; }, "unknown exception"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const int code = run(c.body);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, entry::kFatalExitCode) << c.name;
    EXPECT_EQ(count_lines(err), 1) << c.name << ": " << err;
    EXPECT_NE(err.find(c.report_part), std::string::npos) << c.name << ": " << err;
  }
}

TEST(CliThreadTest, BodyRunsOnANamedThreadWithTheLargeStack) {
  std::string name;
  std::size_t stack = 0;
  bool other_thread = false;
  const auto caller = std::this_thread::get_id();
  const int code = run([&] {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    pthread_attr_t attr;
    // If the attributes cannot be read, `stack` stays 0 and the size check below fails instead of
    // passing unnoticed.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
    other_thread = std::this_thread::get_id() != caller;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(name, "olvet-cli");
  // 16777216 is 16 * 1024 * 1024 bytes, or 16 MiB.
  EXPECT_GE(stack, std::size_t{16777216});
  EXPECT_TRUE(other_thread);
}

TEST(CliThreadTest, DeepRecursionFitsTheStack) {
  // About 10 MiB of frames: more than the default thread stack holds.
  std::function<int(int)> deep = [&](int n) -> int {
    // Volatile keeps the array accesses from being optimised away. Depths 2500 down to 0 at 4096
    // bytes each come to roughly 10 MB.
    volatile char frame[4096];
    frame[0] = static_cast<char>(n);
    // Adding a zero after the call leaves work for the caller's frame, so this is not a tail call.
    // The deepest level returns 0, which makes the whole sum 0.
    return n == 0 ? frame[0] : deep(n - 1) + (frame[0] & 0);
  };
  EXPECT_EQ(run([&] { return deep(2500); }), 0);
}

TEST(CliThreadTest, AThreadThatCannotStartIsReportedWith101) {
  testing::internal::CaptureStderr();
  // No system can give a thread this much stack.
  const int code = entry::run_on_thread("olvet-cli", std::size_t{1} << 62, [] { return 0; });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, entry::kFatalExitCode);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix; the
  // system's reason may follow it.
  EXPECT_EQ(err.rfind("failed to start olvet CLI thread: ", 0), 0u) << err;
  EXPECT_EQ(count_lines(err), 1);
}

}  // namespace
