#include "src/model/project_store/io.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/src/file_lock.hpp"
#include "base/src/file_stamp.hpp"
#include "base/src/owned_fd.hpp"
#include "base/src/process.hpp"
#include "base/src/unicode.hpp"

namespace olvet::model::project_store::io {

namespace fs = std::filesystem;

namespace {

constexpr auto retry_interval = std::chrono::milliseconds(25);
constexpr std::int64_t retry_interval_ms = 25;
constexpr auto announce_wait_after = std::chrono::seconds(1);
constexpr std::uint32_t write_lock_attempts = 40;
constexpr std::uint32_t snapshot_lock_attempts = 2400;
constexpr auto refresh_interval = std::chrono::seconds(1);

std::string pid_text() { return std::to_string(::getpid()); }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when the open file is the one the path names now.
bool path_names(int fd, const fs::path& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && same_file(held, named);
}

// Milliseconds since the modification time; negative when it lies in the future.
std::int64_t age_in_ms(const struct stat& st) {
  const std::int64_t ns = base::file_stamp::now_ns() - base::file_stamp::nanoseconds(st.st_mtim);
  return ns < 0 ? -1 : ns / 1'000'000;
}

// The process id the lock file names; nothing when it names none. One line feed may
// follow the digits, as `echo` writes them.
std::optional<pid_t> holder_pid(int fd) {
  char text[32] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n > 1 && text[n - 1] == '\n') --n;
  if (n <= 0) return std::nullopt;
  pid_t pid = 0;
  for (ssize_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9' || pid > 100'000'000) return std::nullopt;
    pid = pid * 10 + (text[i] - '0');
  }
  return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

// Ours is never gone; a zombie is, though it still answers a signal.
bool process_gone(pid_t pid) { return pid != ::getpid() && !base::process::is_running(pid); }

// Reclaims in one directory take turns under an flock of the directory itself, which
// is never deleted. Without it, a waiter that judged a file stale by its dead process
// id (its flock is kept by someone else) could delete the fresh file of a process
// that took over between its check and its unlink, and two processes would hold.
// Empty when the directory cannot be opened or locked.
base::file_lock::Held directory_turn(const fs::path& dir) {
  auto held = base::file_lock::lock_directory(dir);
  return held.ok() ? std::move(*held) : base::file_lock::Held();
}

// An existing lock file is deleted when its holder is gone: no process keeps its flock
// (a live holder keeps it for as long as it holds the lock, however old the file
// looks), or the process it names has ended. A file with no process id yet that is
// younger than a second may be one whose creator has not taken its flock: it is left
// alone. The path must still name the file inspected, so two waiters never delete
// each other's fresh lock file; the check and the unlink happen in the directory's
// turn, so no other reclaim falls between them.
bool reclaim_if_stale(const fs::path& lock, std::optional<pid_t>& live_holder) {
  live_holder.reset();
  const base::file_lock::Held turn = directory_turn(lock.parent_path());
  const base::owned_fd::OwnedFd opened(::open(lock.c_str(), O_RDONLY | O_CLOEXEC));
  if (!opened) return false;
  const int fd = opened.get();  // closed at the end, which drops our flock after the unlink
  bool reclaimed = false;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    const std::optional<pid_t> pid = holder_pid(fd);
    const bool being_created = !pid && age_in_ms(st) >= 0 && age_in_ms(st) < 1000;
    const bool flock_free = !being_created && base::file_lock::try_lock(fd);
    // A dead process id alone is trusted only inside the directory's turn.
    const bool holder_ended = !flock_free && turn.held() && pid && process_gone(*pid);
    if ((flock_free || holder_ended) && path_names(fd, lock)) {
      (void)::unlink(lock.c_str());
      reclaimed = true;
    } else if (pid) {
      live_holder = pid;
    }
  }
  return reclaimed;
}

// The command line of a process, its arguments joined by spaces; empty when unreadable.
std::string command_line_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  std::replace(text.begin(), text.end(), '\0', ' ');
  constexpr std::size_t kShown = 160;
  if (text.size() > kShown) text = text.substr(0, kShown) + "...";
  return base::unicode::to_valid_utf8(text);
}

void write_pid(int fd) {
  const std::string pid = pid_text();
  (void)::ftruncate(fd, 0);
  (void)::pwrite(fd, pid.data(), pid.size(), 0);
}

}  // namespace

std::shared_ptr<base::poison_lock::Mutex> in_process_lock_for(const fs::path& path) {
  // Leaked on purpose: lock frames may still run while static objects are destroyed.
  static auto* registry_mutex = new std::mutex;
  static auto* registry = new std::map<fs::path, std::shared_ptr<base::poison_lock::Mutex>>;
  std::lock_guard<std::mutex> lock(*registry_mutex);
  auto& slot = (*registry)[path];
  if (!slot) slot = std::make_shared<base::poison_lock::Mutex>();
  return slot;
}

fs::path lock_file_path(const fs::path& guarded) {
  fs::path lock = guarded;
  lock.replace_extension("lock");
  return lock;
}

// ----- LockFile -------------------------------------------------------------------

struct LockFile::Refresher {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;

  void halt() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
};

LockFile::LockFile(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}

LockFile::LockFile(LockFile&& other) noexcept = default;

