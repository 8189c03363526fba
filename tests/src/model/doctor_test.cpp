// The store doctor on repositories with a bare origin: what it finds, and what its one
// bounded repair does and refuses.
#include "src/model/doctor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "base/src/atomic_file.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/project_store/container.hpp"
#include "tests/src/model/git_remote/origin_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace fs = std::filesystem;
namespace dr = olvet::model::doctor;
namespace gs = olvet::model::git_remote::store;
using git_test::git;
using olvet::model::git_remote::store_drift::StoreDrift;
using olvet::model::project_store::plan_types::NamedPlanRecord;
using olvet::model::project_store::plan_types::PlanEntryStore;

namespace {

// An origin fixture whose store holds ISS-01 and ISS-02, committed and pushed, so that
// everything starts published and in sync.
struct Published : git_test::OriginFixture {
  // As a member it is set up before the constructor's body runs, so the first publish already
  // happens under it. The 30000 milliseconds equal the 30 seconds that `publish` passes itself.
  morvex_test::EnvGuard push_limit{"OLVET_STORE_PUSH_TIMEOUT_MS", "30000"};
  // Saving only writes the files under the root; `publish` then commits them to the store ref and
  // pushes. A test that needs special plan entries passes its own store, so that those are
  // published too.
  explicit Published(olvet::model::project_store::types::ProjectStore store = workspace_test::demo_store(2)) {
    EXPECT_TRUE(olvet::model::project_store::container::save_raw(store, root).ok());
    publish();
  }
  // The ASSERT leaves only this function. A test goes on after a failed publish, with the failure
  // recorded.
  void publish() const {
    const auto done = gs::commit_store_mutation_inner_with_timeout(root, "store change", false, std::chrono::seconds(30));
    ASSERT_TRUE(done.ok()) << done.message();
  }
  // The store's history lives on its own ref, apart from the branches, so tests compare this tip
  // to see whether a heal has snapshotted anything.
  std::string store_tip() const { return git(root, {"rev-parse", "refs/olvet/store"}); }
};

// Flattens each reference to "plan issue", so that one comparison covers both the contents and the
// order.
std::vector<std::string> lines_of(const std::vector<dr::DanglingRef>& refs) {
  std::vector<std::string> out;
  for (const auto& r : refs) out.push_back(r.plan + " " + r.issue_id);
  return out;
}

}  // namespace

TEST(Doctor, HealthyWhenPublishedAndInSync) {
  Published repo;
  const auto report = dr::diagnose(repo.root);
  ASSERT_TRUE(report.ok()) << report.message();
  EXPECT_EQ(report->store_drift, StoreDrift::InSync);
  EXPECT_TRUE(report->ahead.empty()) << "a count of 0 adds nothing";
  EXPECT_TRUE(dr::is_healthy(*report));
  EXPECT_TRUE(dr::ref_exists(repo.root, "refs/heads/main"));
  // A name that git could take for an option must not pass as an existing ref.
  EXPECT_FALSE(dr::ref_exists(repo.root, "--all"));
}

TEST(Doctor, DanglingPlanEntriesOfLocalIssuesOnly) {
  auto store = workspace_test::demo_store(1);
  // The store holds only ISS-01. "LOCAL" shows that the project name is compared without regard to
  // case, so ISS-09 is dangling. ISS-08 belongs to "core", another project, whose issues cannot be
  // judged from here, and is left out.
  store.plan.entries = {PlanEntryStore{"", "local", "ISS-01", 0}, PlanEntryStore{"", "LOCAL", "ISS-09", 1},
                        PlanEntryStore{"", "core", "ISS-08", 2}};
  // The second plan differs in its flag, which is true, and its entries are checked all the same.
  store.named_plans.plans = {NamedPlanRecord{"plan-1", "Next", {PlanEntryStore{"", "Local", "ISS-07", 0}}, false, {}},
                             NamedPlanRecord{"plan-2", "Old", {PlanEntryStore{"", "local", "ISS-06", 0}}, true, {}}};
  Published repo(store);
  const auto report = dr::diagnose(repo.root);
  ASSERT_TRUE(report.ok()) << report.message();
  // Entries of the main plan are listed under "Backlog" and come first; those of named plans
  // follow under the plan's title.
  EXPECT_EQ(lines_of(report->dangling_plan_refs), (std::vector<std::string>{"Backlog ISS-09", "Next ISS-07", "Old ISS-06"}));
  EXPECT_FALSE(dr::is_healthy(*report));
}

