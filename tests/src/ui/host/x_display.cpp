/*
 * Runs an X server, and a window manager on request, as child processes for tests, and points this
 * process's GTK at such a display. start_display forks Xvfb with a pipe on which it reports its
 * display number, waits for that, then starts openbox and waits for a marker file. A failed step
 * returns null, and the destructor of the half-built XDisplay then stops what was started and
 * removes its folder. process_display does this once per process and must set the environment
 * before GTK opens the display.
 */
#include "tests/src/ui/host/x_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "src/ui/host/host.hpp"

extern char** environ;

namespace ui_host_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// The program with this process's environment and the overrides; its output goes to
// `log`, and `keep` stays open in it under the same number. The child dies with us.
pid_t spawn(const std::vector<std::string>& args, const Env& overrides, const fs::path& log, int keep = -1) {
  // Strings and pointer arrays are built before the fork. In a process with several threads the
  // child may not allocate safely, since another thread could have held the heap lock at the fork.
  // The map lets an override replace an inherited variable instead of adding a second entry.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : overrides) vars[name] = value;
  std::vector<std::string> env_text;
  for (const auto& [name, value] : vars) env_text.push_back(name + "=" + value);
  // Pointers are taken once env_text is complete, because a later push_back could move the strings
  // and leave them dangling.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text = args;
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers a parent that dies after prctl. If the parent ended between fork and
    // prctl, the child already has another parent and leaves here.
    if (::getppid() != parent) ::_exit(126);
    const int null = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (null >= 0) ::dup2(null, 0);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    // Clears close-on-exec in the child alone, so the parent's own copy of the descriptor keeps
    // the flag.
    if (keep >= 0) ::fcntl(keep, F_SETFD, 0);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

void stop(pid_t& pid) {
  // The guard matters beyond skipping work: kill with 0 signals the whole process group, and with
  // -1 every process this user may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // 200 polls of 10 ms give the program about two seconds to end by itself before SIGKILL.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

bool exited(pid_t pid) {
  // True on the call that finds the child ended, which also reaps it. A second call for the same
  // pid returns false, because waitpid then fails.
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

std::string log_tail(const fs::path& log) {
  // Gives the last 2000 bytes at most, and an empty string when the log cannot be opened.
  std::string text;
  if (FILE* f = std::fopen(log.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace

XDisplay::~XDisplay() {
  // The manager is a client of the server, so it goes first; the folder with their logs goes last.
  stop(manager);
  stop(server);
  std::error_code ec;
  if (!dir.empty()) fs::remove_all(dir, ec);
}

std::unique_ptr<XDisplay> start_display(ScreenSize size, bool window_manager, std::string& why) {
  auto display = std::make_unique<XDisplay>();
  std::string pattern = (fs::temp_directory_path() / "olvet-xvfb-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why = "no temporary folder for the X server";
    return nullptr;
  }
  display->dir = pattern;
  int number[2];
  // Close-on-exec keeps both ends out of other programs; spawn lifts it for the write end that
  // Xvfb inherits.
  if (::pipe2(number, O_CLOEXEC) != 0) {
    why = "no pipe for the display number";
    return nullptr;
  }
  const std::string screen =
      std::to_string(size.width) + "x" + std::to_string(size.height) + "x" + std::to_string(size.depth);
  display->server = spawn({"Xvfb", "-displayfd", std::to_string(number[1]), "-screen", "0", screen, "-nolisten", "tcp",
                           "-noreset"},
                          {}, display->dir / "xvfb.log", number[1]);
  ::close(number[1]);
  // Xvfb writes the number it took, and a line feed, once it accepts clients.
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{number[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = ::read(number[0], buffer, sizeof buffer);
    // With the parent's write end closed, a server that exits early makes read return 0, so the
    // loop ends at once instead of at the deadline.
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(number[0]);
  if (text.find('\n') == std::string::npos) {
    why = "Xvfb gave no display number: " + log_tail(display->dir / "xvfb.log");
    return nullptr;
  }
  // The text "99" and a line feed become ":99".
  display->name = ":" + text.substr(0, text.find('\n'));
  if (window_manager) {
    const fs::path ready = display->dir / "openbox-ready";
    display->manager = spawn({"openbox", "--startup", "touch " + ready.string()},
                             {{"DISPLAY", display->name}, {"HOME", display->dir.string()}},
                             display->dir / "openbox.log");
    const auto until = std::chrono::steady_clock::now() + 20s;
    // Ends on the marker, the deadline or the manager's exit, so a failed start does not cost the
    // full 20 seconds.
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < until && !exited(display->manager)) {
      std::this_thread::sleep_for(10ms);
    }
    if (!fs::exists(ready)) {
      why = "openbox did not start: " + log_tail(display->dir / "openbox.log");
      return nullptr;
    }
  }
  return display;
}

std::vector<std::pair<std::string, std::string>> display_environment(const XDisplay& display) {
  return {{"DISPLAY", display.name},
          {"GDK_BACKEND", "x11"},
          {"NO_AT_BRIDGE", "1"},
          {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
}

namespace {

struct ProcessDisplay {
  std::unique_ptr<XDisplay> display;
  fs::path folder;
  std::string why;

  ~ProcessDisplay() {
    // Members are destroyed after this body, so without the reset the folder would vanish while
    // the server still runs.
    display.reset();
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
};

void start_process_display(ProcessDisplay& out) {
  std::string pattern = (fs::temp_directory_path() / "olvet-window-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    out.why = "no temporary folder";
    return;
  }
  out.folder = pattern;
  // The runtime folder must be private to its user.
  for (const char* dir : {"home", "run", "data", "cache", "config", "share"}) fs::create_directories(out.folder / dir);
  fs::permissions(out.folder / "run", fs::perms::owner_all);
  out.display = start_display(ScreenSize{}, false, out.why);
  if (!out.display) return;
  Env env = display_environment(*out.display);
  env.insert(env.end(), {{"HOME", (out.folder / "home").string()},
                         {"XDG_RUNTIME_DIR", (out.folder / "run").string()},
                         {"XDG_CACHE_HOME", (out.folder / "cache").string()},
                         {"XDG_CONFIG_HOME", (out.folder / "config").string()},
                         {"XDG_DATA_HOME", (out.folder / "share").string()},
                         {"OLVET_DATA_DIR", (out.folder / "data").string()}});
  // GTK reads these variables when it opens the display, so they are set before open_display,
  // replacing inherited values.
  for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  if (!olvet::ui::host::open_display()) {
    out.why = "GTK could not open the display " + out.display->name;
    out.display.reset();
  }
}

}  // namespace

const XDisplay* process_display(std::string& why) {
  static ProcessDisplay shared;
  // The static's initialiser runs the start on the first call. Later calls return the recorded
  // outcome, so a failure is not retried.
  static const bool started = (start_process_display(shared), true);
  (void)started;
  why = shared.why;
  return shared.display.get();
}

fs::path snapshot_dir() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // Falls back to the current folder when the link to the running program cannot be read.
  const fs::path dir = (ec ? fs::current_path() : self.parent_path()) / "ui-snapshots";
  fs::create_directories(dir, ec);
  return dir;
}

}  // namespace ui_host_test
