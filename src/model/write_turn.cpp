/*
 * Lets one writer at a time work on a store by means of a lock file, and paces the reruns of
 * writes that failed as stale. A caller asks for the turn with take and may go on without it. For
 * the rerun it calls begin before an attempt, then again to decide, then pause before the next
 * one.
 */
#include "src/model/write_turn.hpp"

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "src/model/project_store/shard.hpp"

namespace olvet::model::write_turn {

namespace fs = std::filesystem;

namespace {

// Who holds the turn of `root`, that the write goes on without it, and how to end a
// holder that is stuck.
std::string turn_not_given_line(const fs::path& root, std::uint32_t attempts,
                                const project_store::io::LockHolder& holder) {
  // With an error code weakly_canonical does not throw while the note is being built.
  std::error_code ec;
  return fmt::format(
      "Note: the writer turn of {} is still held by {} after {} s; going on without it (a change that process "
      "saves meanwhile makes this one run again on what it saved). If that process is stuck, end it (`kill {}`).\n",
      fs::weakly_canonical(root, ec).string(), project_store::io::holder_text(holder), attempts * 25 / 1000, holder.pid);
}

}  // namespace

std::optional<project_store::io::LockFile> take(const fs::path& root, std::uint32_t attempts) {
  std::error_code ec;
  // Checked first, so asking for the turn does not reach for a lock in a folder without a store.
  if (!fs::is_directory(root / ".olvet", ec)) return std::nullopt;
  const fs::path guard = root / ".olvet" / "command.guard";
  auto taken = project_store::io::acquire_lock_file_with_attempts(guard, attempts);
  if (!taken.ok()) {
    // When no holder can be read, the turn is given up without a note.
    if (const auto holder = project_store::io::lock_holder(guard)) {
      const std::string line = turn_not_given_line(root, attempts, *holder);
      (void)!::write(STDERR_FILENO, line.data(), line.size());
    }
    return std::nullopt;
  }
  return std::move(*taken);
}

Rerun::Rerun(int attempts) : attempts_(attempts), jitter_(std::random_device{}()) {}

void Rerun::begin() { ++attempt_; }

bool Rerun::again(std::optional<base::ErrorKind> failure, bool saved) const {
  // With three attempts, a stale failure of the first or second may run again, but not of the
  // third.
  return attempt_ < attempts_ && failure == base::ErrorKind::stale && !saved;
}

void Rerun::pause() {
  // The upper bound grows with each attempt: 5 to 25 ms after the first, 5 to 40 ms after the
  // second.
  std::uniform_int_distribution<int> pause_ms(5, 10 + 15 * attempt_);
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(jitter_)));
}

}  // namespace olvet::model::write_turn