TEST(Doctor, UnreadableStoreStillReportsTheRest) {
  Published repo;
  // This commit gives the report something to find that does not depend on reading the store.
  git_test::OriginFixture::commit_file(repo.root, "b.txt", "b\n", "unpushed");
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / ".olvet/store.meta", "garbage").ok());
  // `-f` adds the file even where ignore rules cover `.olvet`. Being in the index is enough to
  // count as tracked; no commit is needed.
  git(repo.root, {"add", "-f", ".olvet/store.meta"});
  const auto report = dr::diagnose(repo.root);
  // A store that cannot be read is a finding inside the report and not an error of the diagnosis.
  ASSERT_TRUE(report.ok()) << report.message();
  ASSERT_TRUE(report->store_unreadable);
  EXPECT_FALSE(report->store_unreadable->empty());
  // Plan entries cannot be checked without a store, so the list stays empty and does not call
  // every entry dangling.
  EXPECT_TRUE(report->dangling_plan_refs.empty());
  EXPECT_EQ(report->tracked_store_paths, (std::vector<std::string>{".olvet/store.meta"}));
  EXPECT_EQ(report->ahead, (std::vector<dr::RefAhead>{{"refs/heads/main", "refs/remotes/origin/main", 1}}));
}

TEST(Doctor, RefsAheadOfTheirRemoteTrackingRefs) {
  Published repo;
  git_test::OriginFixture::commit_file(repo.root, "b.txt", "b\n", "one");
  git_test::OriginFixture::commit_file(repo.root, "c.txt", "c\n", "two");
  const std::string store_before = repo.store_tip();
  // Makes a commit on top of the store's tip with the very same tree, leaving the work tree alone.
  // The ref is thus ahead by one commit although no content differs: the count is of commits, not
  // of changes.
  const std::string unpushed = git(repo.root, {"commit-tree", store_before + "^{tree}", "-p", store_before, "-m", "local"});
  // Only the local ref moves; the remote-tracking one stays at the published commit.
  git(repo.root, {"update-ref", "refs/olvet/store", unpushed});
  auto report = dr::diagnose(repo.root);
  ASSERT_TRUE(report.ok());
  // The integration branch comes first, then the store ref, each with its own count.
  EXPECT_EQ(report->ahead, (std::vector<dr::RefAhead>{{"refs/heads/main", "refs/remotes/origin/main", 2},
                                                      {"refs/olvet/store", "refs/olvet/remotes/origin/store", 1}}));
  // Without the remote-tracking main there is no branch pair.
  git(repo.root, {"update-ref", "-d", "refs/remotes/origin/main"});
  report = dr::diagnose(repo.root);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->ahead, (std::vector<dr::RefAhead>{{"refs/olvet/store", "refs/olvet/remotes/origin/store", 1}}));
}

TEST(Doctor, AMasterOnlyRepositoryComparesItsIntegrationBranch) {
  Published repo;
  git(repo.root, {"branch", "-m", "main", "master"});
  // The push also creates refs/remotes/origin/master. Without that ref there would be nothing to
  // compare the branch with.
  git(repo.root, {"push", "-q", "-u", "origin", "master"});
  git_test::OriginFixture::commit_file(repo.root, "b.txt", "b\n", "unpushed");
  const auto report = dr::diagnose(repo.root);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->ahead, (std::vector<dr::RefAhead>{{"refs/heads/master", "refs/remotes/origin/master", 1}}));
  // The heal publishes that branch.
  const auto healed = dr::heal(repo.root, *report);
  ASSERT_TRUE(healed.ok()) << healed.message();
  EXPECT_EQ(healed->publish, "Pushed");
  // The unpushed commit has reached origin, so the heal publishes the branch along with the store.
  EXPECT_EQ(repo.origin_ref("refs/heads/master"), repo.head(repo.root));
}

