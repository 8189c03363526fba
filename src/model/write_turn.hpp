#pragma once
// The turn of a repository's writers, whatever the door they come through (a command, the
// stdio tool server's owner, the HTTP hub), and the rerun of a write refused as stale.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>

#include "src/model/project_store/io.hpp"

namespace olvet::model::write_turn {

// The lock file every writer of `root`'s store waits for, tried `attempts` times 25 ms
// apart; absent when the store has no folder yet or the turn was not given in time (the
// write then meets any other writer through the stale check and `Rerun`).
std::optional<project_store::io::LockFile> take(const std::filesystem::path& root, std::uint32_t attempts);

// Counts one write's attempts: an attempt that failed, saved nothing on this thread and was
// refused as stale may run again on a fresh load, after a short random pause.
class Rerun {
 public:
  explicit Rerun(int attempts);
  // Called before each attempt.
  void begin();
  // Whether the attempt just made should run again; `failed` says it did not succeed.
  bool again(bool failed) const;
  void pause();

 private:
  int attempts_;
  int attempt_ = 0;
  std::uint64_t saved_before_ = 0;
  std::uint64_t refused_before_ = 0;
  std::minstd_rand jitter_;
};

}  // namespace olvet::model::write_turn
