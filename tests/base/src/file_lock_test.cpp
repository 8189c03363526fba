/*
 * Takes locks on files and directories in a temporary directory and asks from outside whether they
 * are held: from another process, from a second open in this one, and from a try that waits while
 * a thread holds the lock. A lock lasts as long as its `Held` value, so the tests end it by
 * leaving a block or by assigning an empty `Held`.
 */
#include "base/src/file_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <variant>

#include "base/src/process.hpp"
#include "base/src/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using base_test::TempDir;

// Whether util-linux flock(1), another process, can take the lock of `path` at once.
bool free_for_another_process(const fs::path& path) {
  // With `-n` flock fails at once instead of waiting, and `true` is the command it runs under the
  // lock, so success means that the lock was free. It is released again when `true` ends.
  const auto outcome = base::process::run(base::process::Command{"flock", {"-n", path.string(), "true"}});
  const auto* done = std::get_if<base::process::Finished>(&outcome);
  EXPECT_NE(done, nullptr);
  return done != nullptr && done->success();
}

TEST(FileLock, ALockFileIsExclusiveUntilItsHolderGoes) {
  TempDir dir;
  const fs::path file = dir.path / "x.lock";
  {
    auto held = base::file_lock::try_lock_file(file);
    ASSERT_TRUE(held.ok()) << held.message();
    ASSERT_TRUE(held->has_value());
    EXPECT_FALSE(free_for_another_process(file));
    // A second open of the file, in this process too, finds it taken.
    auto second = base::file_lock::try_lock_file(file);
    ASSERT_TRUE(second.ok()) << second.message();
    // A lock held elsewhere is an ok result without a value, not a failure.
    EXPECT_FALSE(second->has_value());
  }
  EXPECT_TRUE(free_for_another_process(file));
  EXPECT_TRUE(fs::exists(file));  // never deleted: the next holder locks the same file
}

TEST(FileLock, AWaitingTryGetsTheLockOnceItsHolderLetsGo) {
  TempDir dir;
  const fs::path file = dir.path / "x.lock";
  auto first = base::file_lock::try_lock_file(file);
  ASSERT_TRUE(first.ok() && first->has_value());
  // The lock moves into the thread, which drops it after 50 ms by overwriting it; the lambda must
  // be `mutable` for that.
  std::thread release([held = std::move(**first)]() mutable {
    std::this_thread::sleep_for(50ms);
    held = base::file_lock::Held();
  });
  auto waited = base::file_lock::try_lock_file(file, 20s);
  release.join();
  ASSERT_TRUE(waited.ok()) << waited.message();
  EXPECT_TRUE(waited->has_value());
}

// A child started while we hold the lock must not keep it after we let go.
TEST(FileLock, AChildWeStartDoesNotInheritTheLock) {
  TempDir dir;
  const fs::path file = dir.path / "x.lock";
  auto held = base::file_lock::try_lock_file(file);
  ASSERT_TRUE(held.ok() && held->has_value());
  // The child sleeps far longer than the check below takes, so a lock descriptor it had inherited
  // would still be open then.
  auto started = base::process::start_live(base::process::Command{"sleep", {"30"}});
  ASSERT_TRUE(std::holds_alternative<base::process::LiveChild>(started));
  **held = base::file_lock::Held();
  EXPECT_TRUE(free_for_another_process(file));
  base::process::end(std::get<base::process::LiveChild>(started));
}

TEST(FileLock, ADirectoryTurnIsExclusiveAndAMissingOneIsNamed) {
  TempDir dir;
  {
    auto turn = base::file_lock::lock_directory(dir.path);
    ASSERT_TRUE(turn.ok()) << turn.message();
    EXPECT_FALSE(free_for_another_process(dir.path));
  }
  EXPECT_TRUE(free_for_another_process(dir.path));
  const fs::path missing = dir.path / "missing";
  auto none = base::file_lock::lock_directory(missing);
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.message().find(missing.string()), std::string::npos) << none.message();
  // The last argument only changes how the message names the file.
  auto file = base::file_lock::try_lock_file(missing / "x.lock", 0ms, "owner lock file");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.message().rfind("failed to open owner lock file " + (missing / "x.lock").string() + ": ", 0), 0u)
      << file.message();
}

}  // namespace
