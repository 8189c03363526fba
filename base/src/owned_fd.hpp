#pragma once
// A file descriptor with one owner, closed when the owner lets go of it: the one type
// of ours that holds an open file, pipe, socket or directory.

#include <utility>

namespace base::owned_fd {

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) noexcept : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Hands the descriptor over; this owns none after.
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes the one held (if any) and holds `fd` instead.
  void reset(int fd = -1) noexcept;
  // Closes it now: 0, or the close's errno (where a write's failure may show only at the
  // close, as on a network file system). Holds none after, either way.
  int close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace base::owned_fd
