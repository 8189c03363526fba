// The store owner on real repositories: one owner per repository, generations counted and
// announced in order, failures that move nothing, and a poisoned write queue.
#include "src/model/store_owner.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "src/model/project_store/container.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace owner = olvet::model::store_owner;
namespace container = olvet::model::project_store::container;
namespace types = olvet::model::project_store::types;
using base::broadcast::Empty;
using git_test::GitRepo;

// A failed ASSERT ends only this helper; the calling test continues without a store.
void make_store(const fs::path& root) {
  ASSERT_TRUE(container::save_raw(types::ProjectStore::create("demo", "Demo"), root).ok());
}

TEST(StoreOwner, EveryPathOfOneRepositoryReachesOneOwner) {
  GitRepo repo;
  make_store(repo.root);
  fs::create_directories(repo.root / "sub/deeper");
  // The worktree lies beside the repository, outside the folder the fixture made, so the test
  // removes it itself.
  const fs::path worktree = repo.root.parent_path() / (repo.root.filename().string() + "-wt");
  git_test::git(repo.root, {"worktree", "add", "-q", worktree.string()});
  auto a = owner::start(repo.root / "sub/deeper");
  auto b = owner::start(repo.root);
  auto c = owner::start(worktree);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  // Compares addresses: the three handles share one owner object.
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ(a->get(), c->get());
  // The first start came from sub/deeper, yet the owner's root is the folder that holds the store.
  EXPECT_EQ((*a)->root, repo.root);
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing out of the test.
  fs::remove_all(worktree, ec);

  // Without a store the owner keeps the first caller's path.
  GitRepo bare_repo;
  fs::create_directories(bare_repo.root / "x");
  auto d = owner::start(bare_repo.root / "x");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ((*d)->root, bare_repo.root / "x");
}

TEST(StoreOwner, GenerationsAreCountedAndAnnouncedInOrder) {
  GitRepo repo;
  make_store(repo.root);
  auto handle = owner::start(repo.root).value();
  // No subscriber yet: mutations still succeed, and their events are not seen later.
  ASSERT_TRUE(owner::mutate(repo.root, [] { return base::ok(); }).ok());
  // Subscribed after generation 1, so the first event this receiver can get is number 2.
  auto rx = handle->events.subscribe();
  EXPECT_EQ(owner::mutate(repo.root, [] { return base::Status(base::error("nope")); }).message(), "nope");
  // The failed mutation moved nothing: the count is still 1 from the one before it.
  EXPECT_EQ(handle->generation.load(), 1u);

  std::vector<std::thread> threads;
  // Protects the set itself, so that overlapping jobs would show up as a wrong count and not as a
  // data race.
  std::mutex seen_mutex;
  std::set<std::uint64_t> inside;
  for (int i = 0; i < 10; ++i) {
    threads.emplace_back([&] {
      auto value = owner::mutate(repo.root, [&]() -> base::Result<int> {
        std::lock_guard lock(seen_mutex);
        // Reads the generation before this mutation's own step. Run one at a time, the ten jobs
        // see 1 to 10; two that overlapped could read the same number and leave fewer than ten in
        // the set.
        inside.insert(handle->generation.load());
        return 7;
      });
      EXPECT_EQ(value.value(), 7);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(inside.size(), 10u) << "each mutation ran alone on the queue";
  // Generation 1 plus ten mutations ends at 11, and the events must arrive without a gap or a swap
  // whichever thread ran first.
  for (std::uint64_t expected = 2; expected <= 11; ++expected) {
    auto got = rx.try_recv();
    ASSERT_TRUE(std::holds_alternative<owner::StoreOwnerEvent>(got));
    EXPECT_EQ(std::get<owner::StoreOwnerEvent>(got), (owner::StoreOwnerEvent{repo.root, expected}));
  }
  // Nothing is left over, so the failed mutation announced nothing either.
  EXPECT_TRUE(std::holds_alternative<Empty>(rx.try_recv()));

  // The drain barrier: nothing to do, one generation announced.
  ASSERT_TRUE(owner::mutate(repo.root, [] { return base::ok(); }).ok());
  EXPECT_EQ(std::get<owner::StoreOwnerEvent>(rx.try_recv()).generation, 12u);
  // The path is spelled differently but reaches the same owner, and the reported root is the plain
  // one.
  const auto health = owner::health(repo.root / ".").value();
  EXPECT_EQ(health.completed_mutations, 12u);
  EXPECT_EQ(health.root, repo.root);
}

TEST(StoreOwner, AnExceptionPoisonsTheQueueForTheProcess) {
  GitRepo repo;
  make_store(repo.root);
  // The caller gets the original exception, and from then on the queue refuses even a mutation
  // that does nothing.
  EXPECT_THROW((void)owner::mutate(repo.root, []() -> base::Status { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_EQ(owner::mutate(repo.root, [] { return base::ok(); }).message(),
            "store owner write queue poisoned for " + repo.root.string());
  // The owner can still be reached after the fault, and neither the throwing nor the refused
  // mutation was counted.
  EXPECT_EQ(owner::start(repo.root).value()->generation.load(), 0u);
  // Asks about all owners of the process, without naming a repository.
  const auto defect = owner::resident_defect();
  ASSERT_TRUE(defect.has_value());
  // Owners of earlier tests are healthy, so the poisoned one is reported.
  EXPECT_EQ(defect->detail(), "the serial write queue for " + repo.root.string() +
                                  " is poisoned, so every store mutation is refused until this process is replaced");
}

}  // namespace

namespace {

TEST(StoreOwner, StoreWritesRunOnTheQueue) {
  GitRepo repo;
  const auto created = types::ProjectStore::create("demo", "Demo");
  ASSERT_TRUE(owner::save(created, repo.root).ok());
  auto loaded = container::load(repo.root).value();
  auto next = loaded;
  next.roadmap.sequence = {"API"};
  // Takes the state as loaded and the edited copy, so the two must stay separate objects.
  ASSERT_TRUE(owner::save_changes(repo.root, loaded, next).ok());
  EXPECT_EQ(container::load(repo.root).value().roadmap.sequence, std::vector<std::string>{"API"});
  ASSERT_TRUE(owner::update(repo.root, [](types::ProjectStore& s) {
                s.roadmap.sequence.push_back("UI");
                return base::ok();
              }).ok());
  EXPECT_EQ(owner::migrate_to_v3(repo.root).value(), true);
  // save, save_changes, update and migrate_to_v3 each count once, 4 in all; the direct container
  // loads in between do not pass through the queue.
  EXPECT_EQ(owner::health(repo.root).value().completed_mutations, 4u);
}

}  // namespace
