// The owner's resident workspace and the store fingerprint, on real stores.
#include "src/model/store_owner_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/src/atomic_file.hpp"
#include "src/model/issue_search/cache.hpp"
#include "tests/src/model/issue_search/search_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace so = olvet::model::store_owner;
using search_test::IssueSpec;
using search_test::Project;

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ULL;

TEST(StoreOwnerCache, FingerprintFollowsRecordFilesOnly) {
  Project p(std::vector<IssueSpec>{{"ISS-01", "one"}});
  const fs::path store = p.root() / ".olvet";
  const std::uint64_t base = so::store_fingerprint(p.root()).hash;
  EXPECT_NE(base, kFnvBasis);
  EXPECT_EQ(so::store_fingerprint(p.root() / ".olvet" / "records").hash, base);  // any path inside

  struct Case {
    const char* file;
    bool changes;
  };
  // The temporary files an atomic write leaves, in its name and the legacy record one.
  for (const Case c : {Case{"records/.x.json.tmp.123.4", false}, Case{"records/x.rec.tmp.123", false},
                       Case{"records/issues.lock", false},
                       Case{"records/old.bak", false}, Case{"cache/anything", false}, Case{"other.txt", false},
                       Case{"avatars/a.png", true}, Case{"records/new-record", true}}) {
    SCOPED_TRACE(c.file);
    const std::uint64_t before = so::store_fingerprint(p.root()).hash;
    p.repo.write(std::string(".olvet/") + c.file, "x");
    EXPECT_EQ(so::store_fingerprint(p.root()).hash != before, c.changes);
  }
  // A symbolic link adds nothing.
  const std::uint64_t before = so::store_fingerprint(p.root()).hash;
  fs::create_symlink(store / "store.meta", store / "records" / "link");
  EXPECT_EQ(so::store_fingerprint(p.root()).hash, before);

  // Entries are relative to the store and sorted, whatever the listing order.
  std::vector<so::FingerprintEntry> entries;
  so::collect_fingerprint_entries(store / "avatars", store, entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, "avatars/a.png");
  EXPECT_EQ(entries[0].stamp.size, 1);
  EXPECT_GT(entries[0].stamp.modified_ns, 0);

  morvex_test::TempRepo bare;
  EXPECT_EQ(so::store_fingerprint(bare.root).hash, kFnvBasis);
  // Just written: not settled now, settled once the racy window has passed.
  const std::int64_t now = base::file_stamp::now_ns();
  EXPECT_FALSE(so::store_fingerprint(p.root(), now).settled);
  EXPECT_TRUE(so::store_fingerprint(p.root(), now + 2 * base::file_stamp::racy_window_ns).settled);
}

// Until every store file was last written longer ago than the racy window.
void settle(const Project& p) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!so::store_fingerprint(p.root()).settled && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(so::store_fingerprint(p.root()).settled);
}

TEST(StoreOwnerCache, HitsUntilTheStoreChangesAndOnlyForItsRoot) {
  Project p(std::vector<IssueSpec>{{"ISS-01", "one"}, {"ISS-02", "two"}});
  settle(p);
  auto owner = so::start(p.root());
  ASSERT_TRUE(owner.ok());
  auto first = so::load_cached(*owner, p.root());
  ASSERT_TRUE(first.ok()) << first.message();
  auto second = so::load_cached(p.root());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->issues, first->issues);
  EXPECT_EQ((*owner)->full_loads.load(), 1u);

  // Another root of the same owner misses and replaces the copy.
  p.repo.mkdir("sub");
  ASSERT_TRUE(so::load_cached(*owner, p.root() / "sub").ok());
  EXPECT_EQ((*owner)->full_loads.load(), 2u);
  ASSERT_TRUE(so::load_cached(*owner, p.root()).ok());
  EXPECT_EQ((*owner)->full_loads.load(), 3u);

  // A write of the store makes the next read a miss that sees it. Written past the
  // owner, whose saves would start the embedding worker and its own reads. While the
  // files are fresh every read loads again; once they stood still, the copy serves.
  p.write_issues({{"ISS-01", "changed"}, {"ISS-02", "two"}});
  auto third = so::load_cached(*owner, p.root());
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third->issues[0].title, "changed");
  EXPECT_EQ((*owner)->full_loads.load(), 4u);
  settle(p);
  ASSERT_TRUE(so::load_cached(*owner, p.root()).ok());
  ASSERT_TRUE(so::load_cached(*owner, p.root()).ok());
  EXPECT_EQ((*owner)->full_loads.load(), 5u);

  // A failing load leaves the count and the copy alone.
  morvex_test::TempRepo bare;
  EXPECT_FALSE(so::load_cached(*owner, bare.root).ok());
  EXPECT_EQ((*owner)->full_loads.load(), 5u);
}

