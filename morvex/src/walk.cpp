/*
 * Walks directory trees with explicit pending lists, opening the most recently found directory
 * first, and turns raw names into valid UTF-8. walk_tree reports directories and other entries
 * through the standard iterator, while walk_files works on POSIX descriptors and reports only
 * regular files. Both pass over what they cannot open or read and carry on without an error.
 */
#include "morvex/src/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>
#include <vector>

#include "base/src/owned_fd.hpp"
#include "base/src/unicode.hpp"

namespace morvex::walk {

namespace fs = std::filesystem;

void walk_tree(const fs::path& root, const std::function<bool(const WalkEntry&)>& skip,
               const std::function<void(const WalkEntry&)>& visit) {
  // An explicit stack: the depth of a hostile tree cannot exhaust the call stack.
  std::vector<std::pair<fs::path, std::size_t>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [dir, depth] = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      // The type the directory listing gave (an lstat only where it gave none).
      std::error_code status_ec;
      const bool link = it->is_symlink(status_ec);
      if (status_ec) continue;
      // A link gets neither flag, so it is still offered to skip and visit but never descended
      // into.
      const bool directory = !link && it->is_directory(status_ec);
      const bool regular = !link && !directory && !status_ec && it->is_regular_file(status_ec);
      if (status_ec) continue;
      WalkEntry entry{it->path(), depth + 1, directory, regular};
      // Skipping a directory also leaves out its whole subtree, since it is not queued.
      if (skip(entry)) continue;
      visit(entry);
      if (entry.is_directory) pending.emplace_back(it->path(), depth + 1);
    }
  }
}

void walk_files(const fs::path& root, const std::function<bool(std::string_view relative, std::string_view name)>& skip_dir,
                const std::function<void(const FileMet&)>& visit, Status status) {
  // The empty string stands for the root itself. Later items are relative, such as "a/b".
  std::vector<std::string> pending{std::string()};  // directories below the root, raw
  std::string full;
  std::string relative;
  while (!pending.empty()) {
    const std::string dir = std::move(pending.back());
    pending.pop_back();
    full.assign(root.native());
    if (!dir.empty()) full.append("/").append(dir);
    // The root may be a link; nothing below it is followed.
    base::owned_fd::OwnedFd fd(::open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (dir.empty() ? 0 : O_NOFOLLOW)));
    if (!fd) continue;
    DIR* listing = ::fdopendir(fd.get());
    // fd still owns the descriptor here. Releasing it only after success leaves one owner, the
    // listing, which closedir ends.
    if (listing == nullptr) continue;
    const int at = fd.release();  // the listing owns it now
    while (const dirent* e = ::readdir(listing)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      relative.assign(dir);
      if (!relative.empty()) relative += '/';
      relative += name;
      struct stat st {};
      bool directory = e->d_type == DT_DIR;
      FileMet met;
      met.relative = relative;
      met.dir = dir;
      met.name = name;
      // The listing already proves a regular file, so no fstatat is made and the stamp keeps its
      // default.
      if (e->d_type == DT_REG && status == Status::Skipped) {
        visit(met);
        continue;
      }
      // Some file systems give no type; fstatat then decides, even when stamps are skipped.
      if (e->d_type == DT_REG || e->d_type == DT_UNKNOWN) {
        if (::fstatat(at, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        directory = S_ISDIR(st.st_mode);
        if (S_ISREG(st.st_mode)) {
          met.stamp = base::file_stamp::stamp_of(st);
          visit(met);
          continue;
        }
      }
      if (directory && !skip_dir(relative, name)) pending.push_back(relative);
    }
    ::closedir(listing);
  }
}

std::string lossy_utf8(std::string_view raw) {
  if (base::unicode::is_valid_utf8(raw)) return std::string(raw);
  std::string out;
  // decode_utf8 has to advance pos on malformed bytes too, or the loop would not end.
  std::size_t pos = 0;
  while (pos < raw.size()) base::unicode::append_utf8(out, base::unicode::decode_utf8(raw, pos));
  return out;
}

}  // namespace morvex::walk
