#include "src/model/write_turn.hpp"

#include <chrono>
#include <thread>

#include "src/model/project_store/shard.hpp"

namespace olvet::model::write_turn {

namespace fs = std::filesystem;

std::optional<project_store::io::LockFile> take(const fs::path& root, std::uint32_t attempts) {
  std::error_code ec;
  if (!fs::is_directory(root / ".olvet", ec)) return std::nullopt;
  auto taken = project_store::io::acquire_lock_file_with_attempts(root / ".olvet" / "command.guard", attempts);
  if (!taken.ok()) return std::nullopt;
  return std::move(*taken);
}

Rerun::Rerun(int attempts) : attempts_(attempts), jitter_(std::random_device{}()) {}

void Rerun::begin() {
  ++attempt_;
  const project_store::shard::SaveCounts now = project_store::shard::save_counts();
  saved_before_ = now.saved;
  refused_before_ = now.refused_as_stale;
}

bool Rerun::again(bool failed) const {
  const project_store::shard::SaveCounts after = project_store::shard::save_counts();
  return attempt_ < attempts_ && failed && after.saved == saved_before_ &&
         after.refused_as_stale > refused_before_;
}

void Rerun::pause() {
  std::uniform_int_distribution<int> pause_ms(5, 10 + 15 * attempt_);
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(jitter_)));
}

}  // namespace olvet::model::write_turn
