/*
 * Looks at the process behind a command: which threads it has, which exit status it returns, and
 * what happens when its store does not load or its output is closed. Two tests hold a started
 * command at a known point, one at a FIFO and one at a prompt, and read its thread names from
 * /proc while it waits. The names have to be read before the command is let go, because they
 * vanish with the process.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

class CliEntryTest : public CliTest {};

// Linux lists each thread of a process as a folder under /proc/<pid>/task, with its name in
// `comm`. If the folder cannot be opened, the error code form yields an empty list instead of
// throwing, and the caller's checks then fail on that.
std::vector<std::string> thread_names(pid_t pid) {
  std::vector<std::string> names;
  std::error_code ec;
  const auto dir = std::filesystem::path("/proc") / std::to_string(pid) / "task";
  for (const auto& task : std::filesystem::directory_iterator(dir, ec)) {
    std::ifstream in(task.path() / "comm");
    std::string name;
    std::getline(in, name);
    names.push_back(name);
  }
  return names;
}

TEST_F(CliEntryTest, TheCommandRunsOnTheOlvetCliThread) {
  init_store();
  ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  // A FIFO gives the test control over the moment: a reader that opens it blocks until a writer
  // comes, and then waits for data until the writer closes.
  const auto fifo = tmp / "wait.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Child waiting = start({"new", "Waits", "--description-file", fifo.string(), "--plan", "P", "--decisions", "none",
                         "--depends-on", "none"});
  // The writer's open returns once the command opened the description: it is waiting now.
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const auto names = thread_names(waiting.pid);
  ::close(fd);
  // The writer was closed without sending anything, so the command reads an empty description and
  // can end.
  const RunResult r = waiting.finish();
  EXPECT_NE(std::find(names.begin(), names.end(), "olvet-cli"), names.end()) << ::testing::PrintToString(names);
  // The main thread and the command's: no library starts a thread pool while the program loads.
  EXPECT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
  // An empty description is refused.
  EXPECT_EQ(r.status, 1);
}

TEST_F(CliEntryTest, DeleteWaitsForItsAnswerOnTheOlvetCliThread) {
  init_store();
  ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  ASSERT_EQ(file_issue("Waits for an answer", "P"), "ISS-01");
  Child waiting = start({"delete", "ISS-01"});
  // The prompt is out before the answer is read: once it arrived, the command waits.
  const std::string prompt = "Delete [ISS-01] Waits for an answer permanently? [y/N] ";
  std::string seen;
  char buffer[256];
  // A pipe may deliver the prompt in pieces, so reading goes on until its full length is there.
  // End of file or an error leaves the loop, and the comparison below then shows what was missing.
  while (seen.size() < prompt.size()) {
    const ssize_t n = ::read(waiting.out, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(seen, prompt);
  const auto names = thread_names(waiting.pid);
  const RunResult r = waiting.finish("y\n");
  EXPECT_NE(std::find(names.begin(), names.end(), "olvet-cli"), names.end()) << ::testing::PrintToString(names);
  EXPECT_EQ(r.status, 0) << r.err;
  // The prompt is not part of this text, because the loop above has already taken it from the
  // pipe.
  EXPECT_EQ(r.out, "Deleted [ISS-01] Waits for an answer\nPruned 1 plan entry referencing ISS-01.\n");
}

TEST_F(CliEntryTest, TheHandlersCodeIsTheExitStatus) {
  init_store();
  // Covers three outcomes: 0 for success, 1 when a handler refuses, and 2 when the command line
  // itself is not understood, as with `plan bogus`.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{"epic", "list"}, 0},
      {{"epic", "show", "NOPE"}, 1},
      {{"roadmap", "set", "A"}, 1},
      {{"set", "ISS-01", "done"}, 1},
      {{"status"}, 0},
      {{"plan", "bogus"}, 2},
  };
  for (const auto& [args, code] : cases) {
    EXPECT_EQ(olvet(args).status, code) << ::testing::PrintToString(args);
  }
}

TEST_F(CliEntryTest, AStoreThatDoesNotLoadEndsTheCommandWithOneAndWritesNothing) {
  // The store is left out on purpose: no init_store call comes before this command.
  const RunResult r = olvet({"epic", "new", "CLI", "Command line"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
  EXPECT_FALSE(std::filesystem::exists(repo / ".olvet"));
  EXPECT_TRUE(store_log(repo).empty());
}

TEST_F(CliEntryTest, AClosedStandardOutputDoesNotKillTheCommandBeforeItsCommit) {
  init_store();
  ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  const auto before = store_log(repo).size();
  Child c = start({"new", "Into a closed pipe", "--description-file", contract_file().string(), "--plan", "P",
                   "--decisions", "none", "--depends-on", "none", "--labels", "mid"});
  ::close(c.out);
  // The descriptor is closed already. The -1 marks it as gone, so that finish does not go on to
  // use a number that may since belong to another file.
  c.out = -1;
  const RunResult r = c.finish();
  EXPECT_EQ(r.status, 0) << r.err;
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. The new
  // log entry and the status 0 show that the command got through its work regardless.
  EXPECT_EQ(store_log(repo).size(), before + 1);
}

}  // namespace
}  // namespace cli_test
