#include "src/model/git_remote/store_stat_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "src/model/git_remote/git_fixture.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/store.hpp"

namespace fs = std::filesystem;
namespace st = olvet::model::git_remote::store;
namespace gl = olvet::model::git_remote::git_library;
using git_test::GitRepo;
using namespace std::chrono_literals;

namespace {

const std::vector<std::pair<std::string, std::string>> no_commit;

const char* const record = ".olvet/records/issues/ISS-1.rec";

fs::path cache_file(const GitRepo& repo) { return repo.root / ".olvet/cache/store-stat.cache"; }

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

void put_bytes(const fs::path& path, const std::string& bytes) {
  fs::remove_all(path);
  std::ofstream(path, std::ios::binary) << bytes;
}

// The snapshot as the stat cache gives it, or the failure's message.
std::string snapshot(const GitRepo& repo, st::SnapshotUse use = st::SnapshotUse::Compare) {
  auto opened = gl::open_repository(repo.root);
  EXPECT_TRUE(opened.ok()) << opened.message();
  if (!opened.ok()) return {};
  auto tree = st::snapshot_store_tree(**opened, repo.root, use);
  return tree.ok() ? *tree : "failed: " + tree.message();
}

// The snapshot with no cache file at all: every file hashed. The cache file is put back.
std::string uncached_snapshot(const GitRepo& repo, st::SnapshotUse use = st::SnapshotUse::Compare) {
  struct stat info {};
  const bool had = ::lstat(cache_file(repo).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const std::string kept = had ? read_bytes(cache_file(repo)) : std::string();
  fs::remove_all(cache_file(repo));
  std::string tree = snapshot(repo, use);
  fs::remove_all(cache_file(repo));
  if (had) put_bytes(cache_file(repo), kept);
  return tree;
}

// Sets the file's modification time back to `mtime`, as `touch -d` does.
void set_mtime(const fs::path& path, const struct timespec& mtime) {
  const struct timespec times[2] = {mtime, mtime};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

struct timespec mtime_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mtim;
}

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Snapshots until one leaves the cache file as it was: every entry is then trusted
// (its times lie outside the racy window of the walk that recorded it).
bool snapshot_until_trusted(const GitRepo& repo) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    const ino_t before = inode_of(cache_file(repo));
    snapshot(repo);
    if (before != 0 && inode_of(cache_file(repo)) == before) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

}  // namespace

TEST(StoreStatCache, AnEditThatKeepsSizeAndMtimeRightAfterASnapshotIsSeen) {
  GitRepo repo(no_commit);
  repo.write(record, "aaaa");
  repo.write(".olvet/store.meta", "meta");
  const std::string first = snapshot(repo);
  ASSERT_TRUE(fs::is_regular_file(cache_file(repo))) << "the snapshot records what it hashed";
  const auto mtime = mtime_of(repo.root / record);
  repo.write(record, "bbbb");
  set_mtime(repo.root / record, mtime);  // the racy case: the same tick as the recorded stat
  const std::string second = snapshot(repo);
  EXPECT_NE(second, first);
  EXPECT_EQ(second, uncached_snapshot(repo));
}

TEST(StoreStatCache, ADamagedCacheFileMeansHashingEveryFile) {
  GitRepo repo(no_commit);
  repo.write(record, "aaaa");
  snapshot(repo);
  repo.write(record, "bbbb");
  const std::string expected = uncached_snapshot(repo);
  const std::string good = read_bytes(cache_file(repo));
  struct Case {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"empty", [&] { put_bytes(cache_file(repo), ""); }},
      {"cut short", [&] { put_bytes(cache_file(repo), good.substr(0, good.size() / 2)); }},
      {"not a cache file", [&] { put_bytes(cache_file(repo), "garbage\n\x01\x02\n"); }},
      {"a folder", [&] { fs::remove_all(cache_file(repo)); fs::create_directories(cache_file(repo)); }},
      {"a pipe", [&] { fs::remove_all(cache_file(repo)); ASSERT_EQ(::mkfifo(cache_file(repo).c_str(), 0644), 0); }},
      {"a link to a device", [&] { fs::remove_all(cache_file(repo)); fs::create_symlink("/dev/zero", cache_file(repo)); }},
  };
  for (const auto& c : cases) {
    c.damage();
    EXPECT_EQ(snapshot(repo), expected) << c.name;
    fs::remove_all(cache_file(repo));
  }
}

