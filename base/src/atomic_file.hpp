#pragma once
// Whole-file reads and atomic writes: a temporary file beside the target, flushed
// to disk, then renamed over it, so a reader never sees a half-written file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/src/owned_fd.hpp"
#include "base/src/result.hpp"

namespace base::atomic_file {

// Writes `bytes` to `path` atomically. Creates no directories. On failure the
// target is untouched and the temporary file is removed.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

struct AtomicWriteOptions {
  // Permission bits of a new file, before the umask.
  unsigned new_file_mode = 0644;
  // Group and other lose every permission bit, also on a file that had them.
  bool owner_only = false;
  // False: neither the file nor the rename is flushed to disk, for files made again at
  // will, such as generated pages.
  bool flush = true;
};

// As above; an existing target keeps its permission bits (tightened with
// `owner_only`) and, where the process may set them, its owner and group.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteOptions& options);
// As above, with the error the system's text alone, for the caller to name the file.
Status replace_file_atomic(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteOptions& options);

// A file written in pieces (a download too large to hold) and put in place whole, as
// write_file_atomic puts one: a fresh temporary file beside the target, renamed over it
// by `commit`. A writer that ends without a commit removes its temporary file.
class AtomicWriter {
 public:
  // Creates the temporary file; the error names it.
  static Result<AtomicWriter> start(const std::filesystem::path& path, const AtomicWriteOptions& options = {});
  AtomicWriter(AtomicWriter&& other) noexcept;
  AtomicWriter& operator=(AtomicWriter&&) = delete;
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;
  ~AtomicWriter();

  // The error is the system's text alone.
  Status write(std::string_view bytes);
  // Flushed (unless the options say not), with an existing target's mode and owner,
  // then renamed over the target, or over `to` in the same folder: a name known only
  // once the bytes are in. The error is the system's text alone.
  Status commit();
  Status commit(const std::filesystem::path& to);
  const std::filesystem::path& temporary() const { return tmp_; }

 private:
  AtomicWriter() = default;
  std::filesystem::path target_;
  std::filesystem::path tmp_;
  owned_fd::OwnedFd fd_;
  AtomicWriteOptions options_;
};

// Replaces `link` by a symbolic link to `target` in one step: the link is made under a
// temporary name beside it and renamed over it. The error names the link.
Status replace_with_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

// The name of a new temporary file for a file named `file_name`, in the same folder:
// ".<file_name>.tmp.<pid>.<number>", different at each call.
std::string temporary_name(std::string_view file_name);

// Whether `name` (a file name, no folder) is the temporary file of an atomic write, and
// if so the process that made it (a file that process left, when it is gone). Knows
// the name above and the record temporary "<name>.rec.tmp.<pid>" of earlier versions.
std::optional<pid_t> temporary_file_writer(std::string_view name);

// Appends `bytes` to `path` in place, creating it (mode 0644) when missing: the
// file keeps its inode, mode and links. Not atomic; meant for adding lines to a
// file the user owns, where a failed write must not take away what was there.
Status append_to_file(const std::filesystem::path& path, std::string_view bytes);

// Truncates and rewrites `path` in place (created with `mode` before the umask when
// missing): the file keeps its inode and links; a failed write can leave it partly
// written. The error is the system's text alone, for the caller to name the file.
Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

// As write_file_in_place, for a file only its owner may read (one holding a token):
// created with mode 0600, and an existing file is narrowed to 0600 before the bytes
// go in, since opening it keeps whatever mode it had.
Status write_owner_only_file_in_place(const std::filesystem::path& path, std::string_view bytes);

// Writes every byte to an open descriptor, retrying short writes and EINTR; the
// error is the system's text alone.
Status write_all(int fd, std::string_view bytes);

// Flushes a directory's entries (a rename into it) to disk; failures are ignored.
void sync_directory(const std::filesystem::path& dir);

// Reads a whole file. The error names the path and the cause.
Result<std::string> read_file(const std::filesystem::path& path);

// Reads a whole regular file (a symbolic link to one is followed) without blocking:
// a FIFO or a device, such as a link to /dev/zero in a checkout, is refused with "not
// a regular file" instead of blocking or never ending. With `max_bytes`, a larger
// file (by its size, or by what a growing file yields) is refused as well, with a
// message naming the file and the cap.
Result<std::string> read_regular_file(const std::filesystem::path& path,
                                      std::optional<std::uint64_t> max_bytes = std::nullopt);
// The same into `out`, whose storage is reused: many files read through one buffer
// cost no fresh allocation (and, for large files, no fresh zeroed pages) each.
Status read_regular_file_into(const std::filesystem::path& path, std::string& out,
                              std::optional<std::uint64_t> max_bytes = std::nullopt);

// A regular file's bytes mapped read-only (refused as `read_regular_file` refuses),
// for a large file read in place without copying it; the mapping lasts as long as the
// value. Files here are replaced by a rename, never rewritten in place, so the bytes
// stay as they were read.
struct MappedFile {
  const char* data = nullptr;
  std::size_t size = 0;
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();
  std::string_view bytes() const { return {data == nullptr ? "" : data, size}; }
};
Result<std::shared_ptr<const MappedFile>> map_regular_file(const std::filesystem::path& path,
                                                           std::optional<std::uint64_t> max_bytes = std::nullopt);

}  // namespace base::atomic_file
