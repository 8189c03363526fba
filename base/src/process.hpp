#pragma once
// Child processes started from an argument list, never through a shell: standard
// input from the null device or given bytes, each output captured whole, inherited,
// sent to the null device or to a file, and, with a time limit, a process group of
// their own that is sent SIGTERM and, 25 ms later, SIGKILL when the limit passes
// while the child still runs (so their own children go too). A long-lived child (a
// server the caller talks to) keeps its input and output open to the caller instead.

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/owned_fd.hpp"

namespace base::process {

// Where one output of the child goes.
struct Output {
  enum class Kind { Capture, Inherit, Null, File };
  Kind kind = Kind::Capture;
  std::string file = {};  // Kind::File: created or truncated (mode 0600 when created)

  static Output capture() { return {}; }
  // Our own descriptor: inside a stdout capture, the capture stays open until the child
  // and everything it started have closed it.
  static Output inherit() { return {Kind::Inherit}; }
  static Output null_device() { return {Kind::Null}; }
  static Output to_file(std::string path) { return {Kind::File, std::move(path)}; }
};

struct Command {
  std::string program;  // searched on PATH unless it holds a '/'
  std::vector<std::string> args;
  // Set on top of the inherited environment (a later entry wins over an earlier one).
  std::vector<std::pair<std::string, std::string>> env = {};
  // Inherited variables the child does not get (unless `env` sets them again).
  std::vector<std::string> unset = {};
  // Bytes for the child's standard input, written while its outputs are drained and
  // without SIGPIPE: a child that stops reading ends the writing, and its own outcome
  // tells what happened. None: the null device.
  std::optional<std::string> input = std::nullopt;
  Output out = {};
  Output err = {};
  // The child's working directory; empty: ours.
  std::string cwd = {};

  Command& arg(std::string a) {
    args.push_back(std::move(a));
    return *this;
  }
  Command& unset_env(std::string name) {
    unset.push_back(std::move(name));
    return *this;
  }
  Command& set_env(std::string name, std::string value) {
    env.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  Command& with_input(std::string bytes) {
    input = std::move(bytes);
    return *this;
  }
  Command& stdout_to(Output o) {
    out = std::move(o);
    return *this;
  }
  Command& stderr_to(Output o) {
    err = std::move(o);
    return *this;
  }
};

// The SSH command a `git` child gets unless our own environment names one: no
// password or host-key prompt, and a connection that stalls ends within seconds.
inline constexpr std::string_view default_git_ssh_command =
    "ssh -o BatchMode=yes -o ConnectTimeout=5 -o ServerAliveInterval=1 -o ServerAliveCountMax=1";

// Gives a `git` child the environment every git child of ours runs with: LANG and
// LC_ALL "C" (messages we parse), GIT_TERMINAL_PROMPT "0", GIT_OPTIONAL_LOCKS "0" (a read
// takes no lock a write beside it would meet), the SSH command above unless
// our environment has GIT_SSH_COMMAND (even empty), and no GIT_DIR, GIT_WORK_TREE,
// GIT_COMMON_DIR or GIT_INDEX_FILE: a git hook that runs us sets them for its own
// repository, and they would win over "-C". What the caller sets, before or after (a
// temporary index), wins over all of this; a second call adds nothing.
void use_git_environment(Command& command);

// Where `find_on_path` looks, and what it gives back.
struct PathSearch {
  std::optional<std::string_view> entries = std::nullopt;  // a list of that form; none: our `PATH`
  std::filesystem::path skip = {};  // a directory passed over (a shim's own, which would find itself)
  bool canonical = false;           // the file found with its links resolved (where that works)
};

// The first absolute `PATH` directory, in order, that holds one of `names` (tried in order
// within each directory) as a regular file with an execute bit, joined with that name;
// none when `PATH` is unset or nothing fits. Relative and empty entries (the current
// directory, a repository under the tool server) are skipped: what is found runs the
// same from any directory, as a hook or a service unit runs it.
std::optional<std::filesystem::path> find_on_path(std::initializer_list<std::string_view> names,
                                                  const PathSearch& search = {});

// `program` with `args` and the environment above. By default the `git` that
// `find_on_path` finds, so that a relative or empty PATH entry cannot run a `git`
// planted in a repository; plain "git", searched on all of PATH, when no absolute entry
// has one.
Command git_command(std::vector<std::string> args, std::string program = {});

struct Finished {
  int wait_status = 0;  // as waitpid reports it
  std::string out;      // standard output, as bytes (empty unless captured)
  std::string err;      // standard error, as bytes (empty unless captured)

