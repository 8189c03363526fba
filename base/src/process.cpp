#include "base/src/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace base::process {

namespace {

using Clock = std::chrono::steady_clock;

// How long a TERM gets before KILL follows.
constexpr std::chrono::milliseconds kTermGrace{1000};

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

// Our environment without the named variables.
std::vector<char*> child_environment(const std::vector<std::string>& unset) {
  std::vector<char*> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    if (std::find(unset.begin(), unset.end(), name) == unset.end()) env.push_back(*e);
  }
  env.push_back(nullptr);
  return env;
}

// Waits until the child has ended or `deadline` has passed; true when it has ended.
// The child stays a zombie (not reaped), so its process id, which names its group,
// cannot be reused while we may still signal that group.
bool ended_by(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid) return true;
    if (r < 0 && errno != EINTR) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void reap(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Result<Output> run(const std::vector<std::string>& argv, const Options& options) {
  if (argv.empty()) return error("no program to run");
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return error(fmt::format("cannot start {}: {}", argv[0], std::strerror(errno)));
  Fd out_read(out_pipe[0]);
  Fd out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return error(fmt::format("cannot start {}: {}", argv[0], std::strerror(errno)));
  Fd err_read(err_pipe[0]);
  Fd err_write(err_pipe[1]);

  SpawnActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, out_write.fd, 1);
  posix_spawn_file_actions_adddup2(&fa.actions, err_write.fd, 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa.actions, options.cwd.c_str());

  SpawnAttr sa;
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&sa.attr, 0);
  posix_spawnattr_setsigmask(&sa.attr, &none);
  posix_spawnattr_setsigdefault(&sa.attr, &all);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env = options.unset_env.empty() ? std::vector<char*>{} : child_environment(options.unset_env);

  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &fa.actions, &sa.attr, args.data(),
                                options.unset_env.empty() ? environ : env.data());
  if (rc != 0) return error(fmt::format("cannot start {}: {}", argv[0], std::strerror(rc)));
  out_write.reset();
  err_write.reset();

  const bool limited = options.timeout.count() > 0;
  const Clock::time_point deadline = Clock::now() + options.timeout;
  Output result;
  char buf[65536];
  while (out_read.fd >= 0 || err_read.fd >= 0) {
    pollfd fds[2];
    nfds_t n = 0;
    if (out_read.fd >= 0) fds[n++] = pollfd{out_read.fd, POLLIN, 0};
    if (err_read.fd >= 0) fds[n++] = pollfd{err_read.fd, POLLIN, 0};
    int wait_ms = -1;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        result.timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(std::min<long long>(left, 1000));
    }
    const int ready = ::poll(fds, n, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      Fd& fd = fds[i].fd == out_read.fd ? out_read : err_read;
      std::string& sink = &fd == &out_read ? result.out : result.err;
      const ssize_t got = ::read(fd.fd, buf, sizeof buf);
      if (got > 0) {
        sink.append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
      }
    }
  }

  if (!result.timed_out && limited && !ended_by(pid, deadline)) result.timed_out = true;
  if (result.timed_out) {
    ::kill(-pid, SIGTERM);
    ended_by(pid, Clock::now() + kTermGrace);
    // KILL whatever of the group is left, the child itself included.
    ::kill(-pid, SIGKILL);
  }
  int status = 0;
  reap(pid, status);
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace base::process
