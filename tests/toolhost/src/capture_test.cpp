/*
 * Checks the capture of standard output: a task runs in a given root while all that reaches
 * descriptor 1 is collected, and its text comes back beside its outcome. `RealStdout` puts a file
 * behind descriptor 1 first, so a test can see what leaks past a capture and whether the
 * descriptor is restored. Assertions on such runs wait until that object is gone, or their
 * messages would land in the file. Cases that end the process or limit its memory start this
 * program again through `run_again` and judge it by its exit status.
 */
#include "toolhost/src/capture.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdio_ext.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using toolhost::capture::capture_stdout;
using toolhost::capture::Captured;

// Points descriptor 1 at a file for the test's lifetime, so that what reaches the real
// standard output can be read back.
class RealStdout {
 public:
  // The process id in the name keeps test processes that run side by side from sharing one file.
  RealStdout() : path_(fs::temp_directory_path() / ("capture-real-" + std::to_string(::getpid()))) {
    // Text still in the buffer belongs to the old target and must leave before descriptor 1
    // changes.
    std::fflush(stdout);
    saved_ = ::dup(1);
    // The close-on-exec flag stays with this descriptor; the copy that `dup2` makes on 1 does not
    // have it, so children still inherit standard output.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~RealStdout() {
    // Whatever is still buffered goes to the file and not to the output that is restored next.
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    // The file goes with the object, so its text has to be read before the end of the scope.
    fs::remove(path_);
  }
  std::string text() const {
    std::fflush(stdout);
    return unflushed_text();
  }
  // What has reached the file, with nothing flushed first.
  std::string unflushed_text() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The file identity of descriptor 1 now.
  static std::pair<dev_t, ino_t> identity() {
    // Device and inode name the file behind the descriptor, so a descriptor 1 that was left on the
    // pipe is noticed although its number is the same.
    struct stat st{};
    ::fstat(1, &st);
    return {st.st_dev, st.st_ino};
  }

 private:
  fs::path path_;
  int saved_ = -1;
};

// Runs this test program again with only `test` selected and `variable` set, reading its
// standard output; its wait status.
std::pair<int, std::string> run_again(const std::string& test, const std::string& variable) {
  // The link leads to the running program whatever the current directory or `argv[0]` is.
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=" + test;
  const char* argv[] = {exe.c_str(), filter.c_str(), nullptr};
  std::vector<std::string> env_text = {variable + "=1"};
  // Without the shard of the run that started it, which may not hold `test`.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("GTEST_SHARD_INDEX=") || entry.starts_with("GTEST_TOTAL_SHARDS=") ||
        entry.starts_with("GTEST_SHARD_STATUS_FILE=")) {
      continue;
    }
    env_text.emplace_back(*e);
  }
  // The pointers are taken only after the list of strings is complete, because growing it would
  // move the strings and leave earlier pointers dangling.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2];
  // Both ends close on exec, so the child holds the pipe through its descriptor 1 alone and the
  // reader sees the end when the child exits.
  if (::pipe2(out, O_CLOEXEC) != 0) return {-1, ""};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, const_cast<char**>(argv), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char chunk[65536];
  // Reads to the end before waiting for the child. The other way round, a child that fills the
  // pipe would block while the parent waits for it.
  for (ssize_t n; rc == 0 && (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  // Remains -1 if the program could not be started; `WIFEXITED` is false for that value, so the
  // caller's assertion fails.
  int status = -1;
  if (rc == 0) ::waitpid(pid, &status, 0);
  return {status, text};
}

// For tests in which the capture itself must work. A failure of the task is not a failure here; it
// stands in `outcome`.
Captured captured(const fs::path& root, const toolhost::capture::Task& task) {
  auto result = capture_stdout(root, task);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.message());
  return result.ok() ? std::move(*result) : Captured{};
}

