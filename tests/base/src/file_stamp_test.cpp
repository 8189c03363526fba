/*
 * Checks what a file's stamp records and when it can vouch for content that was read. Stamps are
 * compared as whole values, so a change in size, inode, mode or times makes two of them differ.
 * `stands_for_read` takes the stamps from before and after a read, the time of the read and a
 * window, and the tests try it with made-up times and with a file just written.
 */
#include "base/src/file_stamp.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/src/temp_dir.hpp"

namespace fs = std::filesystem;
namespace stamp = base::file_stamp;

namespace {

using base_test::TempDir;

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before a caller takes a stamp.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FileStamp, TakenOfRegularFilesThroughLinksAndOfFoldersNeverThroughLinks) {
  TempDir dir;
  write(dir.path / "file", "four");
  fs::create_directory(dir.path / "folder");
  fs::create_symlink(dir.path / "file", dir.path / "file-link");
  fs::create_symlink(dir.path / "folder", dir.path / "folder-link");

  const auto file = stamp::stamp_of(dir.path / "file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size, 4);
  EXPECT_TRUE(S_ISREG(file->mode));
  EXPECT_EQ(stamp::stamp_of(dir.path / "file-link"), file) << "a link to a file stands for the file";
  EXPECT_EQ(stamp::stamp_of(dir.path / "folder"), std::nullopt);
  EXPECT_EQ(stamp::stamp_of(dir.path / "missing"), std::nullopt);

  const auto folder = stamp::folder_stamp_of(dir.path / "folder");
  ASSERT_TRUE(folder);
  EXPECT_TRUE(S_ISDIR(folder->mode));
  // Unlike a link to a file above, a link to a folder gives no stamp, even though its target has
  // one.
  EXPECT_EQ(stamp::folder_stamp_of(dir.path / "folder-link"), std::nullopt);
  EXPECT_EQ(stamp::folder_stamp_of(dir.path / "file"), std::nullopt);
}

// A file just written, with its stamp.
class FileStampOfANewFile : public ::testing::Test {
 protected:
  void SetUp() override {
    write(path, "same");
    before = stamp::stamp_of(path);
    // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
    // `before`.
    ASSERT_TRUE(before);
  }
  TempDir dir;
  // Initialised from `dir`, so it must stay declared after it.
  const fs::path path = dir.path / "file";
  std::optional<stamp::FileStamp> before;
};

// Changes that may leave both times within the clock's tick still change the stamp.
TEST_F(FileStampOfANewFile, ReplacementAndModeChangeShowWithinTheSameTick) {
  fs::create_hard_link(path, dir.path / "kept");  // the old inode cannot be reused
  write(dir.path / "new", "same");
  fs::rename(dir.path / "new", path);
  const auto replaced = stamp::stamp_of(path);
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced->inode, before->inode);

  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const auto chmodded = stamp::stamp_of(path);
  ASSERT_TRUE(chmodded);
  EXPECT_NE(chmodded, replaced);
}

TEST(FileStamp, StandsForAReadOnlyWhenUnchangedAndWrittenBeforeTheWindow) {
  constexpr std::int64_t s = 1'000'000'000;
  const stamp::FileStamp base_stamp{1, 2, 3, 100 * s, 100 * s, 0100644};
  stamp::FileStamp resized = base_stamp;
  resized.size = 4;
  stamp::FileStamp changed_late = base_stamp;
  changed_late.changed_ns = 102 * s;
  struct Case {
    const char* what;
    stamp::FileStamp before;
    std::optional<stamp::FileStamp> after;
    std::int64_t read_at;
    std::int64_t window;
    bool stands;
  };
  // The times at 100 s must lie more than one window before the read. Read at 103 s with a 2 s
  // window, the age is 3 s and the stamp stands; at 102 s the age equals the window and it does
  // not. With `changed_ns` at 102 s the age is only 1 s, although the other time is still 100 s.
  const Case cases[] = {
      {"unchanged, written well before", base_stamp, base_stamp, 103 * s, 2 * s, true},
      {"written within the window", base_stamp, base_stamp, 101 * s, 2 * s, false},
      {"written exactly one window before", base_stamp, base_stamp, 102 * s, 2 * s, false},
      {"changed (not modified) within the window", changed_late, changed_late, 103 * s, 2 * s, false},
      {"a short window", base_stamp, base_stamp, 100 * s + s / 5, s / 10, true},
      {"changed during the read", base_stamp, resized, 103 * s, 2 * s, false},
      {"gone after the read", base_stamp, std::nullopt, 103 * s, 2 * s, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stamp::stands_for_read(c.before, c.after, c.read_at, c.window), c.stands) << c.what;
  }
}

TEST_F(FileStampOfANewFile, DoesNotStandForAReadNow) {
  const std::int64_t read_at = stamp::now_ns();
  EXPECT_FALSE(stamp::stands_for_read(*before, stamp::stamp_of(path), read_at, stamp::racy_window_ns));
  // Moving the read time two windows ahead stands in for waiting.
  EXPECT_TRUE(stamp::stands_for_read(*before, stamp::stamp_of(path), read_at + 2 * stamp::racy_window_ns,
                                     stamp::racy_window_ns))
      << "the clock and the file's times are the same wall clock";
}

}  // namespace
