#pragma once
// The files read below a folder, as inotify reports them: each regular file opened and
// closed without a write, by its path below the folder. The kernel queues an event before
// the close returns, so `take` after the reads sees them all (reads of one file in a row
// may show as one). Folders made after the watch began are not watched.

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base_test {

// Every event queued on the inotify descriptor (non-blocking) until none is left.
inline void each_event(int fd, const std::function<void(const struct inotify_event&)>& visit) {
  alignas(struct inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      EXPECT_EQ(event->mask & IN_Q_OVERFLOW, 0u) << "events were lost";
      visit(*event);
    }
  }
}

class FilesRead {
 public:
  // `skip`: folders below `dir` (by their path below it) whose files do not count.
  explicit FilesRead(const std::filesystem::path& dir, std::function<bool(const std::string&)> skip = {})
      : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    add(dir, "");
    for (auto it = std::filesystem::recursive_directory_iterator(dir); it != std::filesystem::recursive_directory_iterator();
         ++it) {
      if (!it->is_directory() || it->is_symlink()) continue;
      const std::string below = std::filesystem::relative(it->path(), dir).generic_string();
      if (skip && skip(below)) {
        it.disable_recursion_pending();
        continue;
      }
      add(it->path(), below + "/");
    }
  }
  FilesRead(const FilesRead&) = delete;
  FilesRead& operator=(const FilesRead&) = delete;
  ~FilesRead() { ::close(fd_); }

  // The files read since the last call, sorted, each once.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    each_event(fd_, [&](const struct inotify_event& event) {
      if ((event.mask & IN_ISDIR) != 0 || event.len == 0) return;
      const auto dir = dirs_.find(event.wd);
      if (dir != dirs_.end()) out.push_back(dir->second + event.name);
    });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  void add(const std::filesystem::path& dir, std::string below) {
    const int wd = ::inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_NOWRITE);
    EXPECT_GE(wd, 0) << dir << ": " << std::strerror(errno);
    if (wd >= 0) dirs_.emplace(wd, std::move(below));
  }

  int fd_ = -1;
  std::map<int, std::string> dirs_;
};

// How often each file directly in a folder is opened, as inotify reports it. An open is
// always followed by its close, so no two opens of one file are ever queued side by
// side and merged: each counts.
class FileOpens {
 public:
  explicit FileOpens(const std::filesystem::path& dir) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    EXPECT_GE(::inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_CLOSE), 0) << dir << ": " << std::strerror(errno);
  }
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;
  ~FileOpens() { ::close(fd_); }

  // The opens of each file since the last call.
  std::map<std::string, int> take() {
    std::map<std::string, int> out;
    each_event(fd_, [&](const struct inotify_event& event) {
      if ((event.mask & IN_OPEN) == 0 || (event.mask & IN_ISDIR) != 0 || event.len == 0) return;
      ++out[event.name];
    });
    return out;
  }

 private:
  int fd_ = -1;
};

}  // namespace base_test