TEST(Doctor, HealRestoresAnEmptiedRecordOrRefusesItAndTouchesNothing) {
  Published repo;
  // Kept with its exact bytes, so that the restored file can be compared with them later.
  const fs::path record = workspace_test::issue_file(repo.root, "ISS-01");
  const std::string intact = git_test::file_text(record);
  ASSERT_TRUE(base::atomic_file::write_file_atomic(record, "").ok());
  auto report = dr::diagnose(repo.root);
  ASSERT_TRUE(report.ok());
  // One emptied file shows up in both lists: as a record that lost its contents and as one that
  // cannot be read.
  ASSERT_EQ(report->zero_byte_regressions.size(), 1u);
  ASSERT_EQ(report->quarantined_records.size(), 1u);
  // The heal asks again: a report that lists none still restores it.
  report->zero_byte_regressions.clear();
  report->quarantined_records.clear();
  const auto healed = dr::heal(repo.root, *report);
  ASSERT_TRUE(healed.ok()) << healed.message();
  ASSERT_EQ(healed->restored_records.size(), 1u);
  // Paths of restored records start at the repository root, so they include `.olvet/`.
  EXPECT_EQ(healed->restored_records[0].path, ".olvet/records/issues/ISS-01.rec");
  EXPECT_TRUE(healed->refused_zero_byte_regressions.empty());
  EXPECT_EQ(git_test::file_text(record), intact);
  // The damaged file is moved aside and not deleted, and here it is still empty.
  EXPECT_EQ(git_test::file_text(repo.root / healed->restored_records[0].set_aside), "");
  // Equal blob ids mean equal bytes, so this compares the record on the local store ref with the
  // one on origin's tip without reading either.
  EXPECT_EQ(git(repo.root, {"rev-parse", "refs/olvet/store:.olvet/records/issues/ISS-01.rec"}),
            git(repo.root, {"rev-parse", repo.origin_ref("refs/olvet/store") + ":.olvet/records/issues/ISS-01.rec"}))
      << "origin keeps the intact record";

  // A store whose whole history holds only unreadable copies: refused, named, nothing moves.
  const std::vector<std::pair<std::string, std::string>> index{{"GIT_INDEX_FILE", (repo.place.root / "idx").string()}};
  git(repo.root, {"read-tree", "refs/olvet/store"}, index);
  // Stores the text of a.txt as a blob. It stands in for the record below, where it is not empty
  // but cannot be read as one.
  const std::string garbage = git(repo.root, {"hash-object", "-w", (repo.root / "a.txt").string()});
  git(repo.root, {"update-index", "--cacheinfo", "100644," + garbage + ",.olvet/records/issues/ISS-01.rec"}, index);
  const std::string tree = git(repo.root, {"write-tree"}, index);
  // The commit gets no parent, so no earlier, intact copy can be reached from the store ref. The
  // same damage with a parent would be restorable.
  git(repo.root, {"update-ref", "refs/olvet/store", git(repo.root, {"commit-tree", tree, "-m", "damaged root"})});
  ASSERT_TRUE(base::atomic_file::write_file_atomic(record, "").ok());
  const std::string tip = repo.store_tip();
  const std::string head = repo.head(repo.root);
  // The report is still the one with its lists cleared, so the refusal too comes from what the
  // heal finds itself.
  const auto refused = dr::heal(repo.root, *report);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find(".olvet/records/issues/ISS-01.rec"), std::string::npos) << refused.message();
  EXPECT_NE(refused.message().find("nothing was snapshotted or published"), std::string::npos) << refused.message();
  // A refusal has to come before any change: the store ref, the branch and the emptied file must
  // all be as they were.
  EXPECT_EQ(repo.store_tip(), tip);
  EXPECT_EQ(repo.head(repo.root), head);
  EXPECT_EQ(git_test::file_text(record), "");
}

TEST(Doctor, HealUntracksThenStopsAtAFailingStep) {
  Published repo;
  git(repo.root, {"add", "-f", ".olvet/store.meta"});
  // With the file committed on main, clearing the index alone is not enough; the heal must commit
  // its removal there.
  git(repo.root, {"commit", "-q", "-m", "tracked store"});
  auto report = dr::diagnose(repo.root);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->tracked_store_paths, (std::vector<std::string>{".olvet/store.meta"}));

  // On another branch the untrack refuses: the heal fails with its message and goes no further.
  git(repo.root, {"checkout", "-q", "-b", "side"});
  // Taken before the failing heal, to show that the later snapshot step was not reached.
  const std::string tip = repo.store_tip();
  // The report is reused on purpose. The tracked path is still listed, and only the branch checked
  // out has changed.
  auto failed = dr::heal(repo.root, *report);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(),
            "doctor --fix refuses to untrack .olvet while HEAD is on 'side'; switch the main worktree to 'main' and "
            "retry");
  EXPECT_EQ(repo.store_tip(), tip);

  // On main it untracks, re-snapshots and publishes.
  git(repo.root, {"checkout", "-q", "main"});
  const auto healed = dr::heal(repo.root, *report);
  ASSERT_TRUE(healed.ok()) << healed.message();
  EXPECT_EQ(healed->untracked_paths, (std::vector<std::string>{".olvet/store.meta"}));
  EXPECT_TRUE(healed->resnapshotted);
  EXPECT_EQ(healed->publish, "Pushed");
  // Nothing under `.olvet` is left in the index, while the final diagnosis shows that the store
  // itself is still readable.
  EXPECT_EQ(git(repo.root, {"ls-files", "--", ".olvet"}), "");
  const auto after = dr::diagnose(repo.root);
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(dr::is_healthy(*after));
}

