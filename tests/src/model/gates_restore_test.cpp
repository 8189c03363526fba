// Restore on real repositories with a bare origin: every refusal of the preview, the
// optimistic check on HEAD, the rewind with the issues it reopens, publishing, and a save
// that fails after the restore commit exists.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "src/model/gates.hpp"
#include "tests/src/model/gates_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace g = olvet::model::gates;
using gates_test::Issue;
using gates_test::Repo;
using gates_test::Status;
using Ids = std::vector<std::string>;

// Writes a file containing its own name, commits just that path and returns the new commit's id.
// Limiting the add to the path keeps other changes in the working tree out of the commit.
std::string commit_with(const fs::path& dir, const std::string& file, const std::string& message) {
  EXPECT_TRUE(base::atomic_file::write_file_atomic(dir / file, file + "\n").ok());
  git_test::git(dir, {"add", "-A", "--", file});
  git_test::git(dir, {"commit", "-q", "-m", message});
  return git_test::git(dir, {"rev-parse", "HEAD"});
}

// Builds a Done issue with a recorded landing. The commit and tree are stored without checking
// that they belong together, which lets tests record identities that do not hold.
Issue landed(std::string id, const std::string& commit, const std::string& tree) {
  Issue i = gates_test::issue(std::move(id), Status::Done);
  i.set_land_fact(g::kLandCommitFact, commit);
  i.set_land_fact(g::kLandTreeFact, tree);
  return i;
}

// Keeps the order of the refusals, so comparisons with this list also fix the order in which they
// are reported.
std::vector<std::string> kinds(const std::vector<g::RestoreRefusal>& refusals) {
  std::vector<std::string> out;
  for (const auto& r : refusals) out.push_back(r.kind);
  return out;
}

// main: first, then ISS-01's landing, then two later commits naming ISS-02 and ISS-03; pushed.
struct History {
  std::unique_ptr<Repo> repo;
  // c1 is the oldest of the three and the usual restore target; tree1 is its tree, which a restore
  // from c3 has to bring back.
  std::string c1, c2, c3, tree1;
  // The commits come first because ISS-01 records c1 and tree1. With an origin, main is pushed
  // before the issues are written, so the branch starts level with its upstream.
  explicit History(bool with_origin = true, std::vector<Issue> extra = {}) {
    repo = std::make_unique<Repo>(std::vector<Issue>{}, with_origin);
    c1 = commit_with(repo->root, "one.txt", "feat: one\n\nIssue: ISS-01");
    tree1 = git_test::git(repo->root, {"rev-parse", "HEAD^{tree}"});
    c2 = commit_with(repo->root, "two.txt", "feat: two\n\nIssue: ISS-02");
    // Naming ISS-02 a second time, after ISS-03, lets the tests check both the order of the reopen
    // list and that an issue occurs in it once.
    c3 = commit_with(repo->root, "three.txt", "feat: three\n\nIssue: ISS-03\nIssue: ISS-02");
    if (with_origin) git_test::git(repo->root, {"push", "-q", "origin", "main"});
    std::vector<Issue> issues = {landed("ISS-01", c1, tree1), gates_test::issue("ISS-02", Status::Done),
                                 gates_test::issue("ISS-03", Status::Active), gates_test::issue("ISS-04", Status::Backlog)};
    issues.insert(issues.end(), extra.begin(), extra.end());
    repo->write_data([&](gates_test::Workspace& ws) { ws.issues = issues; });
  }
  // Loads the issues again on each call, so a preview sees what a test wrote to the store after
  // construction.
  base::Result<g::RestorePreviewVerdict> preview(const std::string& id) const {
    return g::restore_assessment(repo->load().issues, repo->root, id);
  }
};

