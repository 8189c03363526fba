// The lifecycle where clones meet: a bare `origin` and clones with their own homes, data
// folders and git identities. Each scenario ends with what `origin` holds.
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliTeamLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_with_two_planned_issues();
    ASSERT_EQ(olvet({"people", "add", "bee", "Bee Example"}).status, 0);
    ASSERT_EQ(olvet({"people", "add", "cee", "Cee Example"}).status, 0);
    ASSERT_EQ(store_tip(repo), store_tip(origin));
  }

  // A clone of origin in tmp/<name> whose commands run as `person`.
  Member member(const std::string& name, const std::string& person) {
    Member m = CliTest::member(name);
    EXPECT_EQ(as(m, {"people", "use", person}).status, 0);
    return m;
  }

  // `show` of the issue in a new clone of origin.
  std::string shown_by_fresh_clone(const std::string& id) {
    const fs::path dir = tmp / ("fresh-" + std::to_string(++fresh_));
    git(tmp, {"clone", "-q", origin.string(), dir.string()});
    const RunResult r = olvet({"show", id}, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  static fs::path worktree(const Member& m, const std::string& id) { return m.dir / ".olvet" / "worktrees" / id; }

  void resolve(const Member& m, const std::string& id) {
    write(tmp / "resolution.md",
          "**What changed:** the change\n\n**Why:** it was needed\n\n**Verification:** a test\n\n**Handoff:** none\n");
    const RunResult r = as(m, {"edit", id, "--resolution-file", (tmp / "resolution.md").string()});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // A commit of the member's own in the issue's worktree, as the README asks.
  std::string commit_in_worktree(const Member& m, const std::string& id, const std::string& file) {
    write(worktree(m, id) / file, id + " work\n");
    git(worktree(m, id), {"add", file});
    git(worktree(m, id), {"commit", "-q", "-m", "work on " + file});
    return git(worktree(m, id), {"rev-parse", "HEAD"});
  }

  int fresh_ = 0;
};

// A takeover fences the earlier owner out, whichever side a store conflict is resolved to.
class CliTeamFenceLongTest : public CliTeamLongTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CliTeamFenceLongTest, AStaleEditCannotGiveTheIssueBackToTheOldOwner) {
  Member b = member("b", "bee");
  Member c = member("c", "cee");
  ASSERT_EQ(as(b, {"start", "ISS-01"}).status, 0);
  // C cloned before B started and has not fetched since: the takeover sees B's start all the same.
  const RunResult taken = as(c, {"takeover", "ISS-01"});
  ASSERT_EQ(taken.status, 0) << taken.err;
  ASSERT_TRUE(contains(taken.out, "ownership epoch 2")) << taken.out;

  // B has not fetched: its edit meets C's takeover on the same record.
  const RunResult stale = as(b, {"edit", "ISS-01", "--title", "Stale edit by bee"});
  ASSERT_NE(stale.status, 0) << stale.out;
  ASSERT_TRUE(contains(stale.err, "resolve-store")) << stale.err;
  const RunResult resolved = as(b, {"resolve-store", GetParam()});
  EXPECT_EQ(resolved.status, 0) << resolved.err;
  EXPECT_TRUE(contains(resolved.out, "ISS-01.rec -> kept remote")) << resolved.out;
  // Only a side that asked for B's version is overruled, and the answer says why.
  EXPECT_EQ(contains(resolved.out, "at a later ownership epoch"), std::string(GetParam()) != "take-remote")
      << resolved.out;
  EXPECT_EQ(store_tip(b.dir), store_tip(origin));

  const std::string on_origin = shown_by_fresh_clone("ISS-01");
  EXPECT_TRUE(contains(on_origin, "Cee Example") && contains(on_origin, "is working on this (epoch 2)")) << on_origin;
  EXPECT_FALSE(contains(on_origin, "Stale edit by bee")) << on_origin;

  // B's completion is refused, and nothing of it reaches origin.
  resolve(b, "ISS-01");
  commit_in_worktree(b, "ISS-01", "bee.txt");
  const std::string main_before = git(origin, {"rev-parse", "main"});
  for (int attempt = 0; attempt < 2; ++attempt) {
    const RunResult done = as(b, {"done", "ISS-01"});
    EXPECT_EQ(done.status, 1) << done.out;
    EXPECT_TRUE(contains(done.err, "takeover ISS-01")) << done.err;
  }
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), main_before);
  EXPECT_TRUE(contains(shown_by_fresh_clone("ISS-01"), "Status: BACKLOG"));
}

INSTANTIATE_TEST_SUITE_P(EverySide, CliTeamFenceLongTest, ::testing::Values("keep-mine", "take-remote", "newest"));

