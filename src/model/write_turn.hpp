#pragma once
// The turn of a repository's writers, whatever the door they come through (a command, the
// stdio tool server's owner, the HTTP hub), and the rerun of a write refused as stale.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>

#include "base/src/result.hpp"
#include "src/model/project_store/io.hpp"

namespace olvet::model::write_turn {

// How often a writer asks for the turn, 25 ms apart. A command and a tool call wait alike,
// thirty seconds: either holds the turn through a normal save, which takes a fetch of
// origin and a push, each bounded by its own time limit, so a shorter wait would give up
// on a save that is only slow. The holder is named on standard error after a second (a
// command waiting on its input holds it too, until that input is given).
inline constexpr std::uint32_t kCommandAttempts = 1200;
inline constexpr std::uint32_t kToolAttempts = 1200;
// The dashboard files an issue on its window's thread: the window must not freeze, so it
// waits two seconds and then files without the turn.
inline constexpr std::uint32_t kWindowAttempts = 80;

// The lock file every writer of `root`'s store waits for, tried `attempts` times 25 ms
// apart; absent when the store has no folder yet or the turn was not given in time (the
// write then meets any other writer through the stale check and `Rerun`). A turn not
// given is one line on standard error, naming its holder and what to do.
std::optional<project_store::io::LockFile> take(const std::filesystem::path& root, std::uint32_t attempts);

// Counts one write's attempts: an attempt that failed as stale (the store changed since
// it was read) and saved nothing may run again on a fresh load, after a short random pause.
class Rerun {
 public:
  explicit Rerun(int attempts);
  // Called before each attempt.
  void begin();
  // Whether the attempt just made should run again: `failure` is what its failure was
  // (nothing when it succeeded), `saved` that it saved something before failing.
  bool again(std::optional<base::ErrorKind> failure, bool saved) const;
  void pause();

 private:
  int attempts_;
  int attempt_ = 0;
  std::minstd_rand jitter_;
};

}  // namespace olvet::model::write_turn