TEST(Doctor, HealReconcilesABehindStoreInsteadOfSnapshottingIt) {
  Published repo;
  // A second clone takes the published store, adds ISS-03 and publishes it.
  const fs::path other = repo.clone("other");
  // A clone brings only the branches and tags, so the store ref has to be fetched by name into its
  // remote-tracking place.
  git(other, {"fetch", "-q", "origin", "+refs/olvet/store:refs/olvet/remotes/origin/store"});
  // The order counts: the local store ref is brought up to the fetched one first, and the store's
  // files are then written out from it. Loading the store below needs those files.
  ASSERT_TRUE(olvet::model::git_remote::store_sync::reconcile_store_if_behind(other).ok());
  ASSERT_TRUE(olvet::model::git_remote::store_drift::materialize_store_if_absent(other).ok());
  auto store = olvet::model::project_store::container::load(other);
  ASSERT_TRUE(store.ok()) << store.message();
  // Copying an existing entry gives a valid issue with only the id to change.
  auto third = store->issues.entries.front();
  third.issue_id = "ISS-03";
  store->issues.entries.push_back(third);
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(*store, other).ok());
  const auto pushed = gs::commit_store_mutation_inner_with_timeout(other, "from other", false, std::chrono::seconds(30));
  ASSERT_TRUE(pushed.ok()) << pushed.message();
  // Updates only the remote-tracking ref. The repository's own store ref and files stay behind,
  // which is the state this test needs.
  git(repo.root, {"fetch", "-q", "origin", "+refs/olvet/store:refs/olvet/remotes/origin/store"});
  // The id of the other clone's commit. The heal must end exactly here; a snapshot of the old
  // files would have made a new commit with a different id.
  const std::string remote_tip = git(repo.root, {"rev-parse", "refs/olvet/remotes/origin/store"});

  const auto report = dr::diagnose(repo.root);
  ASSERT_TRUE(report.ok());
  const auto healed = dr::heal(repo.root, *report);
  ASSERT_TRUE(healed.ok()) << healed.message();
  EXPECT_TRUE(healed->reconciled_from_ref);
  EXPECT_FALSE(healed->resnapshotted);
  EXPECT_EQ(repo.store_tip(), remote_tip) << "nothing was snapshotted over the fetched tip";
  // Moving the ref is not enough: the files on disk must have caught up as well, or the next
  // snapshot would drop ISS-03 again.
  EXPECT_TRUE(fs::exists(workspace_test::issue_file(repo.root, "ISS-03")));
}

TEST(Doctor, AFailedPublishLeavesTheHealSuccessful) {
  Published repo;
  // The address now names a folder that does not exist, so a push fails at once, without a network
  // or a wait.
  git(repo.root, {"remote", "set-url", "origin", (repo.place.root / "gone.git").string()});
  git_test::OriginFixture::commit_file(repo.root, "b.txt", "b\n", "unpushed");
  const auto report = dr::diagnose(repo.root);
  ASSERT_TRUE(report.ok());
  const auto healed = dr::heal(repo.root, *report);
  ASSERT_TRUE(healed.ok()) << healed.message();
  // The local snapshot does not depend on the remote. Losing the push therefore leaves the heal
  // successful and shows only in the publish text.
  EXPECT_TRUE(healed->resnapshotted);
  // Only the beginning is compared, as the reason quotes git's own message.
  EXPECT_TRUE(healed->publish.starts_with("Deferred(\"")) << healed->publish;
}

