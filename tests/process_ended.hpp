#pragma once
// Whether a process has ended (gone, or a zombie: base::process::is_running), and
// whether git still runs on a folder.

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// Calls `each(pid, text)` for every process with the text of its /proc file `file`. Read
// with plain calls: the process may end meanwhile, and a stream throws on that.
template <class Each>
void for_each_process(const char* file, Each&& each) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string text;
    const int fd = ::open((entry.path() / file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    each(static_cast<pid_t>(std::stol(name)), text);
  }
}

// Whether a git process (`git ...` by any path, or origin's side of a push, `git-receive-pack ...`)
// names one of the folders on its command line. A git child runs in a process group of
// its own, so it outlives a killed parent and may still move refs or hold their locks.
inline bool git_runs_on(const std::vector<std::filesystem::path>& dirs) {
  bool found = false;
  for_each_process("cmdline", [&](pid_t, std::string cmdline) {
    // The program by its name: our runner starts git by its full path (`/usr/bin/git`),
    // git starts its helpers by theirs (`/usr/lib/git-core/git-remote-…`).
    const std::string program = std::filesystem::path(cmdline.substr(0, cmdline.find('\0'))).filename().string();
    if (found || (program != "git" && !program.starts_with("git-"))) return;
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    for (const auto& dir : dirs) {
      if (cmdline.find(dir.string()) != std::string::npos) found = true;
    }
  });
  return found;
}

// The processes whose parent is this one, but those that lead a session of their own (a
// detached program, meant to outlive whoever started it).
inline std::vector<pid_t> own_children() {
  std::vector<pid_t> out;
  const long self = ::getpid();
  for_each_process("stat", [&](pid_t pid, const std::string& stat) {
    // "pid (name) state ppid pgrp session ...": the name may hold spaces and parentheses.
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) return;
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0;
    if (std::sscanf(stat.c_str() + end + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &session) != 4) return;
    if (ppid == self && session != pid) out.push_back(pid);
  });
  return out;
}

// What a child about to be killed leaves running: this process adopts its orphans (a
// subreaper), and `wait` waits for every process adopted since (up to 30 s) and reaps it.
// Looking for git by its command line misses a child the killed one had just forked: until
// it runs git its command line is its parent's, and once it does it may take a ref's lock.
class LeftBehind {
 public:
  LeftBehind() : known_(adopting()) {}

  void wait() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      bool left = false;
      for (const pid_t pid : own_children()) {
        if (std::find(known_.begin(), known_.end(), pid) != known_.end()) continue;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == 0) left = true;
      }
      if (!left || std::chrono::steady_clock::now() >= deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  static std::vector<pid_t> adopting() {
    (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);
    return own_children();
  }
  std::vector<pid_t> known_;
};

// Waits, for up to 30 s, until no git runs on the folders.
inline void wait_until_no_git_runs_on(const std::vector<std::filesystem::path>& dirs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (git_runs_on(dirs) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace test_support
