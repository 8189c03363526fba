#include "base/src/owned_fd.hpp"

#include <unistd.h>

#include <cerrno>

namespace base::owned_fd {

void OwnedFd::reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) (void)::close(fd_);
  fd_ = fd;
}

int OwnedFd::close() noexcept {
  if (fd_ < 0) return 0;
  // Linux frees the descriptor even when close fails: it is never closed twice.
  return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

}  // namespace base::owned_fd
