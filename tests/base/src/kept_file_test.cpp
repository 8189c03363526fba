/*
 * Checks that a kept file gives its payload back only under the format and build it was written
 * with, and that altered bytes never yield a different payload. bytes_of and put go around the
 * module to read the raw file and lay changed bytes in its place. The cases share one path and run
 * in order: intact, mismatched, cut short, damaged, and finally missing or not a regular file.
 */
#include "base/src/kept_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/src/atomic_file.hpp"
#include "base/src/temp_dir.hpp"

namespace fs = std::filesystem;
namespace kept = base::kept_file;

namespace {

constexpr kept::Format kFormat{"TESTKEPT", 1u << 20};

std::string bytes_of(const fs::path& p) { return base::atomic_file::read_file(p).value_or(""); }
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

}  // namespace

TEST(KeptFile, ReadsBackOnlyWhatItsBuildWroteWhole) {
  base_test::TempDir dir;
  const fs::path file = dir.path / "kept.bin";
  std::string payload;
  // The multiplication scatters the numbers over 0 to 999. The payload comes to some 20 KB, well
  // under kFormat's bound and far above the bound of 1000 used below.
  for (int i = 0; i < 2000; ++i) payload += "record " + std::to_string(i * 7919 % 1000) + "\n";
  ASSERT_TRUE(kept::write(file, kFormat, "build-1", payload));
  EXPECT_EQ(kept::read(file, kFormat, "build-1"), payload);
  EXPECT_EQ(kept::read(file, kFormat, "build-2"), std::nullopt) << "another build's file";
  EXPECT_EQ(kept::read(file, kept::Format{"OTHERFMT", 1u << 20}, "build-1"), std::nullopt) << "another format";
  EXPECT_EQ(kept::read(file, kept::Format{"TESTKEPT", 1000}, "build-1"), std::nullopt) << "beyond the bound";
  EXPECT_FALSE(kept::write(file, kept::Format{"TESTKEPT", 1000}, "build-1", payload)) << "beyond the bound";
  EXPECT_EQ(kept::read(file, kFormat, "build-1"), payload) << "a refused write leaves the file";

  const std::string whole = bytes_of(file);
  // The step grows with the offset: every length up to 16 is tried, while at 256 the next cut is
  // 17 bytes further on.
  for (std::size_t cut = 0; cut < whole.size(); cut += 1 + cut / 16) {
    put(file, whole.substr(0, cut));
    EXPECT_FALSE(kept::read(file, kFormat, "build-1").has_value()) << "cut at " << cut;
  }
  // Never another payload than the one written.
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string damaged = whole;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    put(file, damaged);
    // Damage is found, or lies where it changes nothing (an unused bit of the frame).
    const std::optional<std::string> got = kept::read(file, kFormat, "build-1");
    EXPECT_TRUE(!got || *got == payload) << "byte " << at << " of " << whole.size();
  }
  fs::remove(file);
  EXPECT_EQ(kept::read(file, kFormat, "build-1"), std::nullopt) << "missing";
  fs::create_directory(file);
  EXPECT_EQ(kept::read(file, kFormat, "build-1"), std::nullopt) << "a folder";
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(kept::read(file, kFormat, "build-1"), std::nullopt) << "a FIFO, without blocking";
}
