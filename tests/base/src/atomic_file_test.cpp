/*
 * Runs the base::atomic_file functions on real files in temporary directories. Replacing writes
 * are judged by the content, the mode and a directory listing that would show a leftover
 * temporary; writes in place are judged by an unchanged inode. Failures are compared by message,
 * in several places word for word, so changing an error text means changing these tests too. The
 * tests share no files, but the temporary names carry the process id, which some checks rely on.
 */
#include "base/src/atomic_file.hpp"
#include "base/src/nul_path.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using base_test::TempDir;

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path target = dir.path / "data.txt";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(target, "first").ok());
  ::chmod(target.c_str(), 0600);
  // The explicit length keeps the NUL: 6 + 1 + 5 = 12 bytes. Built from the literal alone, the
  // string would end after "second".
  ASSERT_TRUE(base::atomic_file::write_file_atomic(target, std::string("second\0bytes", 12)).ok());
  EXPECT_EQ(*base::atomic_file::read_file(target), std::string("second\0bytes", 12));
  // The 0600 set between the two writes has to hold after the replacement as well.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    (void)e;
    ++entries;
  }
  // A temporary left beside the target would make this two.
  EXPECT_EQ(entries, 1);
}

// A file written in pieces appears whole under the name given at the commit; one
// abandoned before leaves nothing; a link is replaced in one step.
TEST(AtomicFile, AWriterInPiecesCommitsUnderItsNameOrLeavesNothing) {
  TempDir dir;
  // Sorted, because a directory iterator gives its entries in no fixed order.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  {
    auto writer = base::atomic_file::AtomicWriter::start(dir.path / "download");
    ASSERT_TRUE(writer.ok()) << writer.message();
    // Checks only that the recogniser finds some writer in the name, not which process it is.
    EXPECT_TRUE(base::atomic_file::temporary_file_writer(writer->temporary().filename().string()));
    ASSERT_TRUE(writer->write("one "));
    ASSERT_TRUE(writer->write("two"));
    EXPECT_FALSE(fs::exists(dir.path / "blob-1")) << "nothing under the name before the commit";
    ASSERT_TRUE(writer->commit(dir.path / "blob-1"));
    EXPECT_FALSE(writer->write("late")) << "committed once";
  }
  EXPECT_EQ(*base::atomic_file::read_file(dir.path / "blob-1"), "one two");
  {
    // The writer leaves its scope without a commit, so its destruction has to remove the
    // temporary. The listing below would show it otherwise.
    auto abandoned = base::atomic_file::AtomicWriter::start(dir.path / "download");
    ASSERT_TRUE(abandoned.ok());
    ASSERT_TRUE(abandoned->write("half"));
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"blob-1"})) << "an abandoned writer leaves no file";
  // The directory `none` does not exist, so creating the temporary fails at once. Only the start
  // and the end of the message are compared, since the part after `.x.tmp.` differs from run to
  // run.
  const std::string refused = base::atomic_file::AtomicWriter::start(dir.path / "none" / "x").message();
  EXPECT_TRUE(refused.starts_with("cannot create temporary file " + (dir.path / "none" / ".x.tmp.").string())) << refused;
  EXPECT_TRUE(refused.ends_with(": No such file or directory")) << refused;

  // The second round finds `current` already there, where a plain symlink call would fail with
  // EEXIST. No `blob-2` exists, so a link to a missing target has to be accepted too; read_symlink
  // reads the link itself and does not need the target.
  for (const char* target : {"blob-1", "blob-2"}) {
    ASSERT_TRUE(base::atomic_file::replace_with_symlink(target, dir.path / "current"));
    EXPECT_EQ(fs::read_symlink(dir.path / "current"), target);
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"blob-1", "current"}));
}

