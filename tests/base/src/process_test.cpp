#include "base/src/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace process = base::process;
using namespace std::chrono_literals;

TEST(Process, CapturesBothOutputsAndTheExitCode) {
  auto r = process::run({"sh", "-c", "printf 'out\\n'; printf 'err' >&2; exit 3"});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->out, "out\n");
  EXPECT_EQ(r->err, "err");
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_FALSE(r->success());
  // Arguments pass unchanged, with no shell between.
  auto echo = process::run({"printf", "%s|", "a b", "$HOME", "*"});
  ASSERT_TRUE(echo.ok());
  EXPECT_EQ(echo->out, "a b|$HOME|*|");
  EXPECT_TRUE(echo->success());
}

TEST(Process, StandardInputIsEmptyAndOutputsAreLarge) {
  auto r = process::run({"sh", "-c", "cat; head -c 300000 /dev/zero | tr '\\0' x; head -c 200000 /dev/zero >&2"});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->out, std::string(300000, 'x'));
  EXPECT_EQ(r->err.size(), 200000U);
}

TEST(Process, AMissingProgramCannotStart) {
  auto r = process::run({"no-such-program-anywhere"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "cannot start no-such-program-anywhere: No such file or directory");
}

TEST(Process, EnvironmentAndWorkingDirectory) {
  ::setenv("PROCESS_TEST_DROPPED", "1", 1);
  ::setenv("PROCESS_TEST_KEPT", "2", 1);
  process::Options o;
  o.unset_env = {"PROCESS_TEST_DROPPED"};
  o.cwd = "/";
  auto r = process::run({"sh", "-c", "echo ${PROCESS_TEST_DROPPED:-unset} $PROCESS_TEST_KEPT $(pwd)"}, o);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->out, "unset 2 /\n");
  ::unsetenv("PROCESS_TEST_DROPPED");
  ::unsetenv("PROCESS_TEST_KEPT");
}

TEST(Process, TimeLimitEndsTheWholeGroupEvenWhenTermIsIgnored) {
  process::Options o;
  o.timeout = 300ms;
  const auto start = std::chrono::steady_clock::now();
  // The child ignores TERM and leaves a grandchild holding the output open.
  auto r = process::run({"sh", "-c", "trap '' TERM; (trap '' TERM; sleep 30) & echo started; sleep 30"}, o);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_TRUE(r->timed_out);
  EXPECT_FALSE(r->success());
  EXPECT_EQ(r->out, "started\n");
  EXPECT_LT(took, 10s);
}

TEST(Process, SeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::string> outs(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i, &outs] {
      auto r = process::run({"sh", "-c", "sleep 0.1; echo " + std::to_string(i)});
      outs[static_cast<std::size_t>(i)] = r.ok() ? r->out : r.message();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(outs[static_cast<std::size_t>(i)], std::to_string(i) + "\n");
}
