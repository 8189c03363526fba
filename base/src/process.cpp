#include "base/src/process.hpp"
#include "base/src/owned_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace base::process {

namespace {

constexpr auto kill_grace = std::chrono::milliseconds(25);
// Beyond this a limit is no limit: a deadline that far off would overflow the clock.
constexpr auto longest_limit = std::chrono::hours(24 * 365 * 100);

Failed failure(int err) { return Failed{err, std::strerror(err)}; }

using owned_fd::OwnedFd;

struct Child {
  pid_t pid = -1;
  OwnedFd in;  // our end of the input socket, when there is input
  OwnedFd out;
  OwnedFd err;
};

// A pipe's or a socket pair's two ends.
struct Pipe {
  OwnedFd ends[2];
  // Opens it as a pipe, or as a socket pair; the errno, or 0.
  int open(bool socket) {
    int fds[2];
    if ((socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) : ::pipe2(fds, O_CLOEXEC)) != 0) return errno;
    ends[0].reset(fds[0]);
    ends[1].reset(fds[1]);
    return 0;
  }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

std::vector<std::string> environment_for(const Command& command) {
  std::vector<std::string> env;
  auto overridden = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const auto& [n, v] : command.env)
      if (n == name) return true;
    for (const auto& n : command.unset)
      if (n == name) return true;
    return false;
  };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (!overridden(*e)) env.emplace_back(*e);
  // A later entry for one name wins.
  for (std::size_t i = 0; i < command.env.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < command.env.size(); ++j) later = later || command.env[j].first == command.env[i].first;
    if (!later) env.push_back(command.env[i].first + "=" + command.env[i].second);
  }
  return env;
}

// The argument and environment vectors of a command, built before the child exists.
struct Argv {
  std::vector<std::string> env;
  std::vector<char*> args;
  std::vector<char*> vars;
  explicit Argv(const Command& command) : env(environment_for(command)) {
    args.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& a : command.args) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env) vars.push_back(e.data());
    vars.push_back(nullptr);
  }
  char* const* argv() const { return args.data(); }
  char* const* envp() const { return vars.data(); }
};

// Sets up descriptor `fd` of the child for `output`; a captured one gets a pipe whose
// read end stays with us. Every descriptor of ours is close-on-exec, so the child
// inherits none but its three standard ones.
int route_output(SpawnSetup& setup, const Output& output, int fd, Pipe& pipe) {
  switch (output.kind) {
    case Output::Kind::Capture:
      if (const int e = pipe.open(false); e != 0) return e;
      posix_spawn_file_actions_adddup2(&setup.actions, pipe.ends[1].get(), fd);
      return 0;
    case Output::Kind::Inherit:
      return 0;
    case Output::Kind::Null:
      posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", O_WRONLY, 0);
      return 0;
    case Output::Kind::File:
      posix_spawn_file_actions_addopen(&setup.actions, fd, output.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      return 0;
  }
  return 0;
}

// Where the child runs: in our process group, a group of its own, or a session of its own.
enum class Group { ours, own, session };

// Starts the child with its input and outputs routed as the command says; attached, it
// keeps our three standard streams instead. Input goes through a socket, whose writes
// can refuse SIGPIPE (a pipe's cannot). No descriptor of ours beyond the three standard
// ones reaches it, even one opened without close-on-exec, and the signals a terminal or
// a time limit sends have their default action in it even when we ignore them.
std::variant<Child, Failed> spawn(const Command& command, Group group, bool attached = false) {
  Pipe out, err, input;
  SpawnSetup setup;
  if (!command.cwd.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, command.cwd.c_str());
  if (!attached) {
    if (command.input) {
      if (const int e = input.open(true); e != 0) return failure(e);
      posix_spawn_file_actions_adddup2(&setup.actions, input.ends[1].get(), 0);
    } else {
      posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (int e = route_output(setup, command.out, 1, out); e != 0) return failure(e);
    if (int e = route_output(setup, command.err, 2, err); e != 0) return failure(e);
  }
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (group == Group::own) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&setup.attr, 0);
  } else if (group == Group::session) {
    flags |= POSIX_SPAWN_SETSID;
  }
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, flags);

  const Argv args(command);

  pid_t pid = -1;
  const bool search = command.program.find('/') == std::string::npos;
  const int rc = search ? ::posix_spawnp(&pid, command.program.c_str(), &setup.actions, &setup.attr, args.argv(), args.envp())
                        : ::posix_spawn(&pid, command.program.c_str(), &setup.actions, &setup.attr, args.argv(), args.envp());
  if (rc != 0) return failure(rc);
  // Our ends go to the child record; the child's ends close with the pipes.
  return Child{pid, std::move(input.ends[0]), std::move(out.ends[0]), std::move(err.ends[0])};
}

