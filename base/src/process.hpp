#pragma once
// Child processes started from an argument list, never through a shell: standard
// input from the null device, standard output and error captured whole, and, with
// a time limit, a process group of their own that is sent SIGTERM and, 25 ms later,
// SIGKILL when the limit passes (so their own children go too).

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace base::process {

struct Command {
  std::string program;  // searched on PATH unless it holds a '/'
  std::vector<std::string> args;
  // Set on top of the inherited environment (a later entry wins over an earlier one).
  std::vector<std::pair<std::string, std::string>> env = {};
  // Inherited variables the child does not get (unless `env` sets them again).
  std::vector<std::string> unset = {};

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
};

struct Finished {
  int wait_status = 0;  // as waitpid reports it
  std::string out;      // standard output, as bytes
  std::string err;      // standard error, as bytes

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

// Runs the command in a process group of its own and waits at most `limit`, counted
// from its start. A detached thread drains both pipes and reaps the child, so a
// child that is killed or leaves output behind never blocks the caller beyond the
// limit plus the 25 ms between the two signals.
Outcome run_with_timeout(const Command& command, std::chrono::milliseconds limit);

// Runs the command in the caller's process group and waits for it without limit.
Outcome run(const Command& command);

// Runs the command on the caller's own standard input, output and error (for a
// program that talks to the user, such as a login) and waits for it without limit;
// the outcome's captured outputs are empty.
Outcome run_attached(const Command& command);

}  // namespace base::process
