/*
 * Builds comparable stamps from stat results and decides from their times whether bytes read
 * earlier still stand for the file. All times are nanoseconds since 1970 in signed 64 bits, so
 * stamps and the wall clock can be compared directly.
 */
#include "base/src/file_stamp.hpp"

#include <algorithm>

namespace base::file_stamp {

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
                   static_cast<std::uint32_t>(st.st_mode)};
}

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return stamp_of(st);
}

std::optional<FileStamp> folder_stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return stamp_of(st);
}

std::int64_t now_ns() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanoseconds(t);
}

bool settled_before(const FileStamp& stamp, std::int64_t at_ns, std::int64_t window_ns) {
  // The later of the two times counts, so setting the modification time back does not make a file
  // look settled. The comparison is strict: with a read at 10 s and a window of 2 s, a write at 7
  // s is settled and one at exactly 8 s is not.
  return std::max(stamp.modified_ns, stamp.changed_ns) < at_ns - window_ns;
}

bool stands_for_read(const FileStamp& before, const std::optional<FileStamp>& after, std::int64_t read_at_ns,
                     std::int64_t window_ns) {
  // An empty `after`, as when the file vanished during the read, gives false.
  return after && *after == before && settled_before(before, read_at_ns, window_ns);
}

}  // namespace base::file_stamp
