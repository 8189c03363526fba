/*
 * Takes exclusive flocks on open descriptors and on paths. The path functions hand a fresh
 * descriptor to a Held before trying the lock, so every early return closes it. Waiting for a
 * directory is left to the kernel, while a lock file is polled until a deadline.
 */
#include "base/src/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

namespace base::file_lock {

namespace fs = std::filesystem;

namespace {

// A signal can end a waiting flock with EINTR before the lock is granted. Only that is retried;
// any other failure leaves errno for the caller to read.
bool flock_retrying(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool lock(int fd) { return flock_retrying(fd, LOCK_EX); }

bool try_lock(int fd) { return flock_retrying(fd, LOCK_EX | LOCK_NB); }

Result<Held> lock_directory(const fs::path& dir) {
  const fs::path opened = dir.empty() ? fs::path(".") : dir;
  Held held(::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held.held()) return error(fmt::format("failed to open directory {}: {}", opened.string(), std::strerror(errno)));
  if (!lock(held.fd())) return error(fmt::format("failed to lock directory {}: {}", opened.string(), std::strerror(errno)));
  return held;
}

Result<std::optional<Held>> try_lock_file(const fs::path& path, std::chrono::milliseconds wait, std::string_view what) {
  Held held(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (!held.held()) return error(fmt::format("failed to open {} {}: {}", what, path.string(), std::strerror(errno)));
  using clock = std::chrono::steady_clock;
  // The steady clock keeps the wait independent of changes to the wall clock. The lock is tried
  // before the deadline is looked at, so a wait of zero still makes one attempt.
  const auto deadline = clock::now() + wait;
  while (!try_lock(held.fd())) {
    if (errno != EWOULDBLOCK) return error(fmt::format("failed to lock {} {}: {}", what, path.string(), std::strerror(errno)));
    const auto now = clock::now();
    // An empty optional is a successful result, which lets callers tell a busy lock from an error.
    if (now >= deadline) return std::optional<Held>();
    // The holder gives it back at a moment we cannot wait on: look again shortly.
    std::this_thread::sleep_for(std::min<clock::duration>(deadline - now, std::chrono::milliseconds(2)));
  }
  return std::optional<Held>(std::move(held));
}

}  // namespace base::file_lock