TEST(AtomicFile, ReportsFailuresWithThePath) {
  TempDir dir;
  // A missing parent directory makes both calls fail for any user, root included, which a failure
  // built on permissions would not.
  const fs::path missing = dir.path / "no-such-dir" / "x.txt";
  base::Status s = base::atomic_file::write_file_atomic(missing, "x");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find(missing.string()), std::string::npos);
  auto r = base::atomic_file::read_file(missing);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("No such file"), std::string::npos);
}

// The system would take such a path up to the NUL: an existing file, or one to create.
TEST(AtomicFile, APathHoldingNulNamesNoFile) {
  namespace af = base::atomic_file;
  TempDir dir;
  ASSERT_TRUE(af::write_file_atomic(dir.path / "data", "kept").ok());
  // As a C string this path ends at `data`, so a call that passed it on unchecked would read or
  // overwrite the file holding "kept".
  const fs::path cut = (dir.path / "data").string() + std::string(1, '\0') + ".json";
  EXPECT_TRUE(base::nul_path::names_no_file(cut));
  EXPECT_FALSE(base::nul_path::names_no_file(dir.path / "data"));
  for (const auto& read : {af::read_file(cut), af::read_regular_file(cut)}) {
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.message(), "Failed to read " + cut.string() + ": No such file or directory");
  }
  EXPECT_FALSE(af::write_file_atomic(cut, "lost").ok());
  EXPECT_FALSE(af::append_to_file(cut, "lost").ok());
  // This function reports the bare system text, while the reads above put the path in front of it.
  EXPECT_EQ(af::write_file_in_place(cut, "lost").message(), "No such file or directory");
  EXPECT_FALSE(af::write_owner_only_file_in_place(cut, "lost").ok());
  // The same trap for creation: cut at the NUL, the path would make a new file called `new`.
  const fs::path fresh = (dir.path / "new").string() + std::string(1, '\0') + "x";
  EXPECT_FALSE(af::write_file_atomic(fresh, "lost").ok());
  EXPECT_EQ(*af::read_file(dir.path / "data"), "kept");
  EXPECT_FALSE(fs::exists(dir.path / "new"));
  int entries = 0;
  // Counts the entries other than `data`, so zero means that none of the refused writes left a
  // file or a temporary.
  for (const auto& e : fs::directory_iterator(dir.path)) entries += e.path().filename() == "data" ? 0 : 1;
  EXPECT_EQ(entries, 0);
}

TEST(AtomicFile, ReplacesWithAModeAndReplacesALinkInsteadOfWritingThroughIt) {
  const base::atomic_file::AtomicWriteOptions kPage{.new_file_mode = 0666, .owner_only = false, .flush = false};
  TempDir dir;
  // With the umask at zero the 0666 asked for reaches the file unmasked; a usual 022 would turn it
  // into 0644. The umask belongs to the whole process, so it is put back right after the write.
  const mode_t saved = ::umask(0);
  const fs::path target = dir.path / "page.md";
  ASSERT_TRUE(base::atomic_file::replace_file_atomic(target, "one", kPage).ok());
  ::umask(saved);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                fs::perms::others_read | fs::perms::others_write);
  // The link's target has content of its own, so a write that followed the link would show as
  // "page" in this file.
  const fs::path outside = dir.path / "outside.txt";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(outside, "keep").ok());
  const fs::path link = dir.path / "link.md";
  fs::create_symlink(outside, link);
  ASSERT_TRUE(base::atomic_file::replace_file_atomic(link, "page", kPage).ok());
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(*base::atomic_file::read_file(link), "page");
  EXPECT_EQ(*base::atomic_file::read_file(outside), "keep");
  base::Status s = base::atomic_file::replace_file_atomic(dir.path / "no-such-dir" / "x.md", "x", kPage);
  ASSERT_FALSE(s.ok());
  // The whole message is the system text; unlike write_file_atomic, this function leaves adding
  // the path to the caller.
  EXPECT_EQ(s.message(), "No such file or directory");
}

