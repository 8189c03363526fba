#pragma once
// One exclusive flock(2) guard for every lock that processes share: on a directory (a
// turn that processes take one after another) or on a lock file that is created when
// missing and never deleted. Closing the descriptor releases the flock, so a process
// that dies gives its locks up. Descriptors are close-on-exec: a child we start must
// not keep a lock after we end.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "base/src/owned_fd.hpp"
#include "base/src/result.hpp"

namespace base::file_lock {

// A held flock, released when the value is destroyed; an empty value holds nothing.
class Held {
 public:
  Held() = default;
  explicit Held(int fd) : fd_(fd) {}

  bool held() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }

 private:
  owned_fd::OwnedFd fd_;
};

// Takes the exclusive flock of an open descriptor, retrying when a signal interrupts:
// `lock` waits for it, `try_lock` does not (false with errno EWOULDBLOCK while another
// holds it). False with errno set when it fails.
bool lock(int fd);
bool try_lock(int fd);

// Waits for the exclusive flock of the existing directory `dir` (empty: the current
// one). A message naming the directory when it cannot be opened or locked.
Result<Held> lock_directory(const std::filesystem::path& dir);

// The exclusive flock of the lock file `path` (opened for reading and writing, created
// with mode 0666 less the umask when missing, never truncated), tried again until `wait`
// has passed while another process holds it: nothing when it still does then.
// A message "failed to open {what} {path}: ..." or "failed to lock {what} {path}: ..."
// when the file cannot be opened or locked.
Result<std::optional<Held>> try_lock_file(const std::filesystem::path& path,
                                          std::chrono::milliseconds wait = std::chrono::milliseconds(0),
                                          std::string_view what = "lock file");

}  // namespace base::file_lock
