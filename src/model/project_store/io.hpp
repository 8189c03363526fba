#pragma once
// The two lock frames of the store files. Each pairs a mutex of this process with a
// lock file beside the guarded path, so threads and processes writing one store
// exclude each other:
// - `with_store_write_lock` guards one file (a record file or `store.meta`);
// - `with_store_snapshot_lock` guards a whole store directory, with its lock file
//   renewed every second while held.
// Take the in-process mutex before its lock file, and the snapshot lock before any
// file write lock; neither frame is re-entrant.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/src/poison_lock.hpp"
#include "base/src/owned_fd.hpp"
#include "base/src/result.hpp"

namespace olvet::model::project_store::io {

// The process-wide mutex of a guarded path, created on first use and kept for the
// life of the process. Paths are keys exactly as given (compared component-wise).
std::shared_ptr<base::poison_lock::Mutex> in_process_lock_for(const std::filesystem::path& path);

// The lock file of a guarded path: its last extension replaced by "lock".
std::filesystem::path lock_file_path(const std::filesystem::path& guarded);

// A held lock file. It is created exclusively and holds the holder's process id; the
// holder also keeps an exclusive flock on it, which tells waiters that it is alive
// whatever the file's age. Destroying it releases the lock and deletes the file.
class LockFile {
 public:
  LockFile(std::filesystem::path path, int fd);
  ~LockFile();
  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&&) = delete;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Starts a thread that rewrites the file every second until release, so that its
  // age shows the holder is still at work.
  void keep_fresh();

 private:
  struct Refresher;
  std::filesystem::path path_;
  base::owned_fd::OwnedFd fd_;
  std::unique_ptr<Refresher> refresher_;
};

// Takes the lock file of `guarded`, trying `attempts` times 25 ms apart. A lock file
// whose holder is gone (its flock is free, or the process it names has ended) is
// deleted and the next attempt follows at once; after a second of waiting on a live
// holder, one line on standard error names the lock and the holder's process id and
// command line.
base::Result<LockFile> acquire_lock_file_with_attempts(const std::filesystem::path& guarded, std::uint32_t attempts);

// The live process that holds the lock file of `guarded`: its id and its command line
// (arguments joined by spaces; empty when unreadable). Nothing when no live process
// holds it, or the file names none.
struct LockHolder {
  int pid = 0;
  std::string command;
};
std::optional<LockHolder> lock_holder(const std::filesystem::path& guarded);
// "process N (its command line)", or "process N" when its command line is unknown.
std::string holder_text(const LockHolder& holder);

namespace detail {

struct HeldLock {
  std::shared_ptr<base::poison_lock::Mutex> mutex;
  base::poison_lock::Guard guard;
  LockFile file;  // released before the guard
};

base::Result<HeldLock> enter_write_lock(const std::filesystem::path& path);
base::Result<HeldLock> enter_snapshot_lock(const std::filesystem::path& store_dir);

}  // namespace detail

// Runs `body` (returning a base::Result or base::Status) under the write lock of one
// file: the path's mutex, then its lock file with 40 attempts. An exception leaving
// the body deletes the lock file and poisons the path for the rest of the process.
template <class Body>
auto with_store_write_lock(const std::filesystem::path& path, Body&& body) -> std::invoke_result_t<Body&&> {
  auto held = detail::enter_write_lock(path);
  if (!held.ok()) return held.error();
  return std::forward<Body>(body)();
}

// Runs `body` under the snapshot lock of a store directory ("snapshot.guard" in it,
// lock file snapshot.lock), with 2400 attempts and the lock file kept fresh.
template <class Body>
auto with_store_snapshot_lock(const std::filesystem::path& store_dir, Body&& body) -> std::invoke_result_t<Body&&> {
  auto held = detail::enter_snapshot_lock(store_dir);
  if (!held.ok()) return held.error();
  return std::forward<Body>(body)();
}

}  // namespace olvet::model::project_store::io
