// The dashboard's blocking pool runs its jobs below the thread that submits them: the
// job's thread, the threads it starts and the programs it runs have the background nice
// value, and the submitting thread (the UI thread) keeps its own.

#include "src/ui/kit/pool.hpp"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "base/src/background_priority.hpp"
#include "base/src/process.hpp"

namespace {

// The nice value in a /proc stat line: the 19th field, the 17th after the command's ")".
std::optional<int> nice_in_stat(const std::string& line) {
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 0; i < 17 && fields >> field; ++i) {
  }
  if (!fields) return std::nullopt;
  return std::stoi(field);
}

std::optional<int> nice_of_thread(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  return nice_in_stat(line);
}

struct Seen {
  std::optional<int> job;
  std::optional<int> started_thread;
  std::optional<int> program;
  std::string program_failure;
};

TEST(BlockingPoolTest, JobsTheirThreadsAndTheirProgramsRunBelowTheSubmittingThread) {
  const std::optional<int> before = nice_of_thread(::gettid());
  ASSERT_TRUE(before.has_value());
  if (*before >= base::background_priority::kNice) GTEST_SKIP() << "the test runs at the background value already";

  std::mutex lock;
  std::condition_variable done_cv;
  bool done = false;
  Seen seen;
  {
    olvet::ui::BlockingPool pool(2);
    pool.submit([&] {
      Seen here;
      here.job = nice_of_thread(::gettid());
      std::thread([&here] { here.started_thread = nice_of_thread(::gettid()); }).join();
      const auto ran = base::process::run(base::process::Command{"cat", {"/proc/self/stat"}});
      if (const auto* finished = std::get_if<base::process::Finished>(&ran); finished && finished->success()) {
        here.program = nice_in_stat(finished->out);
      } else {
        here.program_failure = "cat /proc/self/stat did not run";
      }
      const std::lock_guard<std::mutex> hold(lock);
      seen = here;
      done = true;
      done_cv.notify_all();
    });
    std::unique_lock<std::mutex> wait(lock);
    done_cv.wait(wait, [&] { return done; });
  }
  EXPECT_EQ(seen.job, base::background_priority::kNice);
  EXPECT_EQ(seen.started_thread, base::background_priority::kNice);
  EXPECT_EQ(seen.program, base::background_priority::kNice) << seen.program_failure;
  EXPECT_EQ(nice_of_thread(::gettid()), before) << "the submitting thread was lowered";
}

}  // namespace