// Entries the cache trusts (no longer racy) take a couple of seconds to appear.
TEST(StoreStatCacheLongTest, ATrustedEntryIsNeverTakenForAFileThatChanged) {
  GitRepo repo(no_commit);
  repo.write(record, "aaaa");
  repo.write(".olvet/records/issues/ISS-2.rec", "two");
  repo.write(".olvet/store.meta", "meta");
  ASSERT_TRUE(snapshot_until_trusted(repo));
  const std::string trusted_tree = snapshot(repo);
  ASSERT_EQ(trusted_tree, uncached_snapshot(repo));
  const std::string good = read_bytes(cache_file(repo));
  const auto mtime = mtime_of(repo.root / record);

  // One blob id in the cache changed by a digit: read as it stands, it would put that
  // blob in the tree for an unchanged file.
  std::string flipped = good;
  const auto at = flipped.find("records/issues/ISS-1.rec");
  ASSERT_NE(at, std::string::npos);
  const auto line = flipped.rfind('\n', at) + 1;
  flipped[line] = flipped[line] == '0' ? '1' : '0';

  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"same size, mtime set back", [&] { repo.write(record, "bbbb"); set_mtime(repo.root / record, mtime); }},
      {"replaced by a new file of the same size and mtime",
       [&] {
         repo.write(".olvet/records/issues/new", "cccc");
         set_mtime(repo.root / ".olvet/records/issues/new", mtime);
         fs::rename(repo.root / ".olvet/records/issues/new", repo.root / record);
       }},
      {"made executable", [&] { fs::permissions(repo.root / record, fs::perms::owner_exec, fs::perm_options::add); }},
      {"removed", [&] { fs::remove(repo.root / record); }},
      {"replaced by a link", [&] { fs::remove(repo.root / record); fs::create_symlink("ISS-2.rec", repo.root / record); }},
      {"replaced by a pipe", [&] { fs::remove(repo.root / record); ASSERT_EQ(::mkfifo((repo.root / record).c_str(), 0644), 0); }},
      {"a blob id in the cache changed", [&] { put_bytes(cache_file(repo), flipped); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    for (const auto use : {st::SnapshotUse::Compare, st::SnapshotUse::Commit}) {
      EXPECT_EQ(snapshot(repo, use), uncached_snapshot(repo, use));
    }
    // Back to the trusted state for the next case.
    fs::remove_all(repo.root / record);
    repo.write(record, "aaaa");
    set_mtime(repo.root / record, mtime);
    put_bytes(cache_file(repo), good);
  }
  // A link or a pipe where a record was is still refused in a commit.
  fs::remove(repo.root / record);
  fs::create_symlink("ISS-2.rec", repo.root / record);
  EXPECT_TRUE(snapshot(repo, st::SnapshotUse::Commit).starts_with("failed: Refusing to snapshot the store: "));
}

// A later walk of the same process trusts the stat cache's entries, yet a commit names
// only objects the object database holds: a blob and a tree pruned in between (as
// `git gc --prune=now` does) are written again.
TEST(StoreStatCacheLongTest, ACommitAfterAWalkNeverNamesAPrunedObject) {
  GitRepo repo(no_commit);
  repo.write(record, "aaaa");
  repo.write(".olvet/store.meta", "meta");
  ASSERT_TRUE(snapshot_until_trusted(repo));
  const std::string compared = snapshot(repo);
  const std::string blob = git_test::git(repo.root, {"hash-object", (repo.root / record).string()});
  const std::string folder = git_test::git(repo.root, {"rev-parse", compared + ":.olvet/records/issues"});
  for (const std::string& id : {blob, folder}) {
    ASSERT_EQ(id.size(), 40u);
    fs::remove(repo.root / ".git/objects" / id.substr(0, 2) / id.substr(2));
    ASSERT_FALSE(git_test::git_outcome(repo.root, {"cat-file", "-e", id}).success());
  }

  const std::string tree = snapshot(repo, st::SnapshotUse::Commit);
  EXPECT_EQ(tree, compared);
  for (const std::string& id : {blob, folder}) {
    EXPECT_TRUE(git_test::git_outcome(repo.root, {"cat-file", "-e", id}).success()) << id << " is written again";
  }
  EXPECT_EQ(git_test::git(repo.root, {"cat-file", "-p", tree + ":.olvet/records/issues/ISS-1.rec"}), "aaaa");
  EXPECT_EQ(tree, uncached_snapshot(repo, st::SnapshotUse::Commit));
}
