// The owner's resident workspace and the store fingerprint, on real stores.
#include "src/model/store_owner_cache.hpp"

#include <gtest/gtest.h>

#include <thread>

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
  const std::uint64_t base = so::store_fingerprint(p.root());
  EXPECT_NE(base, kFnvBasis);
  EXPECT_EQ(so::store_fingerprint(p.root() / ".olvet" / "records"), base);  // any path inside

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
    const std::uint64_t before = so::store_fingerprint(p.root());
    p.repo.write(std::string(".olvet/") + c.file, "x");
    EXPECT_EQ(so::store_fingerprint(p.root()) != before, c.changes);
  }
  // A symbolic link adds nothing.
  const std::uint64_t before = so::store_fingerprint(p.root());
  fs::create_symlink(store / "store.meta", store / "records" / "link");
  EXPECT_EQ(so::store_fingerprint(p.root()), before);

  // Entries are relative to the store and sorted, whatever the listing order.
  std::vector<so::FingerprintEntry> entries;
  so::collect_fingerprint_entries(store / "avatars", store, entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, "avatars/a.png");
  EXPECT_EQ(entries[0].size, 1u);
  EXPECT_GT(entries[0].mtime_ns, 0u);

  morvex_test::TempRepo bare;
  EXPECT_EQ(so::store_fingerprint(bare.root), kFnvBasis);
}

TEST(StoreOwnerCache, HitsUntilTheStoreChangesAndOnlyForItsRoot) {
  Project p(std::vector<IssueSpec>{{"ISS-01", "one"}, {"ISS-02", "two"}});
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
  // owner, whose saves would start the embedding worker and its own reads.
  p.write_issues({{"ISS-01", "changed"}, {"ISS-02", "two"}});
  auto third = so::load_cached(*owner, p.root());
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third->issues[0].title, "changed");
  EXPECT_EQ((*owner)->full_loads.load(), 4u);
  ASSERT_TRUE(so::load_cached(*owner, p.root()).ok());
  EXPECT_EQ((*owner)->full_loads.load(), 4u);

  // A failing load leaves the count and the copy alone.
  morvex_test::TempRepo bare;
  EXPECT_FALSE(so::load_cached(*owner, bare.root).ok());
  EXPECT_EQ((*owner)->full_loads.load(), 4u);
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
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_FALSE(fs::exists(p.cache_file()));
      base::poison_lock::Guard guard((*owner)->embed);
      EXPECT_FALSE((*owner)->embed_sender.has_value());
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