TEST(StoreSyncOutcomeQuoted, NamesWithQuotedData) {
  using O = gs::StoreSyncOutcome;
  EXPECT_EQ(gs::store_sync_outcome_quoted_text(O{O::Pushed{}}), "Pushed");
  EXPECT_EQ(gs::store_sync_outcome_quoted_text(O{O::NoRemote{}}), "NoRemote");
  EXPECT_EQ(gs::store_sync_outcome_quoted_text(O{O::Deferred{"push \"x\" failed: a\\b"}}),
            R"(Deferred("push \"x\" failed: a\\b"))");
  // Each path is quoted on its own, so a quote inside a name cannot be mistaken for the end of an
  // entry.
  EXPECT_EQ(gs::store_sync_outcome_quoted_text(O{O::Conflict{{".olvet/a.rec", "q\"b"}}}),
            R"(Conflict([".olvet/a.rec", "q\"b"]))");
  // A conflict without paths keeps its brackets, which tells an empty list from an outcome that
  // carries no data.
  EXPECT_EQ(gs::store_sync_outcome_quoted_text(O{O::Conflict{}}), "Conflict([])");
  // The unquoted form stays as its own callers know it.
  EXPECT_EQ(gs::store_sync_outcome_text(O{O::Deferred{"d"}}), "Deferred(d)");
}

// Damage that an older heal already committed and pushed: the restore reaches back past
// the store ref's tip to the last copy that verifies, and a fresh load lists it again.
TEST(Doctor, HealRestoresARecordDamagedOnTheStoreRefFromItsHistory) {
  Published repo;
  const fs::path second = workspace_test::issue_file(repo.root, "ISS-02");
  // The blob id of the good record, noted before the damage so that the restored one can be
  // compared with it.
  const std::string intact = git(repo.root, {"rev-parse", "refs/olvet/store:.olvet/records/issues/ISS-02.rec"});
  ASSERT_TRUE(base::atomic_file::write_file_atomic(second, "").ok());
  // Publishing the emptied file puts the damage on the local store ref and on origin alike. The
  // tip then no longer holds a good copy, and only its parent does.
  repo.publish();
  // Hashing /dev/null gives the id of the empty blob without writing that id into the test.
  ASSERT_EQ(git(repo.root, {"rev-parse", "refs/olvet/store:.olvet/records/issues/ISS-02.rec"}),
            git(repo.root, {"hash-object", "/dev/null"}))
      << "the empty file is on the store ref's tip";

  const auto report = dr::diagnose(repo.root);
  ASSERT_TRUE(report.ok()) << report.message();
  ASSERT_EQ(report->quarantined_records.size(), 1u);
  // Here the path is relative to the store folder, while the restored record below is named from
  // the repository root.
  EXPECT_EQ(report->quarantined_records[0].path, "records/issues/ISS-02.rec");
  EXPECT_TRUE(report->dangling_plan_refs.empty());
  EXPECT_FALSE(dr::is_healthy(*report));

  const auto healed = dr::heal(repo.root, *report);
  ASSERT_TRUE(healed.ok()) << healed.message();
  ASSERT_EQ(healed->restored_records.size(), 1u);
  EXPECT_EQ(healed->restored_records[0].path, ".olvet/records/issues/ISS-02.rec");
  // A suffix follows the record's own path, so only the part before it is compared.
  EXPECT_TRUE(healed->restored_records[0].set_aside.starts_with(".olvet/quarantine/records/issues/ISS-02.rec."))
      << healed->restored_records[0].set_aside;
  EXPECT_EQ(git(repo.root, {"rev-parse", "refs/olvet/store:.olvet/records/issues/ISS-02.rec"}), intact);
  // Asked in origin itself: the repaired record must have been pushed as well, or another clone
  // would fetch the empty one.
  EXPECT_EQ(git(repo.origin, {"rev-parse", "refs/olvet/store:.olvet/records/issues/ISS-02.rec"}), intact);
  auto store = olvet::model::project_store::container::load(repo.root);
  ASSERT_TRUE(store.ok()) << store.message();
  // A new load must accept the restored file by itself, which shows that the record on disk is
  // whole and not merely removed from a list.
  EXPECT_TRUE(store->quarantined_records.empty());
  EXPECT_EQ(store->issues.entries.size(), 2u);
  const auto after = dr::diagnose(repo.root);
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(dr::is_healthy(*after));
}