TEST(RestorePreview, EveryRefusalInOrder) {
  History h;
  Repo& repo = *h.repo;
  // A valid object id that is not c1's tree. ISS-09 records it as its landing tree to cause a
  // mismatch; the side branch itself starts at c1.
  const std::string side_base = h.c2;
  git_test::git(repo.root, {"switch", "-q", "-c", "side", h.c1});
  const std::string side = commit_with(repo.root, "side.txt", "side");
  // HEAD must be back at c3 before the issues are written, because ISS-06 takes its tree from
  // HEAD.
  git_test::git(repo.root, {"switch", "-q", "main"});
  Issue single_prefix = gates_test::issue("ISS-05", Status::Done);
  // The keys are written straight into extra_fields instead of through set_land_fact. The ISS-05
  // case expects them not to count as a recorded identity.
  single_prefix.extra_fields = {{"olvet:land:commit", h.c1}, {"olvet:land:tree", h.tree1}};
  repo.write_data([&](gates_test::Workspace& ws) {
    ws.issues.push_back(landed("ISS-06", h.c3, git_test::git(repo.root, {"rev-parse", "HEAD^{tree}"})));
    ws.issues.push_back(landed("ISS-07", side, git_test::git(repo.root, {"rev-parse", "side^{tree}"})));
    ws.issues.push_back(landed("ISS-08", std::string(40, 'e'), h.tree1));
    ws.issues.push_back(landed("ISS-09", h.c1, side_base));
    ws.issues.push_back(single_prefix);
  });

  // ISS-06 landed as c3, which names no issue in a trailer: the rewind undoes its landing all the same.
  auto ok = h.preview("ISS-01");
  ASSERT_TRUE(ok.ok()) << ok.message();
  // The reopen list runs from the newest commit back: c3 gives ISS-03 and ISS-02, c2 names ISS-02
  // again and adds nothing, and ISS-06 follows through its recorded landing. ISS-03 is listed
  // although it is already Active, since the preview does not filter by status.
  EXPECT_EQ(gates_test::dumped(*ok),
            fmt::format(R"({{"changed_paths":["three.txt","two.txt"],"expected_head":"{}","issue_id":"ISS-01",)"
                        R"("refusals":[],"reopen_issue_ids":["ISS-03","ISS-02","ISS-06"],"status":"OK",)"
                        R"("target_commit":"{}",)"
                        R"("target_tree":"{}"}})",
                        h.c3, h.c1, h.tree1));

  struct Case {
    const char* id;
    Ids kinds;
    std::vector<std::string> details;
  };
  // Every case is built to fail one check alone. ISS-07 records its commit's true tree, so only
  // ancestry fails, while ISS-08 and ISS-09 share a kind and are told apart by their detail.
  const Case cases[] = {
      {"ISS-06", {"nothing_to_restore"}, {"HEAD is already at the recorded landing commit"}},
      {"ISS-07", {"non_ancestor_target"},
       {fmt::format("landing commit {} is not an ancestor of HEAD; a restore only rewinds along this branch's own "
                    "history (DEC-75)",
                    side)}},
      {"ISS-08", {"unverified_identity"},
       {fmt::format("recorded landing commit {} does not resolve in this repository", std::string(40, 'e'))}},
      {"ISS-09", {"unverified_identity"},
       {fmt::format("recorded landing tree {} does not match commit {}'s tree {}", side_base, h.c1, h.tree1)}},
      {"ISS-05", {"missing_identity"},
       {"issue ISS-05 has no recorded landing identity (olvet:land:commit/olvet:land:tree); there is nothing "
        "verifiable to restore to"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto v = h.preview(c.id);
    // A refusal is a successful result with status REFUSED; an error is kept for cases such as an
    // unknown id.
    ASSERT_TRUE(v.ok()) << v.message();
    EXPECT_EQ(v->status, "REFUSED");
    EXPECT_EQ(kinds(v->refusals), c.kinds);
    std::vector<std::string> details;
    for (const auto& r : v->refusals) details.push_back(r.detail);
    EXPECT_EQ(details, c.details);
  }
  auto nothing = h.preview("ISS-06");
  EXPECT_TRUE(nothing->changed_paths.empty());

  // Not landed, no identity, a dirty tree and a branch both ahead of and behind origin.
  const fs::path other = repo.clone("other");
  commit_with(other, "theirs.txt", "theirs");
  git_test::git(other, {"push", "-q", "origin", "main"});
  // The fetch moves the tracking ref to the commit pushed from the clone. Without it the branch
  // would look merely ahead once mine.txt is committed, and "diverged" would not be reported.
  git_test::git(repo.root, {"fetch", "-q", "origin"});
  commit_with(repo.root, "mine.txt", "mine");
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / "a.txt", "dirty\n").ok());
  auto backlog = h.preview("ISS-04");
  ASSERT_TRUE(backlog.ok());
  // The checks do not stop at the first failure: four refusals are collected in a fixed order,
  // from the issue's own state to that of the working tree and the branch.
  EXPECT_EQ(kinds(backlog->refusals), (Ids{"issue_not_landed", "missing_identity", "dirty_tree", "diverged"}));
  EXPECT_EQ(backlog->refusals.front().detail,
            "issue ISS-04 is not DONE; only a landed issue's recorded identity can anchor a restore");
  EXPECT_EQ(backlog->refusals.back().detail,
            "the checked-out branch is 1 ahead and 1 behind its upstream; reconcile before restoring");
  const std::string json = gates_test::dumped(*backlog);
  // Without a recorded identity there is no target, so both target keys are left out instead of
  // being written empty. The expected head does not depend on the issue and stays.
  EXPECT_EQ(json.find("target_commit"), std::string::npos) << json;
  EXPECT_EQ(json.find("target_tree"), std::string::npos) << json;
  EXPECT_NE(json.find("expected_head"), std::string::npos) << json;
  // Ids are matched with case, so "iss-01" is unknown, and an unknown id is an error rather than a
  // refusal.
  EXPECT_EQ(g::restore_assessment(repo.load().issues, repo.root, "iss-01").message(), "issue 'iss-01' not found");
}

