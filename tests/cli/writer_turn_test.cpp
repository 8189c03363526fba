// The writer turn as a user meets it: a command started while another process holds the
// turn waits for it through a save that is only slow, names the holder while it waits,
// and saves once the turn is free.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether the child has ended, without reaping it.
bool ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

class WriterTurnLongTest : public cli_test::CliTest {};

TEST_F(WriterTurnLongTest, ACommandWaitsOutAHolderThatSavesSlowlyAndNamesIt) {
  init_with_two_planned_issues();
  const fs::path lock = repo / ".olvet" / "command.lock";
  // Another writer holds the turn as writers do: it keeps the file's flock, and the file
  // names its process.
  cli_test::Child holder = start_program("flock", {"-x", lock.string(), "cat"});
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (start_program("flock", {"-n", "-x", lock.string(), "true"}).finish().status == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the holder never took the lock";
    std::this_thread::sleep_for(20ms);
  }
  const pid_t holder_pid = holder.pid;
  std::ofstream(lock) << holder_pid;

  cli_test::Child edit = start({"edit", "ISS-01", "--title", "Edited after the turn was free"});
  // Longer than a command used to wait before it went ahead without the turn.
  const auto held_until = std::chrono::steady_clock::now() + 3500ms;
  while (std::chrono::steady_clock::now() < held_until) {
    ASSERT_FALSE(ended(edit.pid)) << "the command did not wait for the turn: " << edit.finish().err;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(holder.finish().status, 0);
  const cli_test::RunResult r = edit.finish_within(60s);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string& part : {std::string("Waiting for the store lock ./.olvet/command.lock, held by process ") +
                                       std::to_string(holder_pid) + " (",
                                   "flock -x " + lock.string() + " cat)\n"}) {
    EXPECT_NE(r.err.find(part), std::string::npos) << part << " in " << r.err;
  }
  EXPECT_EQ(r.err.find("going on without it"), std::string::npos) << r.err;
  EXPECT_NE(olvet({"show", "ISS-01"}).out.find("Edited after the turn was free"), std::string::npos);
}

}  // namespace
