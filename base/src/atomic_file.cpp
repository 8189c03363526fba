#include "base/src/atomic_file.hpp"
#include "base/src/nul_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace base::atomic_file {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// open(2) of a path that names a file (one holding a NUL names none: ENOENT).
int open_named(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  if (nul_path::names_no_file(path)) {
    errno = ENOENT;
    return -1;
  }
  return ::open(path.c_str(), flags, mode);
}

}  // namespace

Status write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error(errno_text(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return ok();
}

void sync_directory(const std::filesystem::path& dir) {
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

namespace {

// The temporary file beside the target, flushed unless asked not to, then renamed over
// it. The error is the system's text alone; `temporary` tells whether the temporary
// file could not be made.
Status replace_atomically(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteOptions& options,
                          bool& temporary, std::filesystem::path& tmp) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  tmp = dir / fmt::format(".{}.tmp.{}.{}", path.filename().string(), ::getpid(), counter++);
  temporary = false;
  const mode_t new_mode = static_cast<mode_t>(options.owner_only ? options.new_file_mode & 0700 : options.new_file_mode);
  const int fd = open_named(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_mode);
  if (fd < 0) {
    temporary = true;
    return error(errno_text(errno));
  }
  auto fail = [&](const std::string& what) -> Status {
    ::close(fd);
    ::unlink(tmp.c_str());
    return error(what);
  };
  if (Status s = write_all(fd, bytes); !s) return fail(s.message());
  if (options.flush && ::fsync(fd) != 0) return fail(errno_text(errno));
  // Keep the target's permission bits (and its owner, where allowed) when it already exists.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    (void)::fchown(fd, st.st_uid, st.st_gid);
    (void)::fchmod(fd, st.st_mode & (options.owner_only ? 07700 : 07777));
  }
  if (::close(fd) != 0) {
    const int err = errno;  // unlink() may overwrite it
    ::unlink(tmp.c_str());
    return error(errno_text(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return error(errno_text(err));
  }
  // Make the rename itself durable.
  if (options.flush) sync_directory(dir);
  return ok();
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_atomic(path, bytes, AtomicWriteOptions{});
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteOptions& options) {
  bool temporary = false;
  std::filesystem::path tmp;
  Status s = replace_atomically(path, bytes, options, temporary, tmp);
  if (s.ok()) return s;
  if (temporary) {
    return error(fmt::format("Failed to write {}: cannot create temporary file {}: {}", path.string(), tmp.string(),
                             s.message()));
  }
  return error(fmt::format("Failed to write {}: {}", path.string(), s.message()));
}

Status replace_file_atomic(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteOptions& options) {
  bool temporary = false;
  std::filesystem::path tmp;
  return replace_atomically(path, bytes, options, temporary, tmp);
}

Status append_to_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = open_named(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return error(fmt::format("Failed to write {}: {}", path.string(), errno_text(errno)));
  if (Status s = write_all(fd, bytes); !s) {
    ::close(fd);
    return error(fmt::format("Failed to write {}: {}", path.string(), s.message()));
  }
  if (::close(fd) != 0) return error(fmt::format("Failed to write {}: {}", path.string(), errno_text(errno)));
  return ok();
}

Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  const int fd = open_named(path, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return error(errno_text(errno));
  if (Status s = write_all(fd, bytes); !s) {
    ::close(fd);
    return s;
  }
  if (::close(fd) != 0) return error(errno_text(errno));
  return ok();
}

Status write_owner_only_file_in_place(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = open_named(path, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return error(errno_text(errno));
  if (::fchmod(fd, 0600) != 0) {
    const int err = errno;
    ::close(fd);
    return error(errno_text(err));
  }
  if (Status s = write_all(fd, bytes); !s) {
    ::close(fd);
    return s;
  }
  if (::close(fd) != 0) return error(errno_text(errno));
  return ok();
}

namespace {

// Reads what is left of `fd`, then closes it.
std::string too_large(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return fmt::format("Failed to read {}: larger than the limit of {} bytes", path.string(), max_bytes);
}

Result<std::string> read_to_end(int fd, const std::filesystem::path& path,
                                std::optional<std::uint64_t> max_bytes = std::nullopt) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return error(fmt::format("Failed to read {}: {}", path.string(), errno_text(err)));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (max_bytes && out.size() > *max_bytes) {
      ::close(fd);
      return error(too_large(path, *max_bytes));
    }
  }
  ::close(fd);
  return out;
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
  const int fd = open_named(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return error(fmt::format("Failed to read {}: {}", path.string(), errno_text(errno)));
  return read_to_end(fd, path);
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::optional<std::uint64_t> max_bytes) {
  const int fd = open_named(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return error(fmt::format("Failed to read {}: {}", path.string(), errno_text(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return error(fmt::format("Failed to read {}: {}", path.string(), errno_text(err)));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return error(fmt::format("Failed to read {}: {}", path.string(),
                             S_ISDIR(st.st_mode) ? errno_text(EISDIR) : std::string("not a regular file")));
  }
  if (max_bytes && static_cast<std::uint64_t>(st.st_size) > *max_bytes) {
    ::close(fd);
    return error(too_large(path, *max_bytes));
  }
  return read_to_end(fd, path, max_bytes);
}

}  // namespace base::atomic_file
