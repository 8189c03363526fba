// The built `olvet` program, run as a child process: version, help, usage errors, the
// `help` command, the program name in usage lines and writes into closed pipes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cerrno>
#include <string>
#include <vector>

#include "base/src/process.hpp"
#include "base/src/temp_dir.hpp"
#include "src/main_cli/main_cli.hpp"

// Starts the built program as a child process and checks what a shell user would see: exit code,
// standard output and standard error. Tests that compare text go through a helper that captures
// both streams. The closed-pipe test needs control over descriptors and signals, so it spawns the
// child itself and gets back the raw wait status. The test fixture looks for the binary beside
// this test program before a test body runs, so a missing build is reported as that and not as a
// wrong exit code.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Built beside this test program.
fs::path olvet_binary() { return fs::read_symlink("/proc/self/exe").parent_path() / "olvet"; }

struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

// Gives a default `Ran`, with code -1 and empty texts, when the child did not finish within 30
// seconds or otherwise gave no `Finished` outcome. A finished child without an exit code also gets
// -1, so neither case can pass for the 0, 1 or 2 the tests expect.
Ran run(const fs::path& program, std::vector<std::string> args) {
  base::process::Command command{program.string(), std::move(args), {}};
  auto outcome = base::process::run_with_timeout(command, std::chrono::seconds(30));
  const auto* finished = std::get_if<base::process::Finished>(&outcome);
  if (finished == nullptr) return {};
  return {finished->exit_code().value_or(-1), finished->out, finished->err};
}

// Runs the program with `fd` (1 or 2) a pipe whose reader is already closed, SIGPIPE at its
// default; gives the wait status.
int run_into_closed_pipe(const fs::path& program, const std::vector<std::string>& args, int fd) {
  int pipe_fds[2];
  // The read end is closed before the spawn, so no process holds a reader and the child's first
  // write to the pipe meets the closed end.
  if (::pipe(pipe_fds) != 0) return -1;
  ::close(pipe_fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], fd);
  // The stream not under test goes to /dev/null: with `fd` 1 that is 2, with `fd` 2 it is 1.
  posix_spawn_file_actions_addopen(&actions, fd == 1 ? 2 : 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored or blocked SIGPIPE is inherited through a spawn. Resetting the disposition and
  // emptying the mask keeps the test runner's own signal setup from hiding a child that would die
  // of the signal.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // The signal set and mask stored in the attributes take effect only with these flags.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers refer into `words`, which must stay unchanged until the spawn has returned.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipe_fds[1]);
  // As a wait status, -1 has its low seven bits set, so `WIFEXITED` is false and the caller's
  // assertion fails.
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(olvet_binary())) << "build the olvet program first: " << olvet_binary();
  }
};

TEST_F(Program, VersionHelpAndUsageErrors) {
  const fs::path olvet = olvet_binary();
  Ran version = run(olvet, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "olvet 0.8.0\n");
  EXPECT_EQ(version.err, "");

  Ran short_help = run(olvet, {"-h"});
  EXPECT_EQ(short_help.code, 0);
  EXPECT_EQ(
      short_help.out.rfind("Issue control plane for AI agents and humans.\n\nUsage: olvet [OPTIONS] [COMMAND]", 0), 0u);

  // A command group without its subcommand counts as a usage error: its help goes to standard
  // error with code 2.
  Ran bare = run(olvet, {"milestone"});
  EXPECT_EQ(bare.code, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err.rfind("Manage milestones\n\nUsage: olvet milestone [OPTIONS] <COMMAND>\n", 0), 0u);

  Ran frob = run(olvet, {"frob"});
  EXPECT_EQ(frob.code, 2);
  EXPECT_EQ(frob.out, "");
  EXPECT_EQ(frob.err,
            "error: unrecognized subcommand 'frob'\n\nUsage: olvet [OPTIONS] [COMMAND]\n\n"
            "For more information, try '--help'.\n");

  // Topics are matched by case, so LIST is unknown where list is found, and the code is 1, not the
  // 2 of a usage error.
  Ran topic = run(olvet, {"help", "LIST"});
  EXPECT_EQ(topic.code, 1);
  EXPECT_EQ(topic.out, "");
  EXPECT_EQ(topic.err, "Error: Unknown help topic: LIST\n");

  Ran list_help = run(olvet, {"help", "list"});
  EXPECT_EQ(list_help.code, 0);
  EXPECT_EQ(list_help.out, *olvet::main_cli::render_help("list"));

  Ran all = run(olvet, {"help", "--all"});
  EXPECT_EQ(all.code, 0);
  EXPECT_EQ(all.out, *olvet::main_cli::render_all_help());
}

TEST_F(Program, UsageLinesNameTheProgramByItsFileName) {
  base_test::TempDir dir;
  const fs::path other = dir.path / "tracker";
  // The byte 0xFF cannot occur in UTF-8, so this file name is not valid text and the usage line
  // falls back to `olvet`.
  const fs::path odd = dir.path / "tr\xff";
  fs::create_symlink(olvet_binary(), other);
  fs::create_symlink(olvet_binary(), odd);

  EXPECT_EQ(run(other, {"--version"}).out, "olvet 0.8.0\n");
  EXPECT_EQ(run(odd, {"-V"}).out, "olvet 0.8.0\n");
  Ran named = run(other, {"frob"});
  EXPECT_EQ(named.code, 2);
  EXPECT_NE(named.err.find("\n\nUsage: tracker [OPTIONS] [COMMAND]\n"), std::string::npos) << named.err;
  Ran fallback = run(odd, {"list", "--nope"});
  EXPECT_EQ(fallback.code, 2);
  EXPECT_NE(fallback.err.find("\n\nUsage: olvet list [OPTIONS]\n"), std::string::npos) << fallback.err;
}

TEST_F(Program, AClosedReaderChangesNoExitStatus) {
  const fs::path olvet = olvet_binary();
  int status = run_into_closed_pipe(olvet, {"--help"}, 1);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Usage errors are written to standard error, so here descriptor 2 is the broken one, and code 2
  // must survive the failed write.
  status = run_into_closed_pipe(olvet, {"frob"}, 2);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 2);

  status = run_into_closed_pipe(olvet, {"help", "--all"}, 1);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
