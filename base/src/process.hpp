#pragma once
// Child processes: an argument vector run directly (no shell, the program looked up
// on PATH), standard input from the null device, both outputs captured, in a process
// group of its own so that a time limit can end it together with its children.
// Safe to call from several threads at once.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/src/result.hpp"

namespace base::process {

struct Options {
  // Zero: wait as long as it takes. Past the limit the group gets TERM, then KILL.
  std::chrono::milliseconds timeout{0};
  // Environment variables the child does not inherit.
  std::vector<std::string> unset_env;
  // Working directory of the child; empty: ours.
  std::filesystem::path cwd;
};

struct Output {
  std::string out;
  std::string err;
  int exit_code = -1;  // -1 when a signal ended it
  int signal = 0;      // the signal that ended it, or 0
  bool timed_out = false;

  bool success() const { return !timed_out && exit_code == 0; }
};

// Runs the program and waits for it. Fails only when it cannot be started; a program
// that fails, is killed or times out is an Output that says so.
Result<Output> run(const std::vector<std::string>& argv, const Options& options = {});

}  // namespace base::process
