#include "morvex/src/index/file_stamp.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace morvex::index::file_stamp {

namespace {

std::int64_t nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// A file whose times lie this close to a read may have been written again within the
// clock's tick.
constexpr std::int64_t kRacyMarginNs = 2'000'000'000;

}  // namespace

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

std::int64_t now_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanoseconds(t);
}

bool stands_for_read(const FileStamp& before, const std::optional<FileStamp>& after, std::int64_t read_at_ns) {
  return after && *after == before && std::max(before.modified_ns, before.changed_ns) + kRacyMarginNs < read_at_ns;
}

}  // namespace morvex::index::file_stamp
