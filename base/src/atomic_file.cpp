#include "base/src/atomic_file.hpp"
#include "base/src/nul_path.hpp"
#include "base/src/owned_fd.hpp"
#include "base/src/random.hpp"

#include <algorithm>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace base::atomic_file {

using owned_fd::OwnedFd;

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
  const OwnedFd dfd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd) (void)::fsync(dfd.get());
}

std::string temporary_name(std::string_view file_name) {
  // Starts at a random number, so that the names of one process are not known before.
  static std::atomic<std::uint32_t> counter{[] {
    std::uint32_t start = 0;
    (void)random::fill(std::span(reinterpret_cast<std::uint8_t*>(&start), sizeof start));
    return start;
  }()};
  return fmt::format(".{}.tmp.{}.{}", file_name, ::getpid(), counter++);
}

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<pid_t> pid_of(std::string_view digits) {
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc() || end != digits.data() + digits.size() || pid < 0) return std::nullopt;
  return pid;
}

}  // namespace

std::optional<pid_t> temporary_file_writer(std::string_view name) {
  // ".store.meta.tmp.4711.3": a hidden name, the target's name, ".tmp", the pid, a number.
  if (name.size() >= 2 && name.front() == '.') {
    const std::size_t last_dot = name.rfind('.');
    if (last_dot != 0 && all_digits(name.substr(last_dot + 1))) {
      const std::string_view before = name.substr(0, last_dot);
      const std::size_t pid_dot = before.rfind('.');
      if (pid_dot != 0 && all_digits(before.substr(pid_dot + 1)) && before.substr(0, pid_dot).ends_with(".tmp") &&
          pid_dot > std::string_view(".tmp").size()) {
        return pid_of(before.substr(pid_dot + 1));
      }
    }
  }
  // "ISS-12.rec.tmp.4711", "store.rec.tmp.4711": the name earlier versions gave a record's
  // temporary file; such a file can still be left from one.
  constexpr std::string_view marker = "rec.tmp.";
  const std::size_t at = name.rfind(marker);
  if (at == std::string_view::npos || (at > 0 && name[at - 1] != '.')) return std::nullopt;
  if (!all_digits(name.substr(at + marker.size()))) return std::nullopt;
  return pid_of(name.substr(at + marker.size()));
}

namespace {

// A fresh temporary file beside `path`, never an entry that is already there (nor one
// through a link planted under it): another name is tried when one is taken. The errno,
// or 0; `tmp` is the name last tried.
int open_temporary(const std::filesystem::path& path, const AtomicWriteOptions& options, OwnedFd& fd,
                   std::filesystem::path& tmp) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const mode_t new_mode = static_cast<mode_t>(options.owner_only ? options.new_file_mode & 0700 : options.new_file_mode);
  for (int attempt = 0; attempt < 16; ++attempt) {
    tmp = dir / temporary_name(path.filename().string());
    fd.reset(open_named(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, new_mode));
    if (fd || errno != EEXIST) break;
  }
  return fd ? 0 : errno;
}

// The temporary file flushed unless asked not to, with the target's mode and owner when
// it exists, closed and renamed over `path` (the rename made durable too); removed when
// any of it fails. The error is the system's text alone.
Status put_in_place(OwnedFd& fd, const std::filesystem::path& tmp, const std::filesystem::path& path,
                    const AtomicWriteOptions& options) {
  auto fail = [&](int err) -> Status {
    fd.reset();
    ::unlink(tmp.c_str());
    return error(errno_text(err));
  };
  if (options.flush && ::fsync(fd.get()) != 0) return fail(errno);
  // Keep the target's permission bits (and its owner, where allowed) when it already exists.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    (void)::fchown(fd.get(), st.st_uid, st.st_gid);
    (void)::fchmod(fd.get(), st.st_mode & (options.owner_only ? 07700 : 07777));
  }
  if (const int err = fd.close(); err != 0) return fail(err);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno);
  // Make the rename itself durable.
  if (options.flush) sync_directory(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
  return ok();
}

// The temporary file beside the target, written, then put in place. The error is the
// system's text alone; `temporary` tells whether the temporary file could not be made.
Status replace_atomically(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteOptions& options,
                          bool& temporary, std::filesystem::path& tmp) {
  OwnedFd fd;
  temporary = false;
  if (const int err = open_temporary(path, options, fd, tmp); err != 0) {
    temporary = true;
    return error(errno_text(err));
  }
  if (Status s = write_all(fd.get(), bytes); !s) {
    fd.reset();
    ::unlink(tmp.c_str());
    return s;
  }
  return put_in_place(fd, tmp, path, options);
}

}  // namespace

Result<AtomicWriter> AtomicWriter::start(const std::filesystem::path& path, const AtomicWriteOptions& options) {
  AtomicWriter writer;
  writer.target_ = path;
  writer.options_ = options;
  if (const int err = open_temporary(path, options, writer.fd_, writer.tmp_); err != 0) {
    return error(fmt::format("cannot create temporary file {}: {}", writer.tmp_.string(), errno_text(err)));
  }
  return writer;
}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : target_(std::move(other.target_)),
      tmp_(std::move(other.tmp_)),
      fd_(std::move(other.fd_)),
      options_(other.options_) {}

AtomicWriter::~AtomicWriter() {
  if (!fd_) return;
  fd_.reset();
  ::unlink(tmp_.c_str());
}

Status AtomicWriter::write(std::string_view bytes) {
  if (!fd_) return error(errno_text(EBADF));
  return write_all(fd_.get(), bytes);
}

