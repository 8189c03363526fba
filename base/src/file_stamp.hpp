#pragma once
// What identifies a file's bytes without reading them, and when a stamp taken around a
// read may stand for those bytes later (a write within the clock's tick of the read
// leaves the times alike, so only a file last written well before the read is trusted).

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <tuple>

namespace base::file_stamp {

// A write changes the size, the modification or the change time (the last cannot be
// set back), a replacement the inode.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  std::uint32_t mode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// Its members in the binary form a program keeps between runs (base/src/binary_form.hpp).
constexpr auto binary_fields(const FileStamp*) {
  return std::tuple{&FileStamp::device,      &FileStamp::inode,      &FileStamp::size,
                    &FileStamp::modified_ns, &FileStamp::changed_ns, &FileStamp::mode};
}

// The window of a file system whose times may be as coarse as two seconds (FAT), as
// git's index takes it.
inline constexpr std::int64_t racy_window_ns = 2'000'000'000;

std::int64_t nanoseconds(const struct timespec& t);

FileStamp stamp_of(const struct stat& st);

// The stamp of a regular file (a link followed); none for anything else.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

// The stamp of a folder itself (never through a link); none for anything else.
std::optional<FileStamp> folder_stamp_of(const std::filesystem::path& path);

// The wall clock in nanoseconds since 1970, as file times are kept.
std::int64_t now_ns();

// Whether the stamp's last write lies more than `window_ns` before `at_ns`.
bool settled_before(const FileStamp& stamp, std::int64_t at_ns, std::int64_t window_ns);

// Whether bytes read between the stamps `before` and `after`, starting at `read_at_ns`,
// are the file's while its stamp stays `before`: it stood still during the read and was
// last written more than `window_ns` before it.
bool stands_for_read(const FileStamp& before, const std::optional<FileStamp>& after, std::int64_t read_at_ns,
                     std::int64_t window_ns);

}  // namespace base::file_stamp