// A rewrite of the same size that keeps the modification time (as one within a tick of
// the clock does) is seen: the stamp holds the inode and the change time too, and a copy
// loaded from files that fresh is never served.
TEST(StoreOwnerCache, ASameSizeRewriteWithinOneTickIsNotServedStale) {
  Project p(std::vector<IssueSpec>{{"ISS-01", "cat"}});
  settle(p);
  auto owner = so::start(p.root());
  ASSERT_TRUE(owner.ok());
  ASSERT_TRUE(so::load_cached(*owner, p.root()).ok());
  ASSERT_EQ(so::load_cached(*owner, p.root())->issues.at(0).title, "cat");
  ASSERT_EQ((*owner)->full_loads.load(), 1u);
  // The record of another store where the issue has another title and the record the
  // same size (the first such title), written over this one in place, and the old
  // modification time put back.
  const fs::path record = fs::path(".olvet") / "records" / "issues" / "ISS-01.rec";
  struct stat was {};
  ASSERT_EQ(::stat((p.root() / record).c_str(), &was), 0);
  std::string title;
  std::string bytes;
  for (const char* candidate : {"dog", "cow", "owl", "bat", "ant", "elk", "emu", "yak", "fox", "hen"}) {
    morvex_test::TempRepo other;
    Project::write_issues_at(other.root, {{"ISS-01", candidate}});
    bytes = base::atomic_file::read_file(other.root / record).value();
    title = candidate;
    if (bytes.size() == static_cast<std::size_t>(was.st_size)) break;
  }
  ASSERT_EQ(static_cast<std::size_t>(was.st_size), bytes.size()) << "a rewrite of the same size";
  ASSERT_TRUE(base::atomic_file::write_file_in_place(p.root() / record, bytes));
  const struct timespec times[2] = {was.st_atim, was.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (p.root() / record).c_str(), times, 0), 0);
  const auto read = so::load_cached(*owner, p.root());
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(read->issues.at(0).title, title);
  EXPECT_EQ((*owner)->full_loads.load(), 2u);
}

TEST(StoreOwnerCache, OnlyAResidentOwnerQueuesMissingEmbeddings) {
  for (const bool resident : {false, true}) {
    SCOPED_TRACE(resident);
    Project p(std::vector<IssueSpec>{{"ISS-01", "the cat"}});
    p.install_model();
    auto owner = so::start(p.root());
    ASSERT_TRUE(owner.ok());
    (*owner)->resident = resident;
    ASSERT_TRUE(so::load_cached(*owner, p.root()).ok());
    if (resident) {
      EXPECT_TRUE(Project::eventually([&] { return p.read_cache().entries.count("ISS-01") == 1; }));
    } else {
      // No worker was started, so nothing can write the cache later either.
      {
        base::poison_lock::Guard guard((*owner)->embed);
        EXPECT_FALSE((*owner)->embed_sender.has_value());
      }
      EXPECT_FALSE(fs::exists(p.cache_file()));
    }
  }
}

TEST(StoreOwnerCache, APoisonedCacheRefusesEveryRead) {
  Project p(std::vector<IssueSpec>{{"ISS-01", "one"}});
  auto owner = so::start(p.root());
  ASSERT_TRUE(owner.ok());
  try {
    base::poison_lock::Guard guard((*owner)->cache);
    throw 1;
  } catch (int) {
  }
  const auto r = so::load_cached(*owner, p.root());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "store owner cache poisoned");
  EXPECT_EQ((*owner)->full_loads.load(), 0u);
  const auto defect = so::resident_defect();
  ASSERT_TRUE(defect);
  // A queue another test poisoned in this process may be reported first.
  if (const auto* cache = std::get_if<so::OwnerDefect::CachePoisoned>(&defect->kind)) {
    EXPECT_EQ(cache->root, p.root());
    EXPECT_EQ(defect->detail(), "the resident store cache for " + p.root().string() +
                                    " is poisoned, so every store read is refused until this process is replaced");
  }
  // Healthy again, so later tests of this process see only their own defects.
  std::lock_guard lock((*owner)->cache.mutex);
  (*owner)->cache.poisoned = false;
}

}  // namespace