TEST(RestorePreview, OnlyAheadIsNotDivergedAndUntrackedFilesCollide) {
  History h;
  Repo& repo = *h.repo;
  // Left unpushed, this puts the branch one ahead and none behind.
  commit_with(repo.root, "mine.txt", "only ahead");
  auto v = h.preview("ISS-01");
  ASSERT_TRUE(v.ok());
  EXPECT_TRUE(v->refusals.empty()) << "ahead alone is no divergence";
  // A file the landing commit had, deleted since and now untracked: the rewind would overwrite it.
  git_test::git(repo.root, {"rm", "-q", "one.txt"});
  git_test::git(repo.root, {"commit", "-q", "-m", "drop one"});
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / "one.txt", "mine now\n").ok());
  v = h.preview("ISS-01");
  ASSERT_TRUE(v.ok());
  // The untracked file is reported as a collision only; it does not also make the tree count as
  // dirty.
  EXPECT_EQ(kinds(v->refusals), Ids{"untracked_collision"});
  EXPECT_EQ(v->refusals[0].detail, "untracked files would be overwritten by the restore: one.txt");
}

TEST(RestoreApply, RewindsReopensPublishesAndAStaleHeadIsRefused) {
  History h;
  Repo& repo = *h.repo;
  // Taken before the refused call, so the comparison below shows that a refusal leaves the store
  // as it was.
  const auto files = repo.store_files();
  // Twelve characters of the right HEAD are still stale: the check wants the full id and does not
  // resolve abbreviations.
  auto stale = g::restore_apply(repo.root, "ISS-01", h.c3.substr(0, 12));
  ASSERT_TRUE(stale.ok()) << stale.message();
  EXPECT_EQ(gates_test::dumped(*stale),
            fmt::format(R"({{"issue_id":"ISS-01","previous_head":"{0}","refusals":[{{"detail":"expected_head {1} is )"
                        R"(stale; HEAD is now {0} — re-run preview and pass back its expected_head","kind":)"
                        R"("stale_expected_head"}}],"reopened":[],"status":"REFUSED","target_commit":"{2}"}})",
                        h.c3, h.c3.substr(0, 12), h.c1));
  EXPECT_EQ(repo.head(repo.root), h.c3);
  EXPECT_EQ(repo.store_files(), files);

  auto restored = g::restore_apply(repo.root, "ISS-01", h.c3);
  ASSERT_TRUE(restored.ok()) << restored.message();
  EXPECT_EQ(restored->status, "RESTORED");
  EXPECT_EQ(restored->target_commit, h.c1);
  EXPECT_EQ(restored->previous_head, h.c3);
  // Of the ids the preview lists, apply reopens those that are Done, here ISS-02 alone.
  EXPECT_EQ(restored->reopened, Ids{"ISS-02"}) << "ISS-03 is already Active and the anchor itself stays";
  EXPECT_EQ(restored->publish, "published (fast-forward only, no force-push)");
  const std::string restore = repo.head(repo.root);
  EXPECT_EQ(restored->new_commit, restore);
  // The restore is a new commit on top of c3 that carries c1's tree. History only grows, which is
  // why the push can be a fast-forward and why c3 remains reachable.
  EXPECT_EQ(git_test::git(repo.root, {"rev-parse", "HEAD^{tree}"}), h.tree1);
  EXPECT_EQ(git_test::git(repo.root, {"rev-parse", "HEAD^"}), h.c3);
  EXPECT_EQ(repo.origin_ref("refs/heads/main"), restore);

  const Issue reopened = repo.stored("ISS-02").value();
  EXPECT_EQ(reopened.status, Status::Active);
  EXPECT_EQ(reopened.closed_at, std::nullopt);
  // One comment, although both c2 and c3 name ISS-02.
  ASSERT_EQ(reopened.comments.size(), 1u);
  EXPECT_EQ(reopened.comments[0].author, "");
  EXPECT_EQ(reopened.comments[0].text,
            fmt::format("Reopened by olvet restore: this issue's landed commit was undone by restore commit {} (tree "
                        "restored to {}; DEC-75 safe rewind).",
                        restore.substr(0, 8), h.c1.substr(0, 8)));
  EXPECT_TRUE(repo.stored("ISS-03")->comments.empty());
  EXPECT_EQ(repo.stored("ISS-01")->status, Status::Done);

  // The first apply moved HEAD to the restore commit, so the head from the old preview no longer
  // matches and no second restore commit is made.
  auto again = g::restore_apply(repo.root, "ISS-01", h.c3);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->status, "REFUSED");
  EXPECT_EQ(kinds(again->refusals), Ids{"stale_expected_head"}) << "a second apply of the same preview";
  EXPECT_EQ(repo.head(repo.root), restore);
}

