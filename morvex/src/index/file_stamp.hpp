#pragma once
// What identifies a file's bytes without reading them, and when a stamp taken around a
// read may stand for those bytes later.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace morvex::index::file_stamp {

// A write changes the size, the modification or the change time (the last cannot be
// set back), a replacement the inode.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of a regular file (a link followed); none for anything else.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

// The wall clock in nanoseconds since 1970.
std::int64_t now_ns();

// Whether bytes read between the stamps `before` and `after`, starting at `read_at_ns`,
// are the file's while its stamp stays `before`: it stood still during the read and was
// last written well before it, so that a later write within the clock's tick shows.
bool stands_for_read(const FileStamp& before, const std::optional<FileStamp>& after, std::int64_t read_at_ns);

}  // namespace morvex::index::file_stamp
