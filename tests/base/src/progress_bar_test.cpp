// The progress bar draws on a terminal only, with its spinner and counter, and clears
// its line when finished.

#include "base/src/progress_bar.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace pb = base::progress_bar;

namespace {

// Runs `body` with standard error redirected to `fd`, then restores it.
template <class Body>
void with_stderr(int fd, Body body) {
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ::dup2(fd, STDERR_FILENO);
  body();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
}

std::string drain(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

TEST(ProgressBar, Frames) {
  EXPECT_EQ(pb::render(0, 3, 0), "\x1b[36m-\x1b[0m [0/3] ");
  EXPECT_EQ(pb::render(1, 3, 1), "\x1b[36m\\\x1b[0m [1/3] ");
  EXPECT_EQ(pb::render(2, 3, 2), "\x1b[36m|\x1b[0m [2/3] ");
  EXPECT_EQ(pb::render(3, 3, 7), "\x1b[36m/\x1b[0m [3/3] ");
}

TEST(ProgressBar, SilentWithoutATerminal) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  with_stderr(pipe_fds[1], [] {
    pb::ProgressBar bar;
    pb::start(bar, 3);
    pb::inc(bar);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pb::finish_and_clear(bar);
  });
  ::close(pipe_fds[1]);
  EXPECT_EQ(drain(pipe_fds[0]), "");
  ::close(pipe_fds[0]);
}

TEST(ProgressBar, DrawsOnATerminalAndClearsAtTheEnd) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string out;
  with_stderr(slave, [&] {
    pb::ProgressBar bar;
    pb::start(bar, 3);
    pb::inc(bar);
    // Until a redraw shows the step (the ticker draws every 80 ms), for up to 30 s.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         out.find("[1/3]") == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      out += drain(master);
    }
    pb::finish_and_clear(bar);
    pb::finish_and_clear(bar);  // idempotent
  });
  ::close(slave);
  out += drain(master);
  ::close(master);
  EXPECT_NE(out.find("[1/3]"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[36m"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\r\x1b[2K")) << out;
}