// With no origin the restore still succeeds; the publish text reports the missing remote and the
// status stays RESTORED.
TEST(RestoreApply, NothingReopenedStillPublishesAndNoOriginIsSaidSo) {
  History h(/*with_origin=*/false);
  Repo& repo = *h.repo;
  // ISS-02 is the one Done issue that the rewind would reopen. Making it Active, without a closing
  // time, leaves the reopen step with nothing to do.
  repo.write_data([](gates_test::Workspace& ws) {
    for (auto& i : ws.issues) {
      if (i.id == "ISS-02") {
        i.status = Status::Active;
        i.closed_at.reset();
      }
    }
  });
  const auto files = repo.store_files();
  auto restored = g::restore_apply(repo.root, "ISS-01", h.c3);
  ASSERT_TRUE(restored.ok()) << restored.message();
  EXPECT_EQ(restored->status, "RESTORED");
  EXPECT_TRUE(restored->reopened.empty());
  EXPECT_EQ(repo.store_files(), files) << "nothing reopened, nothing saved";
  EXPECT_EQ(restored->publish, "restore recorded locally; not published: NoRemote");
}

// The restore commit is made before the issues are saved, so a failed save cannot be reported as
// if nothing had happened.
TEST(RestoreApply, ASaveFailingAfterTheRestoreCommitNamesIt) {
  History h;
  Repo& repo = *h.repo;
  // A legacy in-tree store: its metadata tracked after the landing, so the rewind removes it.
  git_test::git(repo.root, {"add", "-f", ".olvet/store.meta"});
  git_test::git(repo.root, {"commit", "-q", "-m", "track the store"});
  // The commit that tracks the metadata moved HEAD past c3, so passing h.c3 would end in a
  // stale-head refusal before reaching the save.
  const std::string head = repo.head(repo.root);
  auto failed = g::restore_apply(repo.root, "ISS-01", head);
  ASSERT_FALSE(failed.ok());
  const std::string restore = repo.head(repo.root);
  // HEAD has moved although the call failed; the commit is not rolled back, and its id in the
  // message tells the caller where the branch now stands.
  EXPECT_NE(restore, head) << "the restore commit is on the branch";
  // Only the start is compared because the message goes on with a location that varies between
  // runs.
  EXPECT_TRUE(failed.message().starts_with(
      fmt::format("restore commit {} exists, but reopening ISS-02 failed: No canonical store found at ",
                  restore.substr(0, 8))))
      << failed.message();
}

}  // namespace