TEST(AtomicFile, AppendsInPlaceAndCreatesWhenMissing) {
  TempDir dir;
  const fs::path target = dir.path / "lines.txt";
  ASSERT_TRUE(base::atomic_file::append_to_file(target, "one\n").ok());
  ::chmod(target.c_str(), 0600);
  // A second name for the same inode: had the append replaced the file, this name would still show
  // only the first line.
  const fs::path link = dir.path / "link.txt";
  fs::create_hard_link(target, link);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);

  const std::string big(1 << 20, 'x');
  ASSERT_TRUE(base::atomic_file::append_to_file(target, big).ok());
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The mask 07777 takes in the setuid, setgid and sticky bits, so an append that set one of them
  // would fail here too.
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(*base::atomic_file::read_file(link), "one\n" + big);

  const fs::path missing = dir.path / "no-such-dir" / "x.txt";
  base::Status s = base::atomic_file::append_to_file(missing, "x");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("Failed to write " + missing.string()), std::string::npos);
  // Append creates a missing file but not a missing directory.
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST(AtomicFile, RegularFileReadsRefuseWhatWouldBlockOrNeverEnd) {
  TempDir dir;
  const fs::path file = dir.path / "file.txt";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(file, "text\n").ok());
  fs::create_symlink(file, dir.path / "link");
  const fs::path fifo = dir.path / "fifo";
  // No process has this FIFO open for writing, so a plain blocking open for reading would hang the
  // test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A read of this device never reaches an end. It is reached through a link, so the refusal has
  // to rest on the type of the link's target, while a link to a regular file is still read.
  fs::create_symlink("/dev/zero", dir.path / "zero");
  fs::create_directory(dir.path / "folder");
  const std::pair<fs::path, std::string> cases[] = {
      {file, "text\n"},
      {dir.path / "link", "text\n"},
      {fifo, "Failed to read " + fifo.string() + ": not a regular file"},
      {dir.path / "zero", "Failed to read " + (dir.path / "zero").string() + ": not a regular file"},
      {dir.path / "folder", "Failed to read " + (dir.path / "folder").string() + ": Is a directory"},
      {dir.path / "missing", "Failed to read " + (dir.path / "missing").string() + ": No such file or directory"},
  };
  for (const auto& [path, expected] : cases) {
    auto r = base::atomic_file::read_regular_file(path);
    // Content and error message share one column of the table, so a success where a failure is due
    // shows up as a mismatch.
    EXPECT_EQ(r ? *r : r.message(), expected) << path;
  }
}

TEST(AtomicFile, RegularFileReadsHonourTheSizeCap) {
  TempDir dir;
  const fs::path file = dir.path / "file.txt";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(file, "12345").ok());
  // The cap is inclusive: five bytes pass at 5 and are refused at 4. Zero is a real limit and does
  // not mean unlimited.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {5, "12345"},
      {6, "12345"},
      {4, "Failed to read " + file.string() + ": larger than the limit of 4 bytes"},
      {0, "Failed to read " + file.string() + ": larger than the limit of 0 bytes"},
  };
  for (const auto& [cap, expected] : cases) {
    auto r = base::atomic_file::read_regular_file(file, cap);
    EXPECT_EQ(r ? *r : r.message(), expected) << cap;
  }
  // A FIFO is still refused before the cap is looked at.
  const fs::path fifo = dir.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto r = base::atomic_file::read_regular_file(fifo, 1);
  EXPECT_EQ(r.message(), "Failed to read " + fifo.string() + ": not a regular file");
}

}  // namespace

namespace {

// Covers both ways to 0600: a file the call creates, and an existing one whose mode was widened in
// between.
TEST(AtomicFile, OwnerOnlyFilesAreCreatedAndNarrowedTo0600InPlace) {
  base_test::TempDir dir;
  const fs::path target = dir.path / "token";
  ASSERT_TRUE(base::atomic_file::write_owner_only_file_in_place(target, "first\n").ok());
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ::chmod(target.c_str(), 0666);
  struct stat before {};
  ::stat(target.c_str(), &before);
  // The file now exists with 0666, and a mode given to open applies only on creation, so the call
  // has to narrow the existing file itself.
  ASSERT_TRUE(base::atomic_file::write_owner_only_file_in_place(target, "second\n").ok());
  struct stat after {};
  ::stat(target.c_str(), &after);
  // The same inode shows that the file was rewritten and not replaced.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(*base::atomic_file::read_file(target), "second\n");
}

}  // namespace

