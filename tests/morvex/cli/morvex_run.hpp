#pragma once
// Runs the built `morvex` as a user would: the program of this build tree (MORVEX_BIN, or
// `morvex` beside the test program), in a given folder, with the operator gate and other
// variables set or removed, standard input from the null device, both outputs read whole.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace morvex_cli_test {

inline std::filesystem::path morvex_binary() {
  if (const char* bin = std::getenv("MORVEX_BIN"); bin != nullptr && *bin != '\0') return bin;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "morvex";
}

struct Outcome {
  int status = -1;           // the exit code; -1 when a signal ended it
  std::optional<int> signal;  // the signal that ended it
  std::string out;
  std::string err;
};

// A variable's value, or none to remove it.
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

inline std::vector<std::string> environment(const Env& env) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [n, v] : env) replaced = replaced || n == name;
    if (!replaced) out.push_back(entry);
  }
  for (const auto& [n, v] : env) {
    if (v) out.push_back(n + "=" + *v);
  }
  return out;
}

// `morvex args...` in `cwd`. With `stdout_fd`, standard output goes there instead of being read.
inline Outcome morvex(const std::vector<std::string>& args, const std::filesystem::path& cwd, const Env& env,
                  int stdout_fd = -1) {
  Outcome run;
  int out[2] = {-1, -1}, err[2];
  if ((stdout_fd < 0 && ::pipe2(out, O_CLOEXEC) != 0) || ::pipe2(err, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd >= 0 ? stdout_fd : out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  const std::string program = morvex_binary().string();
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = environment(env);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (out[1] >= 0) ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    if (out[0] >= 0) ::close(out[0]);
    ::close(err[0]);
    return run;
  }
  int fds[2] = {out[0], err[0]};
  std::string* sinks[2] = {&run.out, &run.err};
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (::poll(polled, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || polled[i].revents == 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(fds[i], chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace morvex_cli_test
