#include "base/src/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/src/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using base_test::TempDir;

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path target = dir.path / "data.txt";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(target, "first").ok());
  ::chmod(target.c_str(), 0600);
  ASSERT_TRUE(base::atomic_file::write_file_atomic(target, std::string("second\0bytes", 12)).ok());
  EXPECT_EQ(*base::atomic_file::read_file(target), std::string("second\0bytes", 12));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, ReportsFailuresWithThePath) {
  TempDir dir;
  const fs::path missing = dir.path / "no-such-dir" / "x.txt";
  base::Status s = base::atomic_file::write_file_atomic(missing, "x");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find(missing.string()), std::string::npos);
  auto r = base::atomic_file::read_file(missing);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("No such file"), std::string::npos);
}

TEST(AtomicFile, AppendsInPlaceAndCreatesWhenMissing) {
  TempDir dir;
  const fs::path target = dir.path / "lines.txt";
  ASSERT_TRUE(base::atomic_file::append_to_file(target, "one\n").ok());
  ::chmod(target.c_str(), 0600);
  const fs::path link = dir.path / "link.txt";
  fs::create_hard_link(target, link);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);

  const std::string big(1 << 20, 'x');
  ASSERT_TRUE(base::atomic_file::append_to_file(target, big).ok());
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(*base::atomic_file::read_file(link), "one\n" + big);

  const fs::path missing = dir.path / "no-such-dir" / "x.txt";
  base::Status s = base::atomic_file::append_to_file(missing, "x");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("Failed to write " + missing.string()), std::string::npos);
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

}  // namespace