// Writes the input and reads the captured outputs to their ends, then closes them all.
// A child that stops reading (EPIPE) ends the writing; it is never a signal.
// `on_output`, when given, is called after every read that brought bytes.
void pump(Child& child, std::string_view input, std::string& out, std::string& err,
          const std::function<void()>& on_output = {}) {
  if (child.in) {
    (void)::fcntl(child.in.get(), F_SETFL, ::fcntl(child.in.get(), F_GETFL) | O_NONBLOCK);
    if (input.empty()) child.in.reset();
  }
  OwnedFd* fds[3] = {&child.in, &child.out, &child.err};
  std::string* sinks[3] = {nullptr, &out, &err};
  char buf[65536];
  while (child.in || child.out || child.err) {
    struct pollfd polled[3];
    int count = 0;
    int which[3];
    for (int i = 0; i < 3; ++i) {
      if (!*fds[i]) continue;
      polled[count] = {fds[i]->get(), static_cast<short>(i == 0 ? POLLOUT : POLLIN), 0};
      which[count++] = i;
    }
    if (::poll(polled, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < count; ++k) {
      const int i = which[k];
      if (polled[k].revents == 0) continue;
      bool done = false;
      if (i == 0) {
        const ssize_t n = ::send(child.in.get(), input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
        done = input.empty() || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK);
      } else {
        const ssize_t n = ::read(fds[i]->get(), buf, sizeof buf);
        if (n > 0) {
          sinks[i]->append(buf, static_cast<std::size_t>(n));
          if (on_output) on_output();
        }
        done = n == 0 || (n < 0 && errno != EINTR);
      }
      if (done) fds[i]->reset();
    }
  }
  for (OwnedFd* fd : fds) fd->reset();
}

// Reaps the child; the outcome of the whole run.
Outcome reap(pid_t pid, std::string out, std::string err) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return failure(errno);
  }
  return Finished{status, std::move(out), std::move(err)};
}

struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Outcome> result;
  bool killing = false;  // the child must not be reaped while its group is signalled
  std::chrono::steady_clock::time_point last_output{};
};

void kill_group(pid_t pid) {
  (void)::kill(-pid, SIGTERM);
  std::this_thread::sleep_for(kill_grace);
  (void)::kill(-pid, SIGKILL);
}

// Moves a descriptor above the three standard ones (close-on-exec), so that setting up
// the child's 0, 1 and 2 cannot overwrite it; false when that fails.
bool above_standard(OwnedFd& fd) {
  if (fd.get() > 2) return true;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  fd.reset(moved);
  return true;
}

[[noreturn]] void report_errno_and_exit(int report) {
  const int err = errno;
  (void)!::write(report, &err, sizeof err);
  ::_exit(127);
}

// In the forked child: only async-signal-safe calls until the exec. A failure writes
// its errno to `report` and exits.
[[noreturn]] void exec_live_child(const Command& command, const Argv& args, int in, int out, int report,
                                  pid_t parent) {
  auto fail = [report] { report_errno_and_exit(report); };
  (void)::setpgid(0, 0);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
  if (::getppid() != parent) ::_exit(127);  // the parent died before the signal was set
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
  (void)::signal(SIGPIPE, SIG_DFL);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(null, 2) < 0) fail();
  if (!command.cwd.empty() && ::chdir(command.cwd.c_str()) != 0) fail();
  if (command.program.find('/') == std::string::npos) {
    ::execvpe(command.program.c_str(), args.argv(), args.envp());
  } else {
    ::execve(command.program.c_str(), args.argv(), args.envp());
  }
  report_errno_and_exit(report);
}

}  // namespace

LiveChild::LiveChild(LiveChild&& other) noexcept
    : pid(std::exchange(other.pid, -1)), input(std::move(other.input)), output(std::move(other.output)) {}

LiveChild& LiveChild::operator=(LiveChild&& other) noexcept {
  if (this != &other) {
    end(*this);
    pid = std::exchange(other.pid, -1);
    input = std::move(other.input);
    output = std::move(other.output);
  }
  return *this;
}