Status AtomicWriter::commit() { return commit(target_); }

Status AtomicWriter::commit(const std::filesystem::path& to) {
  if (!fd_) return error(errno_text(EBADF));
  return put_in_place(fd_, tmp_, to, options_);
}

Status replace_with_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  const std::filesystem::path tmp = link.parent_path() / temporary_name(link.filename().native());
  std::error_code ec;
  std::filesystem::create_symlink(target, tmp, ec);
  if (ec) return error(fmt::format("cannot create link {}: {}", tmp.string(), ec.message()));
  std::filesystem::rename(tmp, link, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return error(fmt::format("cannot place link {}: {}", link.string(), ec.message()));
  }
  return ok();
}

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
  OwnedFd fd(open_named(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd) return error(fmt::format("Failed to write {}: {}", path.string(), errno_text(errno)));
  if (Status s = write_all(fd.get(), bytes); !s) {
    return error(fmt::format("Failed to write {}: {}", path.string(), s.message()));
  }
  if (const int err = fd.close(); err != 0) return error(fmt::format("Failed to write {}: {}", path.string(), errno_text(err)));
  return ok();
}

Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  OwnedFd fd(open_named(path, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (!fd) return error(errno_text(errno));
  if (Status s = write_all(fd.get(), bytes); !s) return s;
  if (const int err = fd.close(); err != 0) return error(errno_text(err));
  return ok();
}

Status write_owner_only_file_in_place(const std::filesystem::path& path, std::string_view bytes) {
  OwnedFd fd(open_named(path, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return error(errno_text(errno));
  if (::fchmod(fd.get(), 0600) != 0) return error(errno_text(errno));
  if (Status s = write_all(fd.get(), bytes); !s) return s;
  if (const int err = fd.close(); err != 0) return error(errno_text(err));
  return ok();
}

namespace {

std::string too_large(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return fmt::format("Failed to read {}: larger than the limit of {} bytes", path.string(), max_bytes);
}

// Reads what is left of `fd`, which closes with it.
Result<std::string> read_to_end(const OwnedFd fd, const std::filesystem::path& path,
                                std::optional<std::uint64_t> max_bytes = std::nullopt) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error(fmt::format("Failed to read {}: {}", path.string(), errno_text(errno)));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (max_bytes && out.size() > *max_bytes) return error(too_large(path, *max_bytes));
  }
  return out;
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
  OwnedFd fd(open_named(path, O_RDONLY | O_CLOEXEC));
  if (!fd) return error(fmt::format("Failed to read {}: {}", path.string(), errno_text(errno)));
  return read_to_end(std::move(fd), path);
}

namespace {

// A regular file opened for reading without blocking, its status in `st`; refused as
// `read_regular_file` refuses.
Result<OwnedFd> open_regular(const std::filesystem::path& path, std::optional<std::uint64_t> max_bytes,
                             struct stat& st) {
  OwnedFd fd(open_named(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return error(fmt::format("Failed to read {}: {}", path.string(), errno_text(errno)));
  if (::fstat(fd.get(), &st) != 0) return error(fmt::format("Failed to read {}: {}", path.string(), errno_text(errno)));
  if (!S_ISREG(st.st_mode)) {
    return error(fmt::format("Failed to read {}: {}", path.string(),
                             S_ISDIR(st.st_mode) ? errno_text(EISDIR) : std::string("not a regular file")));
  }
  if (max_bytes && static_cast<std::uint64_t>(st.st_size) > *max_bytes) return error(too_large(path, *max_bytes));
  return fd;
}

}  // namespace

Status read_regular_file_into(const std::filesystem::path& path, std::string& out,
                              std::optional<std::uint64_t> max_bytes) {
  out.clear();
  struct stat st {};
  auto opened = open_regular(path, max_bytes, st);
  if (!opened.ok()) return opened.error();
  const OwnedFd fd = std::move(opened).value();
  // Straight into the buffer, sized from the file with one byte to spare so that the
  // end shows in the same read; a file that grows meanwhile doubles it.
  std::size_t used = 0;
  out.resize(std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096));
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      out.clear();
      return error(fmt::format("Failed to read {}: {}", path.string(), errno_text(err)));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (max_bytes && used > *max_bytes) {
      out.clear();
      return error(too_large(path, *max_bytes));
    }
  }
  out.resize(used);
  return ok();
}

MappedFile::~MappedFile() {
  if (data != nullptr) ::munmap(const_cast<char*>(data), size);
}

Result<std::shared_ptr<const MappedFile>> map_regular_file(const std::filesystem::path& path,
                                                           std::optional<std::uint64_t> max_bytes) {
  struct stat st {};
  auto opened = open_regular(path, max_bytes, st);
  if (!opened.ok()) return opened.error();
  const OwnedFd fd = std::move(opened).value();
  auto mapped = std::make_shared<MappedFile>();
  if (st.st_size == 0) return std::shared_ptr<const MappedFile>(std::move(mapped));
  // Every page mapped at once: far fewer faults than touching them one by one.
  void* at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
  if (at == MAP_FAILED) return error(fmt::format("Failed to read {}: {}", path.string(), errno_text(errno)));
  mapped->data = static_cast<const char*>(at);
  mapped->size = static_cast<std::size_t>(st.st_size);
  return std::shared_ptr<const MappedFile>(std::move(mapped));
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::optional<std::uint64_t> max_bytes) {
  std::string out;
  if (Status read = read_regular_file_into(path, out, max_bytes); !read.ok()) return read.error();
  return out;
}

}  // namespace base::atomic_file
