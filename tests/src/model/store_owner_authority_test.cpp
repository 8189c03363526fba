// The ownership-authority save against a local bare origin: confirmed, unreachable, and
// lost to another writer whose commit a post-receive hook puts in place of ours, the
// working records then the winner's.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "src/model/git_remote/store.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/workspace_fixture.hpp"
#include "tests/src/model/git_remote/store_sharing_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace container = olvet::model::project_store::container;
namespace types = olvet::model::project_store::types;
namespace store = olvet::model::git_remote::store;
using git_test::git;
using olvet::model::workspace::Workspace;
using sharing_test::Clone;
using sharing_test::Origin;

using workspace_test::demo_store;

// A failed ASSERT here leaves only this helper, not the calling test, which then goes on with an
// unpublished store.
void publish_store(const Clone& c) {
  ASSERT_TRUE(container::save_raw(demo_store(), c.root).ok());
  ASSERT_TRUE(store::commit_store_mutation(c.root, "store").ok());
}

TEST(OwnershipAuthority, ConfirmedByOriginWithTheIdsInTheCommitMessage) {
  Origin origin;
  Clone a(origin);
  publish_store(a);
  // Origin and clone start level, so the same comparison after the save would also hold if nothing
  // had moved. It is the commit message further down that proves a new commit.
  ASSERT_EQ(origin.tip(), a.tip());
  auto ws = Workspace::load(a.root).value();
  ws.issues[0].owner_id = "ann";
  // Two owner changes in one save end in one commit that names both ids. The title edit on the
  // second issue travels with them and adds nothing to the message.
  ws.issues[1].owner_id = "bob";
  ws.issues[1].title = "also retitled";
  const auto saved = ws.save();
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(origin.tip(), a.tip());
  EXPECT_EQ(git(a.root, {"log", "-1", "--format=%s", "refs/olvet/store"}),
            "chore(olvet): authority-confirmed ownership mutation (ISS-01,ISS-02)");
  EXPECT_EQ(container::load(a.root).value().issues.entries[1].owner_id, "bob");
}

TEST(OwnershipAuthority, AnUnreachableOriginRefusesBeforeWriting) {
  Origin origin;
  Clone a(origin);
  publish_store(a);
  auto ws = Workspace::load(a.root).value();
  // The remote is broken only after the store is published and loaded, so the save is the one step
  // that meets the missing origin.
  git(a.root, {"remote", "set-url", "origin", "/nonexistent/origin"});
  ws.issues[0].owner_id = "ann";
  const std::string message = ws.save().message();
  EXPECT_TRUE(message.starts_with("ownership authority is unavailable; configured remote must confirm the transition: "))
      << message;
  // Read back from disk: the in-memory owner "ann" never reached the store.
  EXPECT_EQ(container::load(a.root).value().issues.entries[0].owner_id, std::nullopt);
}

// With or without local work saved before the refused change and committed with it: only
// such work is kept aside under refs/olvet/pending/.
class OwnershipAuthorityLostLongTest : public ::testing::TestWithParam<bool> {};

