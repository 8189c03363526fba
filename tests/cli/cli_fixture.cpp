/*
 * Starts programs as child processes over pipes and gathers what they print, inside a temporary
 * world that SetUp builds afresh. The calls to `olvet`, `git` and other programs go through spawn,
 * which gives a Child holding our ends of the three pipes; finish then feeds it, drains it and
 * reaps it. The member `env` ties this together: SetUp fills it before the first git call, and the
 * start and git helpers lay it over the test process's environment. own_home and member derive
 * another person's list from it. The store helpers read refs/olvet/store through git, so that
 * tests can compare it with the files on disk and with the bare origin.
 */
#include "tests/cli/cli_fixture.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/src/process.hpp"
#include "tests/prepared_copy.hpp"

extern char** environ;

namespace cli_test {

namespace fs = std::filesystem;

namespace {

// A loopback port that nothing listens on: bound once, then released.
int closed_port() {
  // Port 0 lets the kernel pick a free port, and getsockname then tells which one it was. If a
  // call fails, the result stays at 9.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 9;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

// Strips the end only, so "abc\r\n" gives "abc" while leading blanks stay.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The test process's environment with the overrides on top.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
  // A map holds one value per name, so an override replaces the inherited value instead of
  // standing beside it as a second entry.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // Splits at the first equals sign, since values may hold more of them: "A=b=c" gives the name
    // A and the value "b=c".
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Inherited values such as GIT_DIR would point the child's git at another repository, and
  // GIT_CONFIG_GLOBAL would hide the .gitconfig in the test's home. They go before the overrides
  // are applied, so an override can still set them.
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_CONFIG_GLOBAL", "GIT_CONFIG",
                           "USERPROFILE", "OLVET_LOCAL_GIT_TIMEOUT_MS"}) {
    vars.erase(name);
  }
  for (const auto& [name, value] : overrides) {
    if (value == kUnset) {
      vars.erase(name);
    } else {
      vars[name] = value;
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// When a pipe cannot be made, the default Child comes back; its pid of -1 makes finish return at
// once with status -1. `program` must be a path, because execve does not search PATH.
Child spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
            const std::vector<std::pair<std::string, std::string>>& overrides) {
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps these ends out of other children started meanwhile. A second child holding the
  // write end of the first one's input would keep the first from seeing its end. The dup2 copies
  // on 0, 1 and 2 do not carry the flag and so survive execve.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  std::vector<std::string> envs = child_environment(overrides);
  std::vector<char*> envp;
  // envp and argv point into the strings of envs and argv_text, so those vectors must be complete
  // before the pointers are taken and stay unchanged until execve.
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Everything that allocates is done before the fork. The test process may have other threads,
  // and a lock one of them held at that moment would stay locked in the child.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // _exit skips the exit handlers and stream buffers copied from the test process, which would
    // otherwise run or be printed twice. Status 126 means the folder could not be entered, 127
    // that the program could not be run.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The parent has closed its copies of the child's ends by now. Had it kept the write ends of out
  // and err, finish would wait for an end of file that never comes.
  return Child{pid, in[1], out[0], err[0]};
}

}  // namespace

std::string find_on_path(const std::string& name) {
  return base::process::find_on_path({name}).value_or(fs::path(name)).string();
}

// Serves both output streams from one poll loop. Reading one to its end before the other could
// hang: the child would block on the full pipe nobody reads and never close the first.
RunResult Child::finish(const std::string& input) {
  RunResult result;
  if (pid < 0) return result;
  std::size_t written = 0;
  // With nothing to send, the input is closed before the loop, so a child that reads it sees the
  // end at once.
  if (input.empty()) {
    ::close(in);
    in = -1;
  }
  std::vector<pollfd> fds;
  // Runs until all three descriptors are -1. An output stream ends only when its last holder
  // closes it, so a background process that inherited it keeps this loop waiting after the child
  // itself has exited.
  while (out >= 0 || err >= 0 || in >= 0) {
    fds.clear();
    if (in >= 0) fds.push_back({in, POLLOUT, 0});
    if (out >= 0) fds.push_back({out, POLLIN, 0});
    if (err >= 0) fds.push_back({err, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in) {
        const ssize_t n = ::write(in, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // A failed write, as when the child has exited without reading, just ends the input. That
        // depends on SetUp ignoring SIGPIPE.
        if (n < 0 || written == input.size()) {
          ::close(in);
          in = -1;
        }
        continue;
      }
      char buffer[8192];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      std::string& sink = p.fd == out ? result.out : result.err;
      // Output still buffered in the pipe is read before the end shows up as 0, so nothing the
      // child wrote before exiting is lost. An error closes the stream as well.
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(p.fd);
        (p.fd == out ? out : err) = -1;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // A second finish then returns status -1 instead of waiting for a process that is already
  // reaped.
  pid = -1;
  return result;
}

RunResult Child::finish_within(std::chrono::milliseconds limit) {
  // A copy, because finish sets pid to -1 while the watchdog may still be running, and kill with
  // -1 would signal every process this user may signal.
  const pid_t child = pid;
  std::mutex mutex;
  std::condition_variable done;
  bool ended = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers both a wakeup without cause and a child that ended before the wait
    // began: `ended` is checked under the mutex, so the notice cannot be missed.
    if (!done.wait_for(lock, limit, [&] { return ended; })) ::kill(child, SIGKILL);
  });
  // Blocks until the streams close. If the watchdog kills the child first, its ends of the pipes
  // close and the wait returns with the signal's status.
  RunResult result = finish();
  {
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
  }
  done.notify_all();
  // The watchdog uses this function's locals by reference, so it has to be over before they go
  // away.
  watchdog.join();
  return result;
}

// Reads byte by byte so that nothing past the line feed is taken; a later read_line or finish gets
// the rest of the stream. Text without a line feed at the end of the stream is dropped.
std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string line;
  while (out >= 0) {
    // Worked out anew in each round, so the timeout covers the whole line and not each byte. Less
    // than one millisecond left rounds down to 0 and counts as time up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char c = 0;
    if (::read(out, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> hub_port(Child& hub) {
  const auto banner = hub.read_line(std::chrono::seconds(60));
  const std::string prefix = "olvet serve \u2014 MCP over HTTP at http://127.0.0.1:";
  // rfind with position 0 tests only the start of the line, so a banner with anything before the
  // prefix is refused.
  if (!banner || banner->rfind(prefix, 0) != 0) {
    ADD_FAILURE() << "no hub banner: " << banner.value_or("(nothing)");
    return std::nullopt;
  }
  // stoi stops at the first character that is not a digit, so "8080/x" after the prefix would give
  // 8080.
  return static_cast<std::uint16_t>(std::stoi(banner->substr(prefix.size())));
}

// Works on its own copy of `env`, so the caller's list stays as it was. HF_HOME and HF_ENDPOINT
// match none of the tests and stay shared.
std::vector<std::pair<std::string, std::string>> own_home(const fs::path& tmp,
                                                          std::vector<std::pair<std::string, std::string>> env,
                                                          const std::string& name) {
  const fs::path base = tmp / (name + "-home");
  for (auto& [key, value] : env) {
    if (key == "HOME" || key == "OLVET_DATA_DIR" || key.starts_with("XDG_")) {
      // Folders are named after the variable, so for the name ann HOME becomes tmp/ann-home/HOME.
      // `env` must have a HOME entry, since the .gitconfig below is written into that folder and
      // ofstream creates none.
      value = (base / key).string();
      fs::create_directories(value);
    }
  }
  std::ofstream(base / "HOME" / ".gitconfig")
      << "[user]\n\tname = " << name << "\n\temail = " << name << "@example.invalid\n[init]\n\tdefaultBranch = main\n";
  return env;
}

fs::path olvet_binary() {
  // An empty OLVET_BIN counts as not set. The path should be absolute, because spawn enters the
  // child's folder before execve resolves it.
  if (const char* bin = std::getenv("OLVET_BIN"); bin != nullptr && *bin != '\0') return bin;
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path() / "olvet";
}

void CliTest::SetUp() {
  // A child that exits before reading all its input closes the pipe: the write then fails
  // instead of ending the test program.
  std::signal(SIGPIPE, SIG_IGN);
  std::string pattern = (fs::temp_directory_path() / "olvet-cli-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so `pattern` holds the real folder name
  // afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  tmp = pattern;
  home = tmp / "home";
  repo = tmp / "repo";
  origin = tmp / "origin.git";
  for (const char* dir : {"home", "repo", "data", "xdg-config", "xdg-data", "xdg-cache", "xdg-state", "hf"}) {
    fs::create_directories(tmp / dir);
  }
  write(home / ".gitconfig",
        "[user]\n\tname = Cli Tester\n\temail = cli@example.invalid\n[init]\n\tdefaultBranch = main\n");
  // Has to be complete before the repositories are prepared below, because the builder runs
  // git_result, which reads it.
  env = {{"HOME", home.string()},
         {"GIT_CONFIG_NOSYSTEM", "1"},
         {"OLVET_DATA_DIR", (tmp / "data").string()},
         {"XDG_CONFIG_HOME", (tmp / "xdg-config").string()},
         {"XDG_DATA_HOME", (tmp / "xdg-data").string()},
         {"XDG_CACHE_HOME", (tmp / "xdg-cache").string()},
         {"XDG_STATE_HOME", (tmp / "xdg-state").string()},
         {"HF_HOME", (tmp / "hf").string()},
         {"HF_ENDPOINT", "http://127.0.0.1:" + std::to_string(closed_port())},
         // A loaded machine must not turn a local push into a deferred one.
         {"OLVET_STORE_PUSH_TIMEOUT_MS", "60000"},
         {"LANG", "C"},
         {"LC_ALL", "C"}};
  // A bare origin and a clone whose main has one pushed commit, as every test starts.
  constexpr std::string_view kOriginPlaceholder = "@ORIGIN@";
  // Takes away the still empty folder made above, so that the prepared clone can be moved to that
  // name.
  fs::remove(repo);
  // The pair is built under `made`, not where this test will use it. The clone's config names its
  // origin by absolute path, so the builder swaps that path for a placeholder and the last line of
  // SetUp puts this test's own origin in.
  const bool copied = test_support::copy_prepared(
      "cli-origin-and-clone",
      [&](const fs::path& made) {
        const fs::path bare = made / "origin.git";
        const fs::path work = made / "repo";
        fs::create_directories(work);
        // The order matters: the commit needs the staged README.md, and the push needs both the
        // commit and the remote. The -u makes origin's main the upstream of the clone's main.
        const std::vector<std::pair<fs::path, std::vector<std::string>>> steps = {
            {made, {"init", "-q", "--bare", "-b", "main", bare.string()}},
            {work, {"init", "-q", "-b", "main"}},
            {work, {"add", "README.md"}},
            {work, {"commit", "-q", "-m", "initial"}},
            {work, {"remote", "add", "origin", bare.string()}},
            {work, {"push", "-q", "-u", "origin", "main"}},
        };
        for (const auto& [dir, args] : steps) {
          if (args.front() == "add") write(work / "README.md", "demo\n");
          if (git_result(dir, args).status != 0) return false;
        }
        return test_support::replace_in_file(work / ".git" / "config", bare.string(), std::string(kOriginPlaceholder));
      },
      tmp / "prepared");
  ASSERT_TRUE(copied) << "could not prepare the origin and its clone";
  fs::rename(tmp / "prepared" / "origin.git", origin);
  fs::rename(tmp / "prepared" / "repo", repo);
  // Both entries have been moved out. fs::remove deletes only an empty folder and throws if
  // something else is left in it.
  fs::remove(tmp / "prepared");
  ASSERT_TRUE(test_support::replace_in_file(repo / ".git" / "config", std::string(kOriginPlaceholder), origin.string()));
}

void CliTest::TearDown() {
  std::error_code ec;
  // A failed test keeps its folder, so its repositories and store can be looked at. The error code
  // overload keeps a failed removal from throwing.
  if (!HasFailure()) fs::remove_all(tmp, ec);
}

RunResult CliTest::olvet(const std::vector<std::string>& args, const std::string& input, const fs::path& cwd) {
  return start(args, cwd).finish(input);
}

Child CliTest::start(const std::vector<std::string>& args, const fs::path& cwd) {
  return spawn(olvet_binary().string(), args, cwd.empty() ? repo : cwd, env);
}

RunResult CliTest::olvet_as(const std::vector<std::pair<std::string, std::string>>& person,
                            const std::vector<std::string>& args, const fs::path& cwd, const std::string& input) {
  return start_as(person, args, cwd).finish(input);
}

// `person` takes the place of `env` and is not merged with it, so it must be a full list such as
// own_home returns. A variable absent from it comes from the test process.
Child CliTest::start_as(const std::vector<std::pair<std::string, std::string>>& person,
                        const std::vector<std::string>& args, const fs::path& cwd) {
  return spawn(olvet_binary().string(), args, cwd, person);
}

Child CliTest::start_program(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd) {
  return spawn(find_on_path(program), args, cwd.empty() ? repo : cwd, env);
}

// Leaves the status to the caller, which store_log and store_tip need: for them a missing ref is
// an answer and not a failure.
RunResult CliTest::git_result(const fs::path& dir, const std::vector<std::string>& args) {
  return spawn(find_on_path("git"), args, dir, env).finish();
}

std::string CliTest::git(const fs::path& dir, const std::vector<std::string>& args) {
  const RunResult r = git_result(dir, args);
  EXPECT_EQ(r.status, 0) << "git failed in " << dir << ": " << r.err;
  return trimmed(r.out);
}

std::vector<std::string> CliTest::store_log(const fs::path& dir) {
  // The closing "--" makes git take the name as a revision and not as a path.
  const RunResult r = git_result(dir, {"log", "--format=%s", "refs/olvet/store", "--"});
  if (r.status != 0) return {};
  std::vector<std::string> lines;
  std::stringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string CliTest::store_tip(const fs::path& dir) {
  const RunResult r = git_result(dir, {"rev-parse", "-q", "--verify", "refs/olvet/store"});
  return r.status == 0 ? trimmed(r.out) : std::string();
}

// Starts from the fixture's `env` and redirects only the home, data and XDG entries, so members
// share the model-hub folder and endpoint.
CliTest::Member CliTest::member(const std::string& name) {
  Member m{tmp / name / "repo", env};
  const fs::path own = tmp / name;
  for (const char* dir : {"home", "data", "xdg-config", "xdg-data", "xdg-cache", "xdg-state"}) {
    fs::create_directories(own / dir);
  }
  write(own / "home" / ".gitconfig", "[user]\n\tname = " + name + "\n\temail = " + name +
                                         "@example.invalid\n[init]\n\tdefaultBranch = main\n");
  for (auto& [key, value] : m.env) {
    if (key == "HOME") value = (own / "home").string();
    if (key == "OLVET_DATA_DIR") value = (own / "data").string();
    if (key.starts_with("XDG_")) {
      // Cuts off "XDG_" (4) and "_HOME" (5), 9 in all: XDG_CONFIG_HOME has 15 characters, so 6 are
      // taken from position 4, "CONFIG", which leads to the folder xdg-config made above.
      std::string sub = key.substr(4, key.size() - 9);  // CONFIG, DATA, CACHE, STATE
      for (auto& c : sub) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      value = (own / ("xdg-" + sub)).string();
    }
  }
  // A plain clone fetches branches and tags, so refs/olvet/store is not in the member's repository
  // at the start even if origin has it.
  git(tmp, {"clone", "-q", origin.string(), m.dir.string()});
  return m;
}

RunResult CliTest::as(const Member& m, const std::vector<std::string>& args, const std::string& input,
                      const fs::path& cwd) {
  return spawn(olvet_binary().string(), args, cwd.empty() ? m.dir : cwd, m.env).finish(input);
}

void CliTest::init_store() {
  const RunResult r = olvet({"init"});
  ASSERT_EQ(r.status, 0) << r.err;
}

void CliTest::init_with_two_planned_issues() {
  // A failed ASSERT leaves only the function it stands in. If init_store fails, the lines below
  // still run.
  init_store();
  ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  ASSERT_EQ(file_issue("First thing to build", "P"), "ISS-01");
  ASSERT_EQ(file_issue("Second thing to build", "P"), "ISS-02");
}

fs::path CliTest::contract_file(const std::string& name) {
  const fs::path path = tmp / name;
  write(path,
        "**Concrete change:** add the thing\n\n**Main surface:** olvet new\n\n**Proof of done:** a test shows it\n\n"
        "**Out of scope:** everything else\n");
  return path;
}

fs::path CliTest::resolution_file() {
  const fs::path path = tmp / "resolution.md";
  write(path, "**What changed:** the change\n\n**Why:** it was needed\n\n**Verification:** a test\n\n**Handoff:** none\n");
  return path;
}

std::string CliTest::file_issue(const std::string& title, const std::string& plan,
                                const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"new", title, "--description-file", contract_file().string(), "--plan", plan,
                                   "--labels", "mid"};
  // The edges default to none unless `extra` names them.
  for (const char* edge : {"--decisions", "--depends-on"}) {
    // Looks for the flag as a separate argument, so `extra` has to give it as {"--depends-on",
    // "ISS-01"} and not joined with an equals sign.
    if (std::find(extra.begin(), extra.end(), edge) == extra.end()) args.insert(args.end(), {edge, "none"});
  }
  args.insert(args.end(), extra.begin(), extra.end());
  const RunResult r = olvet(args);
  EXPECT_EQ(r.status, 0) << r.err;
  // Takes the text between the first pair of brackets: in "Created [ISS-01] First" they stand at 8
  // and 15, so 6 characters from 9 give "ISS-01". Without brackets the id is empty.
  const auto open = r.out.find('[');
  const auto close = r.out.find(']');
  if (open == std::string::npos || close == std::string::npos) return {};
  return r.out.substr(open + 1, close - open - 1);
}

std::vector<std::pair<std::string, std::string>> CliTest::working_store_files() {
  std::vector<std::pair<std::string, std::string>> files;
  const fs::path dir = repo / ".olvet";
  std::error_code ec;
  // With the error code, a missing .olvet gives the end iterator at once and so an empty list.
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), dir);
    const std::string first = rel.begin()->string();
    // These names are left out only directly under .olvet; a folder called cache further down is
    // still walked. Clearing the pending recursion keeps the iterator from going in.
    if (it.depth() == 0 && it->is_directory() && (first == "cache" || first == "target" || first == "worktrees")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::string name = it->path().filename().string();
    bool skipped = name.find(".tmp") != std::string::npos;
    for (const char* suffix : {".local.toml", ".local.jsonl", ".bak", ".lock"}) {
      skipped = skipped || name.ends_with(suffix);
    }
    // The ".olvet/" prefix gives the paths the form they have in the store's tree. Together with
    // the sorting, that lets tests compare this list with committed_store_files directly.
    if (!skipped) files.emplace_back(".olvet/" + rel.string(), read(it->path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::pair<std::string, std::string>> CliTest::committed_store_files(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  const RunResult listing = git_result(dir, {"ls-tree", "-r", "--name-only", "refs/olvet/store"});
  std::stringstream in(listing.out);
  std::string path;
  while (std::getline(in, path)) {
    // Takes the raw output and not the trimmed one from `git`, so a difference in a final line
    // feed shows up too.
    files.emplace_back(path, git_result(dir, {"cat-file", "blob", "refs/olvet/store:" + path}).out);
  }
  std::sort(files.begin(), files.end());
  return files;
}

void CliTest::expect_case(const Case& c) {
  SCOPED_TRACE(c.name);
  const auto before = store_log(repo);
  const RunResult r = olvet(c.args, c.input);
  EXPECT_EQ(r.status, c.status);
  expect_text(r.out, c.out);
  expect_text(r.err, c.err);
  // A failure is reported once: one "Error:" line, and no other line after it.
  if (c.err.starts_with("Error: ")) {
    // Searching from position 1 passes over the "Error: " at the start and finds only a second
    // one.
    EXPECT_EQ(r.err.find("Error: ", 1), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  const auto after = store_log(repo);
  if (c.commits) {
    // Asserted, because front() below needs a log that is not empty. It also proves that the ref
    // exists here; two missing refs would both give an empty tip and compare equal.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.front(), "chore(olvet): commit store mutation");
    EXPECT_EQ(store_tip(repo), store_tip(origin));
  } else {
    EXPECT_EQ(after, before);
  }
}

void CliTest::expect_text(const std::string& actual, const std::string& expected) {
  if (!expected.empty() && expected.back() == '*') {
    const std::string head = expected.substr(0, expected.size() - 1);
    EXPECT_EQ(actual.substr(0, head.size()), head) << actual;
    // The star stands for at least one character: "Error: *" does not match a bare "Error: ".
    EXPECT_GT(actual.size(), head.size()) << "nothing after the expected start";
  } else {
    EXPECT_EQ(actual, expected);
  }
}

std::string CliTest::read(const fs::path& path) {
  // A file that cannot be opened reads as empty text and is not reported here.
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void CliTest::write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // Replaces earlier content. The stream closes on return, so a command started next sees the
  // whole text.
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace cli_test
