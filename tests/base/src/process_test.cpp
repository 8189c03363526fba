/*
 * Runs real programs through the process module and checks what comes back: output, exit, time
 * limits, groups, descriptors, detached and live children, and the environment given to git. An
 * outcome is a variant, so a test first takes out Finished, Failed or TimedOut and then looks at
 * its fields. To watch a process from outside, a script writes its id to a file in a TempDir;
 * wait_for_line reads it, and is_dead or kill then examines the process. Tests that loop over
 * `limited` hold run and run_with_timeout to the same results.
 */
#include "base/src/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "base/src/env_guard.hpp"
#include "base/src/temp_dir.hpp"
#include "tests/process_ended.hpp"
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using base::process::Command;
using base::process::Failed;
using base::process::Finished;
using base::process::TimedOut;
using namespace std::chrono_literals;

namespace {

using base_test::EnvGuard;
using base_test::TempDir;

Command shell(std::string script) { return Command{"/bin/sh", {"-c", std::move(script)}, {}}; }

// Gives the first line without its newline. A missing file gives an empty string, which
// wait_for_line takes as not ready yet.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::string s;
  std::getline(in, s);
  return s;
}

// Waits until the file holds a line (the script has started).
std::string wait_for_line(const fs::path& p) {
  // 200 tries of 10 ms make about two seconds; after that the empty result tells the caller that
  // no line came.
  for (int i = 0; i < 200; ++i) {
    if (std::string s = read_text(p); !s.empty()) return s;
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

// Gone, or a zombie waiting for a parent that does not reap.
bool is_dead(pid_t pid) { return test_support::process_ends_within(pid); }

TEST(Process, CapturesBothStreamsAndTheExitWithAndWithoutALimit) {
  struct Case {
    std::string script;
    std::string out, err;
    std::optional<int> code;
  } cases[] = {
      {"printf 'out\\n'; printf 'err' >&2; exit 3", "out\n", "err", 3},
      {"cat; echo done", "done\n", "", 0},  // standard input is the null device: cat ends at once
      {"kill -9 $$", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    for (bool limited : {false, true}) {
      const auto outcome =
          limited ? base::process::run_with_timeout(shell(c.script), 5s) : base::process::run(shell(c.script));
      const auto* f = std::get_if<Finished>(&outcome);
      ASSERT_NE(f, nullptr) << c.script;
      EXPECT_EQ(f->out, c.out) << c.script;
      EXPECT_EQ(f->err, c.err) << c.script;
      EXPECT_EQ(f->exit_code(), c.code) << c.script;
      // A child ended by a signal has no exit code. An empty optional never equals 0, so the
      // `kill` row expects success() to be false.
      EXPECT_EQ(f->success(), c.code == 0) << c.script;
    }
  }
}

TEST(Process, DrainsLargeOutputOnBothPipesWithoutBlocking) {
  // Far more than a pipe holds, on each stream in turn: a reader that waits on one
  // stream while the child is stuck writing the other would never finish.
  for (const char* script : {"head -c 2000000 /dev/zero; head -c 2000000 /dev/zero >&2",
                             "head -c 2000000 /dev/zero >&2; head -c 2000000 /dev/zero"}) {
    // The limit turns a deadlock into a failed test instead of a hanging one.
    const auto outcome = base::process::run_with_timeout(shell(script), 30s);
    const auto* f = std::get_if<Finished>(&outcome);
    ASSERT_NE(f, nullptr) << script;
    EXPECT_EQ(f->out.size(), 2'000'000u) << script;
    EXPECT_EQ(f->err.size(), 2'000'000u) << script;
  }
}

TEST(Process, EnvironmentOverridesAndArgumentsReachTheChildWithoutAShell) {
  ::setenv("PROCESS_TEST_INHERITED", "kept", 1);
  ::setenv("PROCESS_TEST_DROPPED", "dropped", 1);
  // After `-c script`, the next word becomes $0, so "$HOME" arrives as $1 and the last text as $2.
  // Both must come through unexpanded and in one piece, which shows that no further shell reads
  // the arguments.
  Command c{"/bin/sh",
            {"-c", "printf '%s|%s|%s|%s|%s' \"$PROCESS_TEST_INHERITED\" \"${PROCESS_TEST_DROPPED-unset}\" \"$A\" \"$1\" \"$2\"",
             "sh", "$HOME", "two words; echo no"},
            {}};
  // The later value of A wins. The script's ${...-unset} tells a removed variable from an empty
  // one.
  c.set_env("A", "first").set_env("A", "second").unset_env("PROCESS_TEST_DROPPED");
  const auto outcome = base::process::run(c);
  ::unsetenv("PROCESS_TEST_INHERITED");
  ::unsetenv("PROCESS_TEST_DROPPED");
  const auto* f = std::get_if<Finished>(&outcome);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->out, "kept|unset|second|$HOME|two words; echo no");
}

TEST(Process, AProgramThatCannotStartFails) {
  // One name is a path and the other has to be searched for on PATH; both must end in the same
  // error.
  for (const char* program : {"/nonexistent/program", "no-such-program-on-path-7f3a"}) {
    for (bool limited : {false, true}) {
      const Command c{program, {}, {}};
      const auto outcome = limited ? base::process::run_with_timeout(c, 1s) : base::process::run(c);
      const auto* f = std::get_if<Failed>(&outcome);
      ASSERT_NE(f, nullptr) << program;
      EXPECT_EQ(f->error_number, ENOENT);
      EXPECT_EQ(f->message, "No such file or directory");
    }
  }
}

TEST(Process, TheTimeLimitKillsTheWholeGroupEvenWhenTermIsIgnored) {
  struct Case {
    const char* name;
    std::string script;  // writes the pid to watch into the file "$1"
  } cases[] = {
      // A grandchild keeps the output pipe open; it must die with its parent's group.
      {"grandchild", "sleep 30 & echo $! > \"$1\"; wait"},
      // The child ignores SIGTERM (and so does its sleep); SIGKILL follows 25 ms later.
      {"term-ignoring", "trap '' TERM; echo $$ > \"$1\"; while :; do sleep 1; done"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path pid_file = dir.path / "pid";
    // The path is passed as $1 and not pasted into the script, so it needs no quoting.
    Command cmd{"/bin/sh", {"-c", c.script, "sh", pid_file.string()}, {}};
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = base::process::run_with_timeout(cmd, 400ms);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(std::holds_alternative<TimedOut>(outcome)) << c.name;
    // The lower bound is the 400 ms limit plus the 25 ms between SIGTERM and SIGKILL. Neither
    // script ends by itself before the upper bound, so a run that merely waited would fail there.
    EXPECT_GE(elapsed, 425ms) << c.name;
    EXPECT_LT(elapsed, 1500ms) << c.name;
    const std::string pid = wait_for_line(pid_file);
    ASSERT_FALSE(pid.empty()) << c.name;
    EXPECT_TRUE(is_dead(static_cast<pid_t>(std::stol(pid)))) << c.name;
  }
}

TEST(Process, AChildFinishingWithinTheLimitIsNotKilled) {
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = base::process::run_with_timeout(shell("sleep 0.1; echo ok"), 3s);
  const auto* f = std::get_if<Finished>(&outcome);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->out, "ok\n");
  // Well below the limit of 3 s: the run has to return when the child ends, not when the limit
  // does.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// Counted from the last output, the limit lets a child that keeps reporting run on and
// still stops one that falls silent; counted from the start, it stops both.
TEST(Process, ALimitFromTheLastOutputLetsAReportingChildRunOn) {
  // Eight steps of 100 ms take about 800 ms, twice the limit used below, yet each silence lasts
  // only about 100 ms.
  const std::string reporting = "for i in 1 2 3 4 5 6 7 8; do echo step $i >&2; sleep 0.1; done; echo done";
  const std::string silent = "echo step 1 >&2; sleep 30";
  const struct {
    const std::string& script;
    base::process::LimitFrom from;
    bool finishes;
  } cases[] = {
      {reporting, base::process::LimitFrom::last_output, true},
      {reporting, base::process::LimitFrom::start, false},
      {silent, base::process::LimitFrom::last_output, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script + (c.from == base::process::LimitFrom::start ? " from the start" : " from the last output"));
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = base::process::run_with_timeout(shell(c.script), 400ms, c.from);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (c.finishes) {
      const auto* f = std::get_if<Finished>(&outcome);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->out, "done\n");
      // Running longer than the limit proves that output restarted the count, not that the script
      // was quick enough.
      EXPECT_GT(elapsed, 400ms);
    } else {
      EXPECT_TRUE(std::holds_alternative<TimedOut>(outcome));
      EXPECT_LT(elapsed, 5s);
    }
  }
}

TEST(Process, TheChildInheritsNoDescriptorOfOurs) {
  TempDir dir;
  const fs::path secret = dir.path / "held-open";
  const int fd = ::open(secret.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // The shell lists its own descriptors through /proc. The checks for /dev/null and a pipe make
  // sure that the listing worked, since an empty one would also lack the held file.
  const auto outcome = base::process::run_with_timeout(shell("for f in /proc/$$/fd/*; do readlink \"$f\"; done"), 5s);
  ::close(fd);
  const auto* f = std::get_if<Finished>(&outcome);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->out.find(secret.string()), std::string::npos) << f->out;
  EXPECT_NE(f->out.find("/dev/null"), std::string::npos) << f->out;
  EXPECT_NE(f->out.find("pipe:"), std::string::npos) << f->out;
}

// A library may open a descriptor without close-on-exec: no child gets it either way.
TEST(Process, NoChildInheritsADescriptorOpenedWithoutCloseOnExec) {
  TempDir dir;
  const fs::path secret = dir.path / "held-open";
  // Without O_CLOEXEC an ordinary exec would pass this descriptor on, so keeping it from the child
  // is up to the process module.
  const int fd = ::open(secret.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  const std::string script = "for f in /proc/$$/fd/*; do readlink \"$f\"; done";
  for (bool bounded : {false, true}) {
    const auto outcome = bounded ? base::process::run_with_timeout(shell(script), 5s) : base::process::run(shell(script));
    const auto* f = std::get_if<Finished>(&outcome);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->out.find(secret.string()), std::string::npos) << f->out;
  }
  ::close(fd);
}

TEST(Process, ADetachedChildHasASessionItsFolderNoDescriptorOfOursAndIsReaped) {
  TempDir dir;
  const fs::path secret = dir.path / "held-open";
  const int fd = ::open(secret.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Ignored here, as under nohup: the child still ends on SIGTERM.
  struct sigaction ignore {}, saved {};
  // Unlike a handler, an ignored signal stays ignored across exec. Without a reset for the child,
  // the SIGTERM sent below would do nothing.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGTERM, &ignore, &saved);
  // The list is written under another name and then renamed, so wait_for_line cannot see half of
  // it. `exec` lets the sleep keep the pid that is signalled later.
  Command command = shell("for f in /proc/$$/fd/*; do readlink \"$f\"; done > fds.tmp; pwd >> fds.tmp; "
                          "mv fds.tmp fds; exec sleep 30");
  command.cwd = dir.path.string();
  const auto started = base::process::start_detached(command);
  ::sigaction(SIGTERM, &saved, nullptr);
  ::close(fd);
  ASSERT_TRUE(std::holds_alternative<int>(started));
  const pid_t pid = std::get<int>(started);
  const std::string first = wait_for_line(dir.path / "fds");
  // The glob sorts descriptor 0 first, so the first line is standard input.
  EXPECT_EQ(first, "/dev/null");
  std::ifstream in(dir.path / "fds");
  const std::string listed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(listed.find(secret.string()), std::string::npos) << listed;
  EXPECT_NE(listed.find(fs::canonical(dir.path).string() + "\n"), std::string::npos) << listed;
  // A session leader's session id is its own pid.
  EXPECT_EQ(::getsid(pid), pid);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  // Gone for good, not a zombie: its reaper waited for it.
  bool reaped = false;
  for (int i = 0; i < 500 && !reaped; ++i) {
    // Signal 0 still succeeds on a zombie, so ESRCH appears only once the child has been reaped.
    // The loop allows about five seconds for it.
    reaped = ::kill(pid, 0) != 0 && errno == ESRCH;
    if (!reaped) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(reaped);
}

// The PATH search's options: a list of its own, a directory passed over however it is
// written, names in order within a directory, and the file behind a link.
TEST(Process, FindOnPathTakesAListASkippedDirectoryAndLinks) {
  base_test::TempDir dir;
  const auto tool = [&](const fs::path& p, fs::perms perms = fs::perms::owner_all) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, perms);
  };
  tool(dir.path / "shims/rg");
  // No execute permission: the search has to pass over this file.
  tool(dir.path / "plain/rg", fs::perms::owner_read | fs::perms::owner_write);
  tool(dir.path / "real/rg");
  tool(dir.path / "win/rg.exe");
  fs::create_directories(dir.path / "links");
  fs::create_symlink(dir.path / "real/rg", dir.path / "links/rg");
  const std::string d = dir.path.string();
  using base::process::find_on_path;
  const struct {
    std::string list;
    std::string skip;
    bool canonical;
    std::optional<fs::path> found;
  } rows[] = {
      {d + "/shims:" + d + "/real", "", false, dir.path / "shims/rg"},
      {d + "/shims:" + d + "/real", d + "/shims", false, dir.path / "real/rg"},
      {d + "/shims/:" + d + "/real", d + "/shims", false, dir.path / "real/rg"},
      {d + "/shims/.:" + d + "/real", d + "/shims/", false, dir.path / "real/rg"},
      {d + "/plain:" + d + "/links", "", false, dir.path / "links/rg"},
      {d + "/links", "", true, fs::canonical(dir.path / "real/rg")},
      {d + "/win:" + d + "/real", "", false, dir.path / "win/rg.exe"},
      {"shims:" + d + "/plain", "", false, std::nullopt},
      {"", "", false, std::nullopt},
  };
  // "shims/." in the list and "shims/" as the skipped directory name the same place, so real/rg is
  // found. In `win` only the second name exists, and it still beats the `rg` in the later `real`,
  // because a directory is tried with all names before the next one. The relative "shims" and the
  // non-executable file in `plain` together yield nothing.
  for (const auto& row : rows) {
    EXPECT_EQ(find_on_path({"rg", "rg.exe"}, {.entries = row.list, .skip = row.skip, .canonical = row.canonical}),
              row.found)
        << row.list << " skipping " << row.skip;
  }
}

// A zombie has ended though it still answers a signal; another user's process runs.
TEST(Process, IsRunningTakesAZombieForEnded) {
  EXPECT_TRUE(base::process::is_running(::getpid()));
  // Process 1 normally belongs to root, so signalling it fails for lack of permission; that still
  // has to count as running.
  EXPECT_TRUE(base::process::is_running(1));
  // For kill(), 0 means the caller's own group and -1 everything it may signal, so handing these
  // on would look like a running process.
  EXPECT_FALSE(base::process::is_running(0));
  EXPECT_FALSE(base::process::is_running(-1));
  // A child whose name holds ") R " cannot pass for a running one either.
  const pid_t child = ::fork();
  // /proc/<pid>/stat holds the name in parentheses before the state letter, so a parser that stops
  // at the first ")" would read R here. _exit keeps the forked copy from running the test
  // program's exit handlers.
  if (child == 0) {
    ::prctl(PR_SET_NAME, "x) R (y", 0, 0, 0);
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
  EXPECT_EQ(::kill(child, 0), 0) << "a zombie answers a signal";
  EXPECT_FALSE(base::process::is_running(child));
  // Reaped now, so the last check covers a pid that no longer exists.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(base::process::is_running(child));
}

TEST(Process, ADetachedStartThatFailsSaysWhy) {
  const auto started = base::process::start_detached(Command{"/nonexistent/program", {}});
  ASSERT_TRUE(std::holds_alternative<Failed>(started));
  EXPECT_EQ(std::get<Failed>(started).error_number, ENOENT);
}

}  // namespace

TEST(Process, AnAttachedChildUsesOurOwnStreams) {
  // The capture redirects descriptors 1 and 2 themselves, so a child that inherits them writes
  // into it. Nothing passes through pipes of ours, hence the empty strings in the Finished
  // outcome.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const auto outcome = base::process::run_attached(Command{"/bin/sh", {"-c", "echo to-out; echo to-err >&2; exit 3"}});
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  const auto* f = std::get_if<Finished>(&outcome);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->exit_code(), 3);
  EXPECT_EQ(f->out, "");
  EXPECT_EQ(f->err, "");
  EXPECT_EQ(out, "to-out\n");
  EXPECT_EQ(err, "to-err\n");
  EXPECT_TRUE(std::holds_alternative<Failed>(base::process::run_attached(Command{"/nonexistent/program", {}})));
}

namespace {

using base::process::Output;

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Process, InputReachesTheChildAndEachOutputGoesWhereAsked) {
  TempDir dir;
  // 3 MiB is far beyond the 64 KiB that a Linux pipe holds by default.
  const std::string big(3 * 1024 * 1024, 'y');
  struct Case {
    const char* name;
    Command command;
    int exit_code;
    std::string out;
    std::string err;
  };
  const fs::path out_file = dir.path / "out.txt";
  const fs::path err_file = dir.path / "err.txt";
  // A stream sent to a file or to the null device leaves its captured string empty, so those rows
  // expect "" there and the files are read after the loop.
  Case cases[] = {
      {"small input", shell("cat").with_input("abc"), 0, "abc", ""},
      {"empty input", shell("cat; echo end").with_input(""), 0, "end\n", ""},
      // Drained while it is written: the child echoes more than a pipe holds.
      {"large input", shell("cat").with_input(big), 0, big, ""},
      // The child reads nothing and exits: the writer stops, no signal ends this process.
      {"unread input", shell("exit 4").with_input(big), 4, "", ""},
      {"null output", shell("head -c 1000000 /dev/zero; echo e >&2").stdout_to(Output::null_device()), 0, "", "e\n"},
      {"file output", shell("echo hi; echo e >&2").stdout_to(Output::to_file(out_file.string())), 0, "", "e\n"},
      {"file error", shell("echo hi; echo e >&2").stderr_to(Output::to_file(err_file.string())), 0, "hi\n", ""},
  };
  for (auto& c : cases) {
    for (bool limited : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (limited ? " (limited)" : ""));
      const auto outcome = limited ? base::process::run_with_timeout(c.command, 10s) : base::process::run(c.command);
      const auto* f = std::get_if<Finished>(&outcome);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->exit_code(), c.exit_code);
      // Compared inside EXPECT_TRUE, so a mismatch prints the size and not megabytes of text.
      EXPECT_TRUE(f->out == c.out) << f->out.size();
      EXPECT_EQ(f->err, c.err);
    }
  }
  // Each file row ran twice, once per value of `limited`, and one line is left: the file is
  // emptied at each start, not appended to.
  EXPECT_EQ(file_text(out_file), "hi\n");
  EXPECT_EQ(file_text(err_file), "e\n");
  // An output file is created for its owner alone, mode 0600.
  EXPECT_EQ(fs::status(err_file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  testing::internal::CaptureStdout();
  const auto inherited = base::process::run(shell("echo inherited").stdout_to(Output::inherit()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "inherited\n");
  ASSERT_TRUE(std::holds_alternative<Finished>(inherited));
  EXPECT_EQ(std::get<Finished>(inherited).out, "");

  // The folder for the output does not exist, and this has to come back as Failed, not as a run
  // whose output is lost.
  const auto missing = base::process::run(shell("echo x").stdout_to(Output::to_file((dir.path / "no/dir/f").string())));
  EXPECT_TRUE(std::holds_alternative<Failed>(missing));
}

TEST(Process, TheLimitNeverSignalsTheGroupOnceTheChildHasExited) {
  TempDir dir;
  const fs::path pid_file = dir.path / "pid";
  // The background child keeps only the null device: the run ends as soon as its parent does.
  Command quiet{"/bin/sh", {"-c", "sleep 5 >/dev/null 2>&1 & echo $! > \"$1\"", "sh", pid_file.string()}};
  quiet.stdout_to(Output::null_device()).stderr_to(Output::null_device());
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = base::process::run_with_timeout(quiet, 3s);
  EXPECT_TRUE(std::holds_alternative<Finished>(outcome));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  const pid_t first = static_cast<pid_t>(std::stol(wait_for_line(pid_file)));
  // Gives a signal sent by mistake time to take effect before the process is looked at.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(::kill(first, 0), 0);

  // One that holds a captured output open makes the run time out, and still lives on.
  fs::remove(pid_file);
  Command holding{"/bin/sh", {"-c", "sleep 5 & echo $! > \"$1\"", "sh", pid_file.string()}};
  // The shell exits at once, but its sleep inherited the captured pipes, so their end is not
  // reached within 300 ms. The run gives up without signalling anyone, as the child it started is
  // already gone.
  EXPECT_TRUE(std::holds_alternative<TimedOut>(base::process::run_with_timeout(holding, 300ms)));
  const pid_t second = static_cast<pid_t>(std::stol(wait_for_line(pid_file)));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(::kill(second, 0), 0);
  ::kill(first, SIGKILL);
  ::kill(second, SIGKILL);
  EXPECT_TRUE(is_dead(first));
  EXPECT_TRUE(is_dead(second));
}

// Everything the child writes until it closes its output.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  // Stops at 0, once every holder of the write end has closed it, and also on an error.
  ssize_t n = 0;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

TEST(Process, ALiveChildTalksOverItsPipesInItsFolderAndGroup) {
  TempDir dir;
  // The first line reports the folder and the process group; `exec cat` then echoes the input
  // under the same pid.
  Command echo{"/bin/sh", {"-c", "echo \"$(pwd) $(ps -o pgid= -p $$ | tr -d ' ')\"; echo oops >&2; exec cat"}};
  echo.cwd = dir.path.string();
  auto started = base::process::start_live(echo);
  ASSERT_TRUE(std::holds_alternative<base::process::LiveChild>(started));
  auto& child = std::get<base::process::LiveChild>(started);
  EXPECT_TRUE(base::process::write_input(child, "one\ntwo\n"));
  ::shutdown(child.input.get(), SHUT_WR);
  // The shutdown above ends the child's input, so cat exits and read_all can reach the end;
  // without it both would wait forever. Taking the output hands its ownership over, so a second
  // call returns an empty descriptor.
  const base::owned_fd::OwnedFd output = child.take_output();
  EXPECT_FALSE(child.take_output()) << "taken once";
  // The group printed by the child equals its pid: it leads a group of its own.
  EXPECT_EQ(read_all(output.get()), fs::canonical(dir.path).string() + " " + std::to_string(child.pid) + "\none\ntwo\n")
      << "standard error goes to the null device";
  // Copied first, because end() sets child.pid to -1 and the check after it needs the number.
  const int pid = child.pid;
  base::process::end(child);
  EXPECT_EQ(child.pid, -1);
  EXPECT_TRUE(is_dead(pid));
  EXPECT_FALSE(base::process::write_input(child, "late"));
  base::process::end(child);  // twice is nothing
}

TEST(Process, EndingALiveChildKillsItsGroupAndAStartFailureIsReported) {
  TempDir dir;
  const fs::path pid_file = dir.path / "pid";
  // A child that ignores its input and whose own child holds the output open.
  auto started = base::process::start_live(
      Command{"/bin/sh", {"-c", "trap '' TERM; sleep 30 & echo $! > \"$1\"; wait", "sh", pid_file.string()}});
  ASSERT_TRUE(std::holds_alternative<base::process::LiveChild>(started));
  auto child = std::move(std::get<base::process::LiveChild>(started));
  // The script sets its trap before it writes the file, so once the line is there SIGTERM is known
  // to be ignored.
  const pid_t grandchild = static_cast<pid_t>(std::stol(wait_for_line(pid_file)));
  const int pid = child.pid;
  const auto begin = std::chrono::steady_clock::now();
  base::process::end(child);
  // The sleep inherits the ignored SIGTERM, so a request to terminate would leave both processes
  // running for up to 30 s.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  EXPECT_TRUE(is_dead(pid));
  EXPECT_TRUE(is_dead(grandchild));

  // The last command has a program that exists, but a path that does not; all three have to report
  // ENOENT.
  for (const Command& bad : {Command{"/nonexistent/program", {}}, Command{"no-such-program-anywhere", {}},
                             Command{"/bin/sh", {}, {}, {}, std::nullopt, {}, {}, (dir.path / "gone").string()}}) {
    const auto failed = base::process::start_live(bad);
    ASSERT_TRUE(std::holds_alternative<Failed>(failed)) << bad.program;
    EXPECT_EQ(std::get<Failed>(failed).error_number, ENOENT);
  }
}

// The child is killed when the starting thread ends, although the process runs on. A live child
// must therefore be started on a thread that lasts as long as the child is needed.
TEST(Process, ALiveChildDiesWithTheThreadThatStartedIt) {
  int pid = -1;
  std::thread([&] {
    auto started = base::process::start_live(Command{"/bin/sleep", {"30"}});
    ASSERT_TRUE(std::holds_alternative<base::process::LiveChild>(started));
    auto& child = std::get<base::process::LiveChild>(started);
    // Let go of without ending it, as a caller that is killed would.
    pid = std::exchange(child.pid, -1);
  }).join();
  ASSERT_GT(pid, 0);
  int status = 0;
  // The child belongs to the whole process, so another thread can wait for it. The status names
  // SIGKILL as the cause, which rules out that the sleep simply ended.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(Process, ABoundedRunHonoursTheWorkingFolder) {
  TempDir dir;
  Command pwd{"/bin/pwd", {}};
  pwd.cwd = dir.path.string();
  const auto outcome = base::process::run_with_timeout(pwd, 5s);
  ASSERT_TRUE(std::holds_alternative<Finished>(outcome));
  EXPECT_EQ(std::get<Finished>(outcome).out, fs::canonical(dir.path).string() + "\n");
}

// The environment a git child sees, printed by env(1) standing in for git.
std::string git_child_environment(Command command) {
  const auto outcome = base::process::run(command);
  EXPECT_TRUE(std::holds_alternative<Finished>(outcome));
  return std::holds_alternative<Finished>(outcome) ? std::get<Finished>(outcome).out : "";
}

TEST(GitEnvironment, AHooksRepositoryVariablesAndLocaleDoNotReachTheChild) {
  // git sets variables like these for its hooks. Passed on, they would override the repository
  // that a folder or "-C" selects.
  EnvGuard dir{"GIT_DIR", "/elsewhere/.git"};
  EnvGuard tree{"GIT_WORK_TREE", "/elsewhere"};
  EnvGuard common{"GIT_COMMON_DIR", "/elsewhere/.git"};
  EnvGuard index{"GIT_INDEX_FILE", "/elsewhere/.git/index"};
  EnvGuard lang{"LANG", "de_DE.UTF-8"};
  EnvGuard all{"LC_ALL", "de_DE.UTF-8"};
  EnvGuard prompt{"GIT_TERMINAL_PROMPT", "1"};
  const std::string env = git_child_environment(base::process::git_command({}, "/usr/bin/env"));
  // "de_DE" is searched for as a value, because LANG and LC_ALL themselves stay set, to C.
  for (const char* gone : {"GIT_DIR=", "GIT_WORK_TREE=", "GIT_COMMON_DIR=", "GIT_INDEX_FILE=", "de_DE"}) {
    EXPECT_EQ(env.find(gone), std::string::npos) << gone << " in\n" << env;
  }
  for (const char* kept : {"\nLANG=C\n", "\nLC_ALL=C\n", "\nGIT_TERMINAL_PROMPT=0\n", "\nGIT_OPTIONAL_LOCKS=0\n"}) {
    // The newline put in front lets the first variable match too. The one in each pattern ties it
    // to the start of a line, so a longer name ending in LANG does not count.
    EXPECT_NE(("\n" + env).find(kept), std::string::npos) << kept << " not in\n" << env;
  }
  // What the caller sets on top (a temporary index) still reaches git.
  Command own = base::process::git_command({}, "/usr/bin/env");
  own.set_env("GIT_INDEX_FILE", "/tmp/ours.index");
  EXPECT_NE(git_child_environment(own).find("GIT_INDEX_FILE=/tmp/ours.index\n"), std::string::npos);
}

// A `status` of ours over files whose times changed leaves the index as it was: had it
// saved the refreshed times, it would have held the index lock, and a merge or commit
// starting beside it would have failed on "index.lock: File exists".
TEST(GitEnvironment, AStatusOfOursNeverRewritesTheIndex) {
  TempDir dir;
  const std::string repo = dir.path.string();
  const auto git = [&](std::vector<std::string> args, bool ours) {
    // The "-c" options have to stand before the subcommand. They supply an identity, so the commit
    // does not depend on the user's configuration.
    args.insert(args.begin(), {"-C", repo, "-c", "user.name=T", "-c", "user.email=t@e"});
    const Command command = ours ? base::process::git_command(std::move(args)) : Command{"git", std::move(args)};
    const auto outcome = base::process::run(command);
    // ASSERT_TRUE returns from this lambda only, which is why it returns nothing; the test body
    // goes on after a failure.
    ASSERT_TRUE(std::holds_alternative<Finished>(outcome));
    ASSERT_TRUE(std::get<Finished>(outcome).success()) << std::get<Finished>(outcome).err;
  };
  git({"init", "-q"}, true);
  std::ofstream(dir.path / "a.txt") << "a\n";
  git({"add", "a.txt"}, true);
  git({"commit", "-q", "-m", "a"}, true);
  const auto touch_and_stamp = [&] {
    // Moves the file's time by an hour with its content unchanged. The times stored in the index
    // no longer match, so `status` has something to refresh.
    fs::last_write_time(dir.path / "a.txt", fs::last_write_time(dir.path / "a.txt") + std::chrono::hours(1));
    return fs::last_write_time(dir.path / ".git" / "index");
  };
  const auto before = touch_and_stamp();
  git({"status", "--porcelain"}, true);
  EXPECT_EQ(fs::last_write_time(dir.path / ".git" / "index"), before);
  // Without our environment git does save them: the case above shows what it would have done.
  const auto plain = touch_and_stamp();
  // nullptr stands for an unset variable, so a value from outside cannot keep this git from saving
  // the index.
  EnvGuard optional{"GIT_OPTIONAL_LOCKS", nullptr};
  git({"status", "--porcelain"}, false);
  EXPECT_NE(fs::last_write_time(dir.path / ".git" / "index"), plain);
}

TEST(GitEnvironment, TheSshCommandIsOursUnlessTheUserSetOneEvenEmpty) {
  struct Case {
    const char* ours;
    std::string seen;
  };
  for (const Case& c : {Case{nullptr, std::string(base::process::default_git_ssh_command)}, Case{"", ""},
                        Case{"ssh -i key", "ssh -i key"}}) {
    EnvGuard ssh{"GIT_SSH_COMMAND", c.ours};
    const std::string env = git_child_environment(base::process::git_command({}, "/usr/bin/env"));
    // Matched as a whole line, so the empty value is not confused with a longer one. An empty
    // setting is passed on as it is; only an unset variable gets the default.
    EXPECT_NE(("\n" + env).find("\nGIT_SSH_COMMAND=" + c.seen + "\n"), std::string::npos)
        << (c.ours == nullptr ? "(unset)" : c.ours) << " in\n" << env;
  }
}

// A relative or empty PATH entry (a repository's folder) never supplies the git we run.
TEST(GitEnvironment, TheGitRunIsTheOneOfTheFirstAbsolutePathEntry) {
  TempDir dir;
  for (const char* folder : {"planted", "bin"}) {
    fs::create_directories(dir.path / folder);
    // These scripts are never run: the checks look only at which path is chosen.
    std::ofstream(dir.path / folder / "git") << "#!/bin/sh\necho " << folder << "\n";
    fs::permissions(dir.path / folder / "git", fs::perms::owner_all);
  }
  const std::string bin = (dir.path / "bin").string();
  struct Case {
    std::string path;
    std::string program;
  } cases[] = {
      {"planted::" + bin, bin + "/git"},
      {"planted:" + bin + ":/usr/bin", bin + "/git"},
  };
  // "planted::" holds a relative entry and an empty one, which PATH rules read as the current
  // folder; both are passed over for the absolute `bin`. In the second row `bin` also wins over
  // /usr/bin, as it comes first.
  for (const Case& c : cases) {
    EnvGuard path{"PATH", c.path.c_str()};
    EXPECT_EQ(base::process::git_command({}).program, c.program) << c.path;
  }
  EnvGuard path{"PATH", (dir.path / "none").c_str()};
  // With no git found on PATH, the bare name is left as the program.
  EXPECT_EQ(base::process::git_command({}).program, "git");
  // A program given by the caller is taken as it is.
  EXPECT_EQ(base::process::git_command({}, "/usr/bin/env").program, "/usr/bin/env");
}

// A real git run from a hook of another repository works in the repository "-C" names.
TEST(GitEnvironment, MinusCDecidesTheRepositoryUnderAHooksGitDir) {
  TempDir here;
  TempDir other;
  for (const fs::path& p : {here.path, other.path}) {
    const auto init = base::process::run(base::process::git_command({"init", "-q", p.string()}));
    ASSERT_TRUE(std::holds_alternative<Finished>(init) && std::get<Finished>(init).success());
  }
  // Set only after both repositories exist, so the two `init` runs are not affected.
  EnvGuard dir{"GIT_DIR", (other.path / ".git").c_str()};
  EnvGuard tree{"GIT_WORK_TREE", other.path.c_str()};
  const auto top = base::process::run(base::process::git_command({"-C", here.path.string(), "rev-parse", "--show-toplevel"}));
  ASSERT_TRUE(std::holds_alternative<Finished>(top));
  // `here` and not `other` shows that "-C" decided. git prints the resolved path, hence
  // canonical().
  EXPECT_EQ(std::get<Finished>(top).out, fs::canonical(here.path).string() + "\n");
}

}  // namespace