LiveChild::~LiveChild() { end(*this); }

OwnedFd LiveChild::take_output() { return std::move(output); }

std::variant<LiveChild, Failed> start_live(const Command& command) {
  const Argv args(command);
  Pipe in, out, report;
  if (const int e = in.open(true); e != 0) return failure(e);
  if (const int e = out.open(false); e != 0) return failure(e);
  if (const int e = report.open(false); e != 0) return failure(e);
  for (OwnedFd* fd : {&in.ends[1], &out.ends[1], &report.ends[1]}) {
    if (!above_standard(*fd)) return failure(errno);
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return failure(errno);
  if (pid == 0) exec_live_child(command, args, in.ends[1].get(), out.ends[1].get(), report.ends[1].get(), parent);
  (void)::setpgid(pid, pid);  // also here, so that no signal to the group can miss it
  for (OwnedFd* fd : {&in.ends[1], &out.ends[1], &report.ends[1]}) fd->reset();
  int err = 0;
  ssize_t got = 0;
  do {
    got = ::read(report.ends[0].get(), &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  LiveChild child;
  child.pid = pid;
  child.input = std::move(in.ends[0]);
  child.output = std::move(out.ends[0]);
  if (got == static_cast<ssize_t>(sizeof err)) {
    end(child);
    return failure(err);
  }
  return child;
}

bool write_input(const LiveChild& child, std::string_view bytes) {
  if (!child.input) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::send(child.input.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void end(LiveChild& child) {
  if (child.pid > 0) {
    (void)::kill(-child.pid, SIGKILL);
    (void)::kill(child.pid, SIGKILL);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.pid = -1;
  }
  child.input.reset();
  child.output.reset();
}

bool is_running(int pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0) return errno == EPERM;
  // The state follows the last ')': the command name inside the parentheses may hold any byte.
  char text[512];
  ssize_t n = -1;
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  if (const OwnedFd fd(::open(stat.c_str(), O_RDONLY | O_CLOEXEC)); fd) n = ::read(fd.get(), text, sizeof text);
  if (n <= 0) return ::kill(pid, 0) == 0 || errno == EPERM;  // reaped between the looks, or no /proc
  const std::string_view line(text, static_cast<std::size_t>(n));
  const std::size_t close = line.rfind(')');
  return close == std::string_view::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

void use_git_environment(Command& command) {
  const auto set_unless_set = [&](std::string_view name, std::string_view value) {
    for (const auto& [n, v] : command.env) {
      if (n == name) return;
    }
    command.set_env(std::string(name), std::string(value));
  };
  set_unless_set("LANG", "C");
  set_unless_set("LC_ALL", "C");
  set_unless_set("GIT_TERMINAL_PROMPT", "0");
  // A read such as `status` never takes the index lock to save refreshed file times, so
  // it never makes a merge, checkout or commit running beside it (ours or the user's) fail.
  set_unless_set("GIT_OPTIONAL_LOCKS", "0");
  // A value of our own environment wins, even an empty one.
  if (std::getenv("GIT_SSH_COMMAND") == nullptr) set_unless_set("GIT_SSH_COMMAND", default_git_ssh_command);
  for (std::string_view name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_INDEX_FILE"}) {
    if (std::find(command.unset.begin(), command.unset.end(), name) == command.unset.end()) {
      command.unset_env(std::string(name));
    }
  }
}

namespace {

// A directory as its path names it, for comparing: "/d/", "/d/." and "/d" are one.
std::filesystem::path directory_key(const std::filesystem::path& dir) {
  std::filesystem::path normal = dir.lexically_normal();
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}

}  // namespace

std::optional<std::filesystem::path> find_on_path(std::initializer_list<std::string_view> names,
                                                  const PathSearch& search) {
  const char* ours = search.entries ? nullptr : std::getenv("PATH");
  if (!search.entries && ours == nullptr) return std::nullopt;
  std::string_view dirs = search.entries ? *search.entries : std::string_view(ours);
  const std::filesystem::path skip = search.skip.empty() ? std::filesystem::path() : directory_key(search.skip);
  while (true) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty() && dir.front() == '/' && (skip.empty() || directory_key(std::string(dir)) != skip)) {
      for (std::string_view name : names) {
        std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / std::string(name);
        struct stat st{};
        if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) continue;
        if (search.canonical) {
          std::error_code ec;
          std::filesystem::path resolved = std::filesystem::canonical(candidate, ec);
          if (!ec) return resolved;
        }
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

Command git_command(std::vector<std::string> args, std::string program) {
  if (program.empty()) {
    const auto git = find_on_path({"git"});
    program = git ? git->string() : "git";
  }
  Command command{std::move(program), std::move(args)};
  use_git_environment(command);
  return command;
}

bool Finished::success() const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

std::optional<int> Finished::exit_code() const {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return std::nullopt;
}

Outcome run(const Command& command) {
  auto started = spawn(command, Group::ours);
  if (auto* f = std::get_if<Failed>(&started)) return *f;
  Child child = std::move(std::get<Child>(started));
  std::string out, err;
  pump(child, command.input.value_or(std::string()), out, err);
  return reap(child.pid, std::move(out), std::move(err));
}

std::variant<int, Failed> start_detached(Command command) {
  command.input = std::nullopt;
  command.out = command.err = Output::null_device();
  auto started = spawn(command, Group::session);
  if (auto* f = std::get_if<Failed>(&started)) return *f;
  const pid_t pid = std::get<Child>(started).pid;
  // Reaped by a thread of its own, so that it leaves no zombie; without one (no thread
  // to spare) it is reaped at the latest when this process ends.
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
  }
  return pid;
}

Outcome run_attached(const Command& command) {
  auto started = spawn(command, Group::ours, true);
  if (auto* f = std::get_if<Failed>(&started)) return *f;
  return reap(std::get<Child>(started).pid, {}, {});
}

Outcome run_with_timeout(const Command& command, std::chrono::milliseconds limit, LimitFrom from) {
  auto started = spawn(command, Group::own);
  if (auto* f = std::get_if<Failed>(&started)) return *f;
  Child child = std::move(std::get<Child>(started));
  const pid_t pid = child.pid;
  const auto start = std::chrono::steady_clock::now();
  auto shared = std::make_shared<Shared>();
  shared->last_output = start;
  std::thread waiter;
  try {
    waiter = std::thread([shared, child = std::move(child), from, input = command.input.value_or(std::string())]() mutable {
      std::string out, err;
      std::function<void()> noted;
      if (from == LimitFrom::last_output) {
        noted = [&shared] {
          const std::lock_guard<std::mutex> held(shared->mutex);
          shared->last_output = std::chrono::steady_clock::now();
        };
      }
      pump(child, input, out, err, noted);
      // Wait for the exit without reaping, so that the group id cannot be reused by a
      // new process while the caller may still be signalling it.
      siginfo_t info{};
      while (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
      }
      std::unique_lock<std::mutex> lock(shared->mutex);
      shared->changed.wait(lock, [&] { return !shared->killing; });
      shared->result = reap(child.pid, std::move(out), std::move(err));
      shared->changed.notify_all();
    });
  } catch (const std::system_error& e) {
    // The child's descriptors went with the thread's function.
    kill_group(pid);
    (void)reap(pid, {}, {});
    return Failed{e.code().value(), std::string("cannot start a thread to wait for the child: ") + e.what()};
  }

  std::unique_lock<std::mutex> lock(shared->mutex);
  auto ready = [&] { return shared->result.has_value(); };
  bool done = false;
  if (limit > longest_limit) {
    shared->changed.wait(lock, ready);
    done = true;
  } else {
    // Counted from the start, or moved on by every output of the child.
    auto deadline = start + limit;
    while (!(done = shared->changed.wait_until(lock, deadline, ready)) && shared->last_output + limit > deadline) {
      deadline = shared->last_output + limit;
    }
  }
  if (done) {
    Outcome result = std::move(*shared->result);
    // The waiter has handed over its result and only ends now: no thread of ours
    // outlives the child it waited for.
    lock.unlock();
    waiter.join();
    return result;
  }
  // What the child left running may hold its output open a while: its waiter ends on its own.
  waiter.detach();
  // Not reaped while `killing` holds, so the exit test below sees this child's state.
  shared->killing = true;
  lock.unlock();
  siginfo_t info{};
  const bool running = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       info.si_pid == 0;
  if (running) kill_group(pid);
  lock.lock();
  shared->killing = false;
  shared->changed.notify_all();
  return TimedOut{};
}

}  // namespace base::process