  bool success() const;
  // The exit code, or nothing when a signal ended the child.
  std::optional<int> exit_code() const;
};

struct TimedOut {};

// Starting or waiting for the child failed.
struct Failed {
  int error_number = 0;
  std::string message;  // the system's text for error_number
};

using Outcome = std::variant<Finished, TimedOut, Failed>;

// Where the time limit of `run_with_timeout` counts from.
enum class LimitFrom {
  start,        // the child's start: the limit bounds the whole run
  last_output,  // the child's last output on either stream: a child that keeps reporting runs on
};

// Runs the command in a process group of its own and waits at most `limit`, counted
// from its start (or from its last output, see `LimitFrom`). A detached thread drains the pipes and reaps the child, so a child
// that is killed or leaves output behind never blocks the caller beyond the limit plus
// the 25 ms between the two signals. Once the child itself has exited the group is
// never signalled: what it started in the background (a clipboard owner) lives on, and
// the outcome is TimedOut only when that keeps a captured output open past the limit.
Outcome run_with_timeout(const Command& command, std::chrono::milliseconds limit, LimitFrom from = LimitFrom::start);

// Runs the command in the caller's process group and waits for it without limit.
Outcome run(const Command& command);

// Runs the command on the caller's own standard input, output and error (for a
// program that talks to the user, such as a login) and waits for it without limit;
// the command's input and outputs are not used and the outcome's outputs are empty.
Outcome run_attached(const Command& command);

// Starts the command in a session of its own, so that it outlives us and our terminal
// (a resident server), in `cwd`, with its standard input and outputs the null device
// (its `input`, `out` and `err` are not used), and reaps it from a thread of its own
// when it ends. Its process id, or Failed when it cannot be started.
std::variant<int, Failed> start_detached(Command command);

// A child the caller talks to while it runs: its standard input and output are the
// caller's ends below, its standard error the null device, it runs in a process group
// of its own, and it gets SIGKILL when the thread that started it ends (so a caller
// that dies leaves no server behind). Ending it, or destroying it, kills its group and
// reaps it; it is never left running or unreaped.
struct LiveChild {
  int pid = -1;
  owned_fd::OwnedFd input;   // our end of its standard input: a socket, whose writes never raise SIGPIPE
  owned_fd::OwnedFd output;  // our end of its standard output, a pipe; none once taken

  LiveChild() = default;
  LiveChild(LiveChild&& other) noexcept;
  LiveChild& operator=(LiveChild&& other) noexcept;
  LiveChild(const LiveChild&) = delete;
  LiveChild& operator=(const LiveChild&) = delete;
  ~LiveChild();

  // Hands the output over (to a reader thread); none when already taken.
  owned_fd::OwnedFd take_output();
};

// Starts the command's program (searched on PATH unless it holds a '/') in `cwd`; its
// `input`, `out` and `err` are not used. Failed when it cannot be started, with the
// error of the exec or of the change of directory.
std::variant<LiveChild, Failed> start_live(const Command& command);

// Writes all of `bytes` to the child's standard input; false when that fails (the
// child stopped reading or is gone).
bool write_input(const LiveChild& child, std::string_view bytes);

// Kills the child's group, reaps the child and closes our ends; nothing once ended.
void end(LiveChild& child);

// Whether the process runs: it exists and has not ended as a zombie (an orphan's zombie
// waits for init, which on some machines reaps only every few seconds, and answers
// kill(pid, 0) until then). Another user's process runs too; no pid of 0 or less does.
bool is_running(int pid);

}  // namespace base::process
