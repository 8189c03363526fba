#pragma once
// A virtual X server for the clipboard tests: Debian's Xvfb on a display number it picks
// itself (`-displayfd`, so tests running side by side never collide), stopped by its
// process id. `xclip_output` reads the CLIPBOARD selection back with Debian's xclip.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <variant>

#include "base/src/process.hpp"

extern char** environ;

namespace morvex_test {

class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "320x240x24", nullptr};
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Xvfb writes the display number and a line feed once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[32];
      const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
      if (n <= 0) break;
      number.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

  // The CLIPBOARD selection as `xclip -o` prints it, or "(none)" when it fails.
  std::string xclip_output() const {
    base::process::Command c{"xclip", {"-selection", "clipboard", "-o"}};
    c.set_env("DISPLAY", display_);
    const auto outcome = base::process::run_with_timeout(c, std::chrono::seconds(10));
    const auto* done = std::get_if<base::process::Finished>(&outcome);
    return done != nullptr && done->success() ? done->out : "(none)";
  }

  // The selection once it reads `expected`, or what it last read after ten seconds: xclip's
  // background owner takes the selection only after the copying process has returned.
  std::string clipboard_once(const std::string& expected) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string seen = xclip_output();
    while (seen != expected && std::chrono::steady_clock::now() < deadline) {
      ::usleep(50'000);
      seen = xclip_output();
    }
    return seen;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace morvex_test