namespace {

TEST(AtomicFile, TemporaryNamesAreFreshAndKnownByTheOneRecogniser) {
  const std::string first = base::atomic_file::temporary_name("store.meta");
  // Two calls with the same base name must differ, or two writes to one target in this process
  // could meet on one temporary.
  EXPECT_NE(base::atomic_file::temporary_name("store.meta"), first);
  EXPECT_EQ(base::atomic_file::temporary_file_writer(first), ::getpid());
  struct Case {
    const char* name;
    std::optional<pid_t> writer;
  };
  // Two shapes are known. A name with a leading dot needs a process id and a counter, so
  // `.x.tmp.1` fails for want of the counter and `x.tmp.1.2` for want of the dot. A record name
  // needs only the id after `rec.tmp.`, with `rec` as a whole part, which rules out `xrec`. An id
  // that is not all digits, such as `12a`, is refused.
  for (const Case& c : std::initializer_list<Case>{
           {".store.meta.tmp.4711.3", 4711},
           {".ISS-1.rec.tmp.12.0", 12},
           {"ISS-12.rec.tmp.4711", 4711},  // the record temporary of earlier versions
           {"store.rec.tmp.77", 77},
           {"rec.tmp.5", 5},
           {"ISS-1.rec.tmp", std::nullopt},
           {"ISS-1.rec.tmp.12a", std::nullopt},
           {"ISS-1.xrec.tmp.12", std::nullopt},
           {"x.tmp.1.2", std::nullopt},
           {".x.tmp.1", std::nullopt},
           {".a.tmp.0.1", 0},
           {"store.meta", std::nullopt},
       }) {
    // Comparing the optionals keeps writer 0 apart from no writer at all.
    EXPECT_EQ(base::atomic_file::temporary_file_writer(c.name), c.writer) << c.name;
  }
}

TEST(AtomicFile, AFailedRenameLeavesNoTemporaryAndAPlantedEntryIsNeverWrittenThrough) {
  TempDir dir;
  const fs::path outside = dir.path / "outside.txt";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(outside, "keep").ok());
  // Links under temporary-looking names of this process are left as they are.
  const fs::path folder = dir.path / "f";
  fs::create_directories(folder);
  // Takes the counters 0 to 3 under this process id. If the write comes upon one of these names it
  // must neither open the link nor fail, as following it would put "page" into the outside file.
  for (int i = 0; i < 4; ++i) {
    fs::create_symlink(outside, folder / (".page.md.tmp." + std::to_string(::getpid()) + "." + std::to_string(i)));
  }
  ASSERT_TRUE(base::atomic_file::write_file_atomic(folder / "page.md", "page").ok());
  EXPECT_EQ(*base::atomic_file::read_file(folder / "page.md"), "page");
  EXPECT_EQ(*base::atomic_file::read_file(outside), "keep");

  // A folder in the target's place: the rename fails, the folder stays, nothing is left.
  fs::create_directories(dir.path / "blocked" / "inner");
  // A file cannot be renamed over a directory, so the content is already written when this fails
  // and the temporary has to be cleaned up.
  base::Status s = base::atomic_file::write_file_atomic(dir.path / "blocked", "x");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find((dir.path / "blocked").string()), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir.path / "blocked" / "inner"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // The listing is of the folder that holds `blocked`, where a temporary left beside the target
  // would appear. The planted links lie one level down in `f` and do not show.
  EXPECT_EQ(names, (std::vector<std::string>{"blocked", "f", "outside.txt"}));
}

}  // namespace
