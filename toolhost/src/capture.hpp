#pragma once
// Runs one task with the process's standard output (descriptor 1) sent into memory and the
// working directory switched to a root, then puts both back and returns the printed text
// with the task's own result. Descriptor 1 and the working directory belong to the whole
// process, so one process-wide lock lets one capture run at a time; while it runs, every
// thread's writes to descriptor 1 land in it. Not re-entrant: a task must not capture.
//
// A child process started inside a capture must not be given descriptor 1: it would hold
// the capture open until it exits.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "base/src/result.hpp"

namespace toolhost::capture {

// What the task printed, decoded as UTF-8 with each invalid sequence as U+FFFD, and the
// task's result: its own, or "command panicked: {}" when it threw.
struct Captured {
  std::string text;
  base::Status outcome;

  friend bool operator==(const Captured&, const Captured&) = default;
};

using Task = std::function<base::Status()>;

// The error is the capture's own failure: "could not read current dir: {}", "could not
// enter root {}: {}", "pipe() failed", "dup(stdout) failed", "dup2(pipe -> stdout) failed",
// "failed to spawn thread" (in all these the task did not run) or "stdout capture reader
// thread panicked" (the task ran; its result is dropped). On every path the caller gets
// descriptor 1, the working directory and the lock back as they were.
base::Result<Captured> capture_stdout(const std::filesystem::path& root, const Task& task);

// The lock every capture holds: created on first use and never destroyed, so a task that
// ends the process in the middle of a capture leaves no destructor to a locked mutex.
std::mutex& capture_lock();

}  // namespace toolhost::capture