TEST_F(CliTeamLongTest, AnIssueWithoutChecksLandsFromItsWorktreeAndRestoreReopensIt) {
  Member b = member("b", "bee");
  const std::string before = git(b.dir, {"rev-parse", "HEAD"});
  resolve(b, "ISS-01");
  ASSERT_EQ(as(b, {"start", "ISS-01"}).status, 0);
  const std::string work = commit_in_worktree(b, "ISS-01", "feature.txt");

  const RunResult pending = as(b, {"done", "ISS-01"});
  ASSERT_EQ(pending.status, 0) << pending.err;
  EXPECT_TRUE(contains(pending.out, "No verification checks are required for ISS-01")) << pending.out;
  const RunResult landed = as(b, {"done", "ISS-01"});
  ASSERT_EQ(landed.status, 0) << landed.err;
  EXPECT_TRUE(contains(landed.out, "Integrated ISS-01: fast-forwarded main and pushed.")) << landed.out;
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), work);
  EXPECT_TRUE(contains(shown_by_fresh_clone("ISS-01"), "Status: DONE"));

  // The landing commit has no "Issue:" trailer: the issue is still reopened by it.
  const RunResult restored = as(b, {"restore", before});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(contains(restored.out, "Reopened: ISS-01")) << restored.out;
  EXPECT_FALSE(fs::exists(b.dir / "feature.txt"));
  const std::string head = git(b.dir, {"rev-parse", "HEAD"});
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), head);
  EXPECT_EQ(git(origin, {"rev-parse", "main^{tree}"}), git(origin, {"rev-parse", before + "^{tree}"}));
  EXPECT_TRUE(contains(shown_by_fresh_clone("ISS-01"), "Status: BACKLOG"));
}

TEST_F(CliTeamLongTest, AHandOffSharesTheWorkWithTheReceiversClone) {
  Member b = member("b", "bee");
  Member c = member("c", "cee");
  ASSERT_EQ(as(b, {"start", "ISS-01"}).status, 0);
  const std::string work = commit_in_worktree(b, "ISS-01", "half.txt");

  // Work that no commit holds would stay behind: the hand-off is refused and nothing moves.
  write(worktree(b, "ISS-01") / "draft.txt", "not committed\n");
  const RunResult refused = as(b, {"handoff", "ISS-01", "--to", "cee"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "holds changes that no commit contains")) << refused.err;
  EXPECT_TRUE(contains(shown_by_fresh_clone("ISS-01"), "(epoch 1)"));
  fs::remove(worktree(b, "ISS-01") / "draft.txt");

  const RunResult handed = as(b, {"handoff", "ISS-01", "--to", "cee"});
  ASSERT_EQ(handed.status, 0) << handed.err;
  EXPECT_EQ(git(origin, {"rev-parse", "olvet/ISS-01"}), work);

  // The receiver works in a clone of their own, made before the hand-off.

  const RunResult started = as(c, {"start", "ISS-01"});
  ASSERT_EQ(started.status, 0) << started.err;
  EXPECT_EQ(git(worktree(c, "ISS-01"), {"rev-parse", "HEAD"}), work);
  EXPECT_EQ(read(worktree(c, "ISS-01") / "half.txt"), "ISS-01 work\n");
}

TEST_F(CliTeamLongTest, GcPointsALandedIssuesLeftoversAwayFromStart) {
  ASSERT_EQ(olvet({"people", "use", "bee"}).status, 0);
  resolve(Member{repo, env}, "ISS-01");
  ASSERT_EQ(olvet({"start", "ISS-01"}).status, 0);
  const fs::path wt = repo / ".olvet" / "worktrees" / "ISS-01";
  write(wt / "done.txt", "landed\n");
  ASSERT_EQ(olvet({"done", "ISS-01"}).status, 0);
  // A landed issue whose worktree came back with a stray file in it.
  ASSERT_EQ(olvet({"done", "ISS-01"}).status, 0);
  ASSERT_FALSE(fs::exists(wt));
  git(repo, {"worktree", "add", "-q", wt.string(), "-b", "olvet/ISS-01"});
  write(wt / "stray.txt", "left behind\n");
  const RunResult gc = olvet({"gc"});
  EXPECT_EQ(gc.status, 0) << gc.err;
  EXPECT_FALSE(contains(gc.out, "olvet start ISS-01")) << gc.out;
  EXPECT_TRUE(contains(gc.out, "ISS-01 is already closed")) << gc.out;
  EXPECT_TRUE(contains(gc.out, "git worktree remove --force " + wt.string())) << gc.out;
}

}  // namespace
}  // namespace cli_test
