/*
 * Checks the durability state of a project, which is derived from three things: whether there is a
 * repository, the address of its origin, and the publish watermarks recorded beside it. One test
 * pins the word and the sentence shown for each state. The other walks a single repository from no
 * remote through a series of watermarks to a changed origin address, so its steps depend on their
 * order.
 */
#include "src/model/durability_state.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/model/git_remote/git_fixture.hpp"
#include "src/model/publish_state.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace ds = olvet::model::durability_state;
namespace ps = olvet::model::publish_state;
using ds::DurabilityState;
using git_test::git;
using git_test::GitRepo;
using morvex_test::TempRepo;

TEST(DurabilityState, EachStateHasItsSentence) {
  struct Case {
    DurabilityState state;
    const char* word;
    std::string sentence;
  } cases[] = {
      {DurabilityState::NoRepository, "no_repository",
       "This folder has no history yet, so there is no record of what changed and nothing to undo to."},
      {DurabilityState::LocalOnly, "local_only",
       "Full history is saved on this computer, so you can undo and see what changed. Nothing is copied anywhere "
       "else \xE2\x80\x94 if this drive fails, the project is gone."},
      {DurabilityState::RemoteNotReached, "remote_not_reached",
       "Full history is saved on this computer, and a backup location (origin) is set up \xE2\x80\x94 but nothing "
       "has been copied there yet, so if this drive fails the project is still gone."},
      {DurabilityState::BackupUnconfirmed, "backup_unconfirmed",
       "Full history is saved on this computer, and a backup location (origin) is set up. Something was copied out "
       "earlier, but nothing recorded where it went, so it cannot be confirmed as a copy at origin \xE2\x80\x94 if "
       "this drive fails, the project may be gone."},
      {DurabilityState::BackedUp, "backed_up", "History is saved on this computer and copied to origin."},
  };
  for (const auto& c : cases) {
    // The remote's name is passed in and appears in the sentences of the three states that have a
    // remote; the first two do not mention it.
    EXPECT_EQ(ds::consequence(c.state, "origin"), c.sentence) << c.word;
    EXPECT_EQ(base::enum_words::word(c.state), c.word);
  }
}

TEST(DurabilityState, DerivedFromTheRepositoryAndTheWatermarks) {
  TempRepo outside;
  EXPECT_EQ(ds::durability_state_of(outside.root), DurabilityState::NoRepository);

  GitRepo repo;
  // A repository with no remote yet; the origin is added only after this check.
  EXPECT_EQ(ds::durability_state_of(repo.root), DurabilityState::LocalOnly);
  // The test creates neither repository. What matters is whether the address in a watermark equals
  // the one origin has now.
  const std::string old_url = (repo.root / "old.git").string();
  const std::string new_url = (repo.root / "new.git").string();
  git(repo.root, {"remote", "add", "origin", old_url});
  repo.mkdir("sub");

  using W = ps::PublishWatermarks;
  using M = ps::RefWatermark;
  // The watermarks are given by position: main branch pushed, store pushed, store fetched, and a
  // fourth left empty throughout. Each holds a commit, a time and an optional address. An empty
  // commit on a fetch means that origin was reached but had no store.
  struct Case {
    const char* name;
    W watermarks;
    DurabilityState state;
  } cases[] = {
      {"no watermarks", W{}, DurabilityState::RemoteNotReached},
      {"store pushed to the present address", W{std::nullopt, M{"abc", "t", old_url}, std::nullopt, std::nullopt},
       DurabilityState::BackedUp},
      {"store pushed without an address", W{std::nullopt, M{"abc", "t", std::nullopt}, std::nullopt, std::nullopt},
       DurabilityState::BackupUnconfirmed},
      {"store fetched without an address", W{std::nullopt, std::nullopt, M{"abc", "t", std::nullopt}, std::nullopt},
       DurabilityState::BackupUnconfirmed},
      {"fetched at the present address and no store there",
       W{std::nullopt, std::nullopt, M{"", "t", old_url}, std::nullopt}, DurabilityState::RemoteNotReached},
      {"only the main branch pushed", W{M{"abc", "t", old_url}, std::nullopt, std::nullopt, std::nullopt},
       DurabilityState::RemoteNotReached},
  };
  for (const auto& c : cases) {
    // Each case writes its own full set of watermarks into the same repository, so no case builds
    // on the one before.
    ASSERT_TRUE(ps::write_watermarks(repo.root, c.watermarks).ok());
    EXPECT_EQ(ds::durability_state_of(repo.root), c.state) << c.name;
    // The state must also be found from a folder below the root.
    EXPECT_EQ(ds::durability_state_of(repo.root / "sub"), c.state) << c.name << " (from a sub-folder)";
  }

  // origin re-pointed after both the push and the fetch: neither address matches any more.
  ASSERT_TRUE(ps::write_watermarks(repo.root, W{std::nullopt, M{"abc", "t", old_url}, M{"abc", "t", old_url}, std::nullopt}).ok());
  git(repo.root, {"remote", "set-url", "origin", new_url});
  // An address that is recorded but different counts as not reached; only a missing address gives
  // the unconfirmed state.
  EXPECT_EQ(ds::durability_state_of(repo.root), DurabilityState::RemoteNotReached);
  // Only the commit is passed. The state turns to backed up because the fetch is noted against the
  // address origin has now, which is the new one.
  ps::record_store_fetch(repo.root, "def");
  EXPECT_EQ(ds::durability_state_of(repo.root), DurabilityState::BackedUp);
}