LockFile::~LockFile() {
  if (refresher_) refresher_->halt();
  // Delete while still holding the flock (the descriptor closes after), and only our own
  // file: a waiter must not find the file free of its flock before it is gone.
  if (fd_ && path_names(fd_.get(), path_)) (void)::unlink(path_.c_str());
}

void LockFile::keep_fresh() {
  if (!fd_) return;
  if (refresher_) refresher_->halt();
  auto r = std::make_unique<Refresher>();
  Refresher* state = r.get();
  const int fd = fd_.get();
  // Rewriting through our own descriptor renews our file only: a lock file that
  // someone else deleted is not recreated, and a newer one at the path is not touched.
  r->thread = std::thread([state, fd] {
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->wake.wait_for(lock, refresh_interval, [state] { return state->stop; })) write_pid(fd);
  });
  refresher_ = std::move(r);
}

base::Result<LockFile> acquire_lock_file_with_attempts(const fs::path& guarded, std::uint32_t attempts) {
  const fs::path lock = lock_file_path(guarded);
  if (lock.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(lock.parent_path(), ec);
    if (ec) return base::error(fmt::format("Failed to create lock dir {}: {}", lock.parent_path().string(), ec.message()));
  }
  const auto started = std::chrono::steady_clock::now();
  // As long as `attempts` waits of the full interval; the first waits are short, so a
  // holder about to let go (a publish ending its push) is followed at once, and a long
  // hold is polled no more often than at the full interval.
  const auto deadline = started + retry_interval * (attempts > 0 ? attempts - 1 : 0);
  std::chrono::nanoseconds pause = std::chrono::milliseconds(1);
  bool announced = false;
  for (std::uint32_t attempt = 1; attempts > 0; ++attempt) {
    base::owned_fd::OwnedFd fd(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) {
      if (base::file_lock::try_lock(fd.get()) && path_names(fd.get(), lock)) {
        write_pid(fd.get());
        return LockFile(lock, fd.release());
      }
      // Another process got between our creation and our flock; the file is not ours.
      fd.reset();
    } else if (errno != EEXIST) {
      return base::error(fmt::format("Failed to create store lock file {}: {}", lock.string(), std::strerror(errno)));
    } else {
      std::optional<pid_t> holder;
      if (reclaim_if_stale(lock, holder) && attempt < attempts) continue;
      // Waiting on a live holder is not silent for long.
      if (holder && !announced && std::chrono::steady_clock::now() - started > announce_wait_after) {
        announced = true;
        const std::string line = fmt::format("Waiting for the store lock {}, held by {}\n", lock.string(),
                                             holder_text(LockHolder{*holder, command_line_of(*holder)}));
        (void)!::write(STDERR_FILENO, line.data(), line.size());
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(pause, deadline - now));
    pause = std::min<std::chrono::nanoseconds>(pause * 2, retry_interval);
  }
  return base::error(fmt::format("Could not acquire write lock for {} after {}ms; another process may be stalled",
                                 guarded.string(), static_cast<std::uint64_t>(attempts) * retry_interval_ms));
}

std::optional<LockHolder> lock_holder(const fs::path& guarded) {
  const fs::path lock = lock_file_path(guarded);
  base::owned_fd::OwnedFd fd(::open(lock.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  const std::optional<pid_t> pid = holder_pid(fd.get());
  // A free flock means nobody holds the file, whatever it names.
  const bool held = !base::file_lock::try_lock(fd.get());
  fd.reset();
  if (!pid || !held || process_gone(*pid)) return std::nullopt;
  return LockHolder{*pid, command_line_of(*pid)};
}

std::string holder_text(const LockHolder& holder) {
  if (holder.command.empty()) return fmt::format("process {}", holder.pid);
  return fmt::format("process {} ({})", holder.pid, holder.command);
}

// ----- frames ---------------------------------------------------------------------

namespace detail {

base::Result<HeldLock> enter_write_lock(const fs::path& path) {
  auto mutex = in_process_lock_for(path);
  base::poison_lock::Guard guard(*mutex);
  if (guard.poisoned()) return base::error(fmt::format("Store write lock poisoned for {}", path.string()));
  auto file = acquire_lock_file_with_attempts(path, write_lock_attempts);
  if (!file.ok()) return file.error();
  return HeldLock{std::move(mutex), std::move(guard), std::move(file).value()};
}

base::Result<HeldLock> enter_snapshot_lock(const fs::path& store_dir) {
  const fs::path guard_path = store_dir / "snapshot.guard";
  auto mutex = in_process_lock_for(guard_path);
  base::poison_lock::Guard guard(*mutex);
  if (guard.poisoned()) return base::error(fmt::format("Store snapshot lock poisoned for {}", guard_path.string()));
  auto file = acquire_lock_file_with_attempts(guard_path, snapshot_lock_attempts);
  if (!file.ok()) return file.error();
  LockFile held = std::move(file).value();
  try {
    held.keep_fresh();
  } catch (const std::system_error&) {
    // No thread to spare: the lock stays held. Its flock keeps it from being taken
    // as stale by our own processes; only its file's age goes unrenewed.
  }
  return HeldLock{std::move(mutex), std::move(guard), std::move(held)};
}

}  // namespace detail

}  // namespace olvet::model::project_store::io
