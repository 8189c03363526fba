// What the store owner loads for a tool call and the embeddings it queues, on real stores.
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

TEST(StoreOwnerCache, EveryLoadReadsTheStoreAsItIsNowAndIsCounted) {
  Project p(std::vector<IssueSpec>{{"ISS-01", "one"}, {"ISS-02", "two"}});
  auto owner = so::start(p.root());
  ASSERT_TRUE(owner.ok());
  auto first = so::load_whole(*owner, p.root());
  ASSERT_TRUE(first.ok()) << first.message();
  auto second = so::load_whole(p.root());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->issues, first->issues);
  EXPECT_EQ((*owner)->full_loads.load(), 2u);

  // A write of the store past the owner is seen by the next load: no copy is kept.
  p.write_issues({{"ISS-01", "changed"}, {"ISS-02", "two"}});
  auto third = so::load_whole(*owner, p.root());
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third->issues[0].title, "changed");
  EXPECT_EQ((*owner)->full_loads.load(), 3u);

  // A failing load leaves the count alone.
  morvex_test::TempRepo bare;
  EXPECT_FALSE(so::load_whole(*owner, bare.root).ok());
  EXPECT_EQ((*owner)->full_loads.load(), 3u);
}

TEST(StoreOwnerCache, OnlyAResidentOwnerQueuesMissingEmbeddings) {
  for (const bool resident : {false, true}) {
    SCOPED_TRACE(resident);
    Project p(std::vector<IssueSpec>{{"ISS-01", "the cat"}});
    p.install_model();
    auto owner = so::start(p.root());
    ASSERT_TRUE(owner.ok());
    (*owner)->resident = resident;
    so::queue_missing_embeddings(*owner);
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

TEST(StoreOwnerCache, NoWholeLoadForEmbeddingsWhileTheModelWouldNotLoad) {
  Project p(std::vector<IssueSpec>{{"ISS-01", "the cat"}});
  auto owner = so::start(p.root());
  ASSERT_TRUE(owner.ok());
  (*owner)->resident = true;
  (*owner)->embed_model_missing = true;
  const std::uint64_t loads = (*owner)->full_loads.load();
  so::queue_missing_embeddings(*owner);
  EXPECT_EQ((*owner)->full_loads.load(), loads);
  {
    base::poison_lock::Guard guard((*owner)->embed);
    EXPECT_FALSE((*owner)->embed_sender.has_value());
  }
  // The model there again (a task found it): the worker reads the store once and makes
  // the missing embedding.
  p.install_model();
  (*owner)->embed_model_missing = false;
  so::queue_missing_embeddings(*owner);
  EXPECT_TRUE(Project::eventually([&] { return p.read_cache().entries.count("ISS-01") == 1; }));
  EXPECT_EQ((*owner)->full_loads.load(), loads + 1);
}

}  // namespace