// Builds the race by hand. Origin holds b's commit as refs/olvet/other, and the hook moves
// refs/olvet/store onto it right after a push is accepted, so a's push goes through and yet origin
// ends at b's commit.
TEST_P(OwnershipAuthorityLostLongTest, AnotherWriterWinsAndNothingOfTheCandidateStays) {
  const bool earlier_local_work = GetParam();
  Origin origin;
  Clone a(origin);
  publish_store(a);
  // The other writer's commit, known to origin under another name for the hook to use.
  Clone b(origin);
  auto theirs = Workspace::load(b.root);
  ASSERT_TRUE(theirs.ok()) << theirs.message();
  theirs->issues[1].title = "their title";
  theirs->issues[0].title = "their title of the claimed issue";  // the record both change
  ASSERT_TRUE(theirs->save().ok());
  // With origin out of reach, b's commit stays in its own clone and origin's store ref remains
  // where a published it. The status is dropped for that reason, and the explicit push below
  // delivers the commit under the other name.
  git(b.root, {"remote", "set-url", "origin", "/nonexistent/origin"});
  (void)store::commit_store_mutation(b.root, "theirs");
  git(b.root, {"remote", "set-url", "origin", origin.root.string()});
  git(b.root, {"push", "-q", "origin", "refs/olvet/store:refs/olvet/other"});
  const std::string their_tip = b.tip();
  const fs::path hook = origin.root / "hooks/post-receive";
  {
    // The inner block closes the stream, so the whole script is on disk before any push can run
    // it.
    std::ofstream out(hook);
    out << "#!/bin/sh\ngit update-ref refs/olvet/store refs/olvet/other\n";
  }
  // Git runs a hook only when it is executable. The hook comes after b's push because it would
  // fire on that one too.
  fs::permissions(hook, fs::perms::owner_all, fs::perm_options::add);

  if (earlier_local_work) {
    // Saved here but never committed: the ownership change's commit carries it along.
    auto earlier = Workspace::load(a.root).value();
    earlier.issues.push_back(earlier.issues[1]);
    earlier.issues.back().id = "ISS-04";
    ASSERT_TRUE(earlier.save().ok());
  }
  auto ws = Workspace::load(a.root).value();
  ws.issues[0].owner_id = "ann";
  // Copied after the owner was set, so ISS-03 carries "ann" as well.
  ws.issues.push_back(ws.issues[0]);
  ws.issues.back().id = "ISS-03";  // a record the candidate adds
  const std::string message = ws.save().message();
  const std::string pending_refs = git(a.root, {"for-each-ref", "--format=%(refname)", "refs/olvet/pending/"});
  if (earlier_local_work) {
    EXPECT_TRUE(message.starts_with("ownership CAS not confirmed: another writer won the expected-old store CAS; "
                                    "rejected candidate, which also holds earlier local changes, preserved at "
                                    "refs/olvet/pending/ownership/"))
        << message;
    // The ref name ends the message, so the rest of the string is the whole name. Its equality
    // with the listing also shows that exactly one pending ref exists.
    const std::string pending = message.substr(message.find("refs/olvet/pending/"));
    EXPECT_EQ(pending_refs, pending);
    // ls-tree prints the path only if the kept commit contains it, which proves that the earlier
    // local work can be recovered from there.
    EXPECT_EQ(git(a.root, {"ls-tree", "--name-only", pending, ".olvet/records/issues/ISS-04.rec"}),
              ".olvet/records/issues/ISS-04.rec");
  } else {
    EXPECT_EQ(message, "ownership CAS not confirmed: another writer won the expected-old store CAS; nothing of this "
                       "change was published");
    EXPECT_EQ(pending_refs, "") << "nothing in the refused change is needed";
  }
  EXPECT_EQ(a.tip(), their_tip);
  const auto on_disk = container::load(a.root).value();
  // Stops the test before the indexing below could run past the end.
  ASSERT_GE(on_disk.issues.entries.size(), 2u);
  EXPECT_EQ(on_disk.issues.entries[0].owner_id, std::nullopt);
  EXPECT_EQ(on_disk.issues.entries[0].title, "their title of the claimed issue") << "the winner's record, not ours";
  EXPECT_EQ(on_disk.issues.entries[1].title, "their title");
  for (const auto& issue : on_disk.issues.entries) EXPECT_NE(issue.issue_id, "ISS-03") << "the refused record is gone";
  // The baseline still counts what was loaded, two issues or three with ISS-04, and leaves out the
  // refused ISS-03.
  EXPECT_EQ(ws.baseline.issues.size(), earlier_local_work ? 3u : 2u) << "a refused save keeps the baseline";
}

INSTANTIATE_TEST_SUITE_P(EarlierLocalWork, OwnershipAuthorityLostLongTest, ::testing::Bool());

}  // namespace
