#pragma once
// Whether a process has ended (gone, or a zombie: base::process::is_running), and
// whether git still runs on a folder.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/src/process.hpp"

namespace test_support {

inline bool process_ended(pid_t pid) { return !base::process::is_running(pid); }

// Waits until the process has ended, for up to the limit (room for a loaded machine).
inline bool process_ends_within(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!process_ended(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether a git process (`git ...` by any path, or origin's side of a push, `git-receive-pack ...`)
// names one of the folders on its command line. A git child runs in a process group of
// its own, so it outlives a killed parent and may still move refs or hold their locks.
inline bool git_runs_on(const std::vector<std::filesystem::path>& dirs) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Read with plain calls: the process may end meanwhile, and a stream throws on that.
    std::string cmdline;
    const int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) cmdline.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    // The program by its name: our runner starts git by its full path (`/usr/bin/git`),
    // git starts its helpers by theirs (`/usr/lib/git-core/git-remote-…`).
    const std::string program = std::filesystem::path(cmdline.substr(0, cmdline.find('\0'))).filename().string();
    if (program != "git" && !program.starts_with("git-")) continue;
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    for (const auto& dir : dirs) {
      if (cmdline.find(dir.string()) != std::string::npos) return true;
    }
  }
  return false;
}

// Waits, for up to 30 s, until no git runs on the folders.
inline void wait_until_no_git_runs_on(const std::vector<std::filesystem::path>& dirs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (git_runs_on(dirs) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace test_support