TEST(Capture, TakesEveryByteOfTheTaskAndNothingPrintedBefore) {
  // Five MiB are far more than a pipe holds, so the capture must read while the task is still
  // writing or both would stand still.
  const std::string big(5 * 1024 * 1024, 'x');
  const fs::path cwd = fs::current_path();
  Captured out, invalid;
  std::string real_text;
  bool same_fd1 = false;
  {
    // Assertions wait until the real standard output is back.
    RealStdout real;
    const auto fd1 = RealStdout::identity();
    // Without a line feed this stays in the buffer. It must be flushed before the redirection, or
    // it would turn up at the head of the captured text.
    std::printf("before, no line feed");
    out = captured("/", [&] {
      std::fwrite(big.data(), 1, big.size(), stdout);
      std::cout << "\nfrom cout" << std::flush;
      // The raw write below goes past the buffer, so what is buffered has to leave first for the
      // order to hold.
      std::fflush(stdout);
      (void)!::write(1, "\nraw write, last line without a line feed", 41);
      return base::ok();
    });
    // Invalid UTF-8 becomes U+FFFD; a task's failure comes back beside its text.
    invalid = captured("/", [] {
      // The text ends after two bytes of a three-byte character; together they give one
      // replacement character, not two.
      std::printf("a\xff" "b\xe2\x82");
      return base::Status(base::error("it failed"));
    });
    real_text = real.text();
    same_fd1 = RealStdout::identity() == fd1;
  }
  // The 10 bytes are the line feed with "from cout", the 41 those of the raw write.
  EXPECT_EQ(out.text.size(), big.size() + 10 + 41);
  // Compared inside `EXPECT_TRUE`, so that a failure does not print five MiB twice.
  EXPECT_TRUE(out.text.compare(0, big.size(), big) == 0);
  EXPECT_EQ(out.text.substr(big.size()), "\nfrom cout\nraw write, last line without a line feed");
  EXPECT_TRUE(out.outcome.ok());
  EXPECT_EQ(invalid.text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(invalid.outcome.message(), "it failed");
  EXPECT_EQ(real_text, "before, no line feed");
  EXPECT_TRUE(same_fd1);
  EXPECT_EQ(fs::current_path(), cwd);
}

TEST(Capture, ASequenceCutBetweenTwoWritesStaysWhole) {
  // Pieces written one by one, a moment apart, so that the reader mostly gets them apart.
  struct Row {
    std::vector<std::string> pieces;
    std::string text;
  };
  const std::string xs(100, 'x');
  const std::string replacement = "\xEF\xBF\xBD";
  // The first three rows cut a character after one of two, two of four and three of four bytes.
  // The last three hold bytes that never become a character: they are replaced, and what stands
  // beside them is kept, such as the `(` after `\xC3`.
  const std::vector<Row> rows = {
      {{"ab\xC3", "\xA9" "cd"}, "ab\xC3\xA9" "cd"},
      {{"\xF0\x9F", "\x98\x80"}, "\xF0\x9F\x98\x80"},
      {{"\xF0\x9F\x98", "\x80 ok"}, "\xF0\x9F\x98\x80 ok"},
      {{"\xFF", xs}, replacement + xs},
      {{xs, "\xE2\x82"}, xs + replacement},
      {{xs, "\xC3", "("}, xs + replacement + "("},
  };
  std::vector<std::string> texts;
  {
    RealStdout real;
    for (const Row& row : rows) {
      texts.push_back(captured("/", [&] {
                        for (const std::string& piece : row.pieces) {
                          (void)!::write(1, piece.data(), piece.size());
                          std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        }
                        return base::ok();
                      }).text);
    }
  }
  // Stops here if a text is missing, since the loop below indexes both lists alike.
  ASSERT_EQ(texts.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(texts[i], rows[i].text) << "row " << i;
}

TEST(Capture, StandardOutputKeepsItsBufferingMode) {
  std::string line_buffered, fully_buffered;
  bool was_line = false, was_full = false;
  {
    RealStdout real;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    (void)captured("/", [] {
      std::printf("captured\n");
      return base::ok();
    });
    // Noted now and checked later, while the real output is still away.
    was_line = __flbf(stdout) != 0;
    // A line feed still flushes, character by character too.
    std::putc('a', stdout);
    std::putc('\n', stdout);
    std::printf("b\n");
    // Read without flushing: `a` and `b` can only be in the file because their line feeds sent
    // them there.
    line_buffered = real.unflushed_text();
    std::setvbuf(stdout, nullptr, _IOFBF, 0);
    (void)captured("/", [] { return base::ok(); });
    was_full = __flbf(stdout) == 0;
    std::printf("c\n");
    // In full buffering `c` still waits in the buffer, so the file holds the same two lines as
    // before.
    fully_buffered = real.unflushed_text();
  }
  EXPECT_TRUE(was_line);
  EXPECT_EQ(line_buffered, "a\nb\n");
  EXPECT_TRUE(was_full);
  EXPECT_EQ(fully_buffered, "a\nb\n");
}

TEST(Capture, RunsInTheRootAndPutsTheDirectoryBackOnEveryPath) {
  const fs::path cwd = fs::current_path();
  const fs::path root = fs::temp_directory_path();
  Captured out = captured(root, [] {
    std::printf("%s", fs::current_path().c_str());
    return base::ok();
  });
  // The task sees the directory with its links resolved, so the expected path is made canonical as
  // well.
  EXPECT_EQ(out.text, fs::canonical(root).string());
  EXPECT_EQ(fs::current_path(), cwd);

  // Shared by both failing captures below: a root that cannot be entered must stop the task from
  // running at all.
  bool ran = false;
  auto missing = capture_stdout("/no/such/root", [&] {
    ran = true;
    return base::ok();
  });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "could not enter root /no/such/root: No such file or directory");
  EXPECT_FALSE(ran);
  EXPECT_EQ(fs::current_path(), cwd);

  // Cut at its NUL the root would name an existing directory.
  const fs::path cut = root.string() + std::string(1, '\0') + "x";
  auto nul = capture_stdout(cut, [&] {
    ran = true;
    return base::ok();
  });
  ASSERT_FALSE(nul.ok());
  // The message carries the whole path with its NUL, while the check for the root must not stop at
  // that NUL.
  EXPECT_EQ(nul.message(), "could not enter root " + cut.string() + ": No such file or directory");
  EXPECT_FALSE(ran);
  EXPECT_EQ(fs::current_path(), cwd);
}

TEST(Capture, AThrowingTaskIsAPanicAndTheNextCaptureWorks) {
  // The exception does not leave the capture: it becomes a failed outcome, and what was printed
  // before it is kept.
  Captured thrown = captured("/", []() -> base::Status {
    std::printf("half a line");
    throw std::runtime_error("boom");
  });
  EXPECT_EQ(thrown.text, "half a line");
  EXPECT_EQ(thrown.outcome.message(), "command panicked: boom");
  // A thrown value that is no `std::exception` has no message to show, so a fixed text takes its
  // place.
  Captured odd = captured("/", []() -> base::Status { throw 42; });
  EXPECT_EQ(odd.outcome.message(), "command panicked: unknown panic");
  // Would hang or lose its text if the throwing tasks had left the lock held or the output
  // redirected.
  Captured next = captured("/", [] {
    std::printf("next");
    return base::ok();
  });
  EXPECT_EQ(next.text, "next");
  EXPECT_TRUE(next.outcome.ok());
}

// The current directory and descriptor 1 belong to the whole process, so captures must not
// overlap. Which thread goes first is open, and the checks do not depend on it.
TEST(Capture, TwoThreadsCaptureOneAfterTheOther) {
  const fs::path a = fs::temp_directory_path();
  const fs::path b = "/";
  auto task = [](char letter) {
    return [letter] {
      for (int i = 0; i < 2000; ++i) std::fputc(letter, stdout);
      // Gives the other thread time to change the directory or mix in its letters, if nothing held
      // it back.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::printf("%s", fs::current_path().c_str());
      return base::ok();
    };
  };
  Captured first, second;
  std::thread one([&] { first = captured(a, task('a')); });
  std::thread two([&] { second = captured(b, task('b')); });
  one.join();
  two.join();
  EXPECT_EQ(first.text, std::string(2000, 'a') + fs::canonical(a).string());
  EXPECT_EQ(second.text, std::string(2000, 'b') + "/");
}

TEST(Capture, ATaskThatEndsTheProcessPrintsNothingAndDoesNotHang) {
  // As `architecture check` does with a stale bundle: the process ends with its status in
  // the middle of a capture, and what the task printed stays in the pipe.
  if (std::getenv("CAPTURE_TEST_EXIT") != nullptr) {
    (void)capture_stdout("/", []() -> base::Status {
      // Two MiB are more than a pipe holds, so the reader is already at work when the process
      // ends.
      const std::string text(2 * 1024 * 1024, 'p');
      std::fwrite(text.data(), 1, text.size(), stdout);
      // `std::exit` flushes the open streams and so writes to the pipe once more, at a point where
      // a reader that had stopped would leave it hanging.
      std::exit(3);
    });
    std::printf("after the capture");
    // Reached only if the capture returned; the 9 sets that apart from the expected 3.
    std::exit(9);
  }
  // The filter must be this test's exact name, so renaming the test means changing it here too.
  const auto [status, out] = run_again("Capture.ATaskThatEndsTheProcessPrintsNothingAndDoesNotHang", "CAPTURE_TEST_EXIT");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  // Only the test program's own lines, printed before the capture.
  EXPECT_EQ(out.find("ppp"), std::string::npos);
  EXPECT_EQ(out.find("after the capture"), std::string::npos);
}

TEST(Capture, WaitsForAChildThatInheritedStandardOutput) {
  const auto started = std::chrono::steady_clock::now();
  Captured out = captured("/", [] {
    // A child given descriptor 1 holds the capture open until it exits.
    const char* argv[] = {"/bin/sh", "-c", "sleep 0.2; echo late", nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      return base::Status(base::error("cannot start sh"));
    }
    std::printf("early\n");
    return base::ok();
  });
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_EQ(out.text, "early\nlate\n");
  // Collects the shell if it has ended by now; `WNOHANG` keeps this from waiting for it.
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// AddressSanitizer reserves more address space than any limit would leave.
#if defined(__SANITIZE_ADDRESS__)
#define CAPTURE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CAPTURE_TEST_ASAN 1
#endif
#endif
#ifndef CAPTURE_TEST_ASAN
TEST(Capture, AReaderThreadThatCannotStartLeavesEverythingAsItWas) {
  // Run again as a fresh process (no thread stacks cached from earlier tests) whose
  // address space then has no room for a thread's stack.
  if (std::getenv("CAPTURE_TEST_NO_ROOM") == nullptr) {
    const auto [status, out] =
        run_again("Capture.AReaderThreadThatCannotStartLeavesEverythingAsItWas", "CAPTURE_TEST_NO_ROOM");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    // The first run ends here; all that follows happens in the second process, which reports
    // through its exit status.
    return;
  }
  const auto fd1 = RealStdout::identity();
  const fs::path cwd = fs::current_path();
  long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  // Each check leaves with a number of its own, from 10 to 15, so the status shown by the first
  // run tells which one failed.
  if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) ::_exit(10);
  std::fclose(statm);
  // The first field of `statm` is the size in pages, while the limit is in bytes. With 3000 pages
  // of 4096 bytes it is 12288000 + 2097152 = 14385152, two MiB above what is in use and less than
  // the usual stack of a thread needs.
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (2u << 20);
  const rlimit rl{limit, limit};
  if (::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(11);
  bool ran = false;
  auto result = capture_stdout("/", [&] {
    ran = true;
    return base::ok();
  });
  // The failure must come back as an ordinary error with this text and not as an exception or an
  // aborted process.
  if (result.ok() || result.message() != "failed to spawn thread") {
    std::fprintf(stderr, "capture: %s\n", result.ok() ? "ran" : result.message().c_str());
    ::_exit(12);
  }
  if (ran) ::_exit(13);
  // The directory and descriptor 1 must be as before, although the capture failed halfway through
  // its setup.
  if (RealStdout::identity() != fd1 || fs::current_path() != cwd) ::_exit(14);
  // The lock is free again.
  if (!toolhost::capture::capture_lock().try_lock()) ::_exit(15);
  ::_exit(0);
}
#endif

}  // namespace
