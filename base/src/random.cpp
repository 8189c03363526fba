/*
 * Fills buffers with system randomness, looping until every byte is written, and hands back the
 * system's error text on failure; `hex` builds on `fill`.
 */
#include "base/src/random.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/src/owned_fd.hpp"
#include "base/src/sha256.hpp"

namespace base::random {

namespace {

Status fill_from_urandom(std::span<std::uint8_t> out) {
  const owned_fd::OwnedFd fd(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  if (!fd) return error(std::strerror(errno));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd.get(), out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 sets no errno, so EIO stands in for it.
    if (n <= 0) return error(std::strerror(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  return ok();
}

}  // namespace

Status fill(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // The call may return fewer bytes than asked, so `done` marks where to go on.
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The fallback fills the whole span again from its start.
      if (errno == ENOSYS) return fill_from_urandom(out);
      return error(std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return ok();
}

Result<std::string> hex(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (Status s = fill(bytes); !s) return s.error();
  // Only encodes the bytes: 16 bytes give 32 digits.
  return sha256::hex(bytes);
}

}  // namespace base::random
