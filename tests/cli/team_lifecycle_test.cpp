// The lifecycle where clones meet: a bare `origin` and clones with their own homes, data
// folders and git identities. Each scenario ends with what `origin` holds.
#include <map>
#include <optional>

#include "tests/cli/cli_fixture.hpp"
#include "tests/cli/mcp_session.hpp"
#include "tests/cli/team_fixture.hpp"

#include "src/mcp/mod.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

class CliTeamLongTest : public CliTeamTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    init_with_two_planned_issues();
    ASSERT_EQ(olvet({"people", "add", "bee", "Bee Example"}).status, 0);
    ASSERT_EQ(olvet({"people", "add", "cee", "Cee Example"}).status, 0);
    ASSERT_EQ(store_tip(repo), store_tip(origin));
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

// B, fenced off by C's takeover that B has not fetched, completes ISS-01 each way a
// completion can go: nothing of it reaches origin, and the answer names who holds the issue.
class CliTeamFencedOwnerLongTest : public CliTeamLongTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CliTeamFencedOwnerLongTest, ATakenOverIssueIsNeitherLandedNorClosedByItsOldOwner) {
  const std::string way = GetParam();
  Member b = member("b", "bee");
  Member c = member("c", "cee");
  resolve(b, "ISS-01");
  ASSERT_EQ(as(b, {"verification", "configure", "ISS-01", "--requirement", "unit:required"}).status, 0);
  ASSERT_EQ(as(b, {"start", "ISS-01"}).status, 0);
  std::string work;
  if (way == "land") {
    // Work committed on main in B's primary checkout, which `land` publishes itself.
    git(b.dir, {"worktree", "remove", worktree(b, "ISS-01").string()});
    write(b.dir / "bee.txt", "bee's work\n");
    git(b.dir, {"add", "bee.txt"});
    git(b.dir, {"commit", "-q", "-m", "bee's work"});
    work = git(b.dir, {"rev-parse", "HEAD"});
  } else {
    work = commit_in_worktree(b, "ISS-01", "bee.txt");
    if (way != "finish") {
      // The candidate frozen and its one check passed: the next completion would land it.
      const RunResult pending = as(b, {"done", "ISS-01"});
      ASSERT_EQ(pending.status, 0) << pending.err;
      const fs::path wt = worktree(b, "ISS-01");
      const RunResult recorded =
          as(b, {"verification", "record", "ISS-01", "--name", "unit", "--passed", "--commit",
                 git(wt, {"rev-parse", "HEAD"}), "--tree", git(wt, {"rev-parse", "HEAD^{tree}"}), "--evidence", "green"});
      ASSERT_EQ(recorded.status, 0) << recorded.err;
    }
  }
  // An agent's session that B opened before the takeover, as agents keep theirs open.
  std::optional<Session> agent;
  if (way == "olvet_done") {
    Member idle_owner = b;
    idle_owner.env.push_back({"OLVET_OWNER_IDLE_TIMEOUT_MS", "60000"});
    agent.emplace(Session{start_as(idle_owner, {"--path", b.dir.string(), "mcp"})});
    agent->open();
  }
  const RunResult taken = as(c, {"takeover", "ISS-01"});
  ASSERT_EQ(taken.status, 0) << taken.err;
  ASSERT_EQ(store_tip(c.dir), store_tip(origin));
  const std::string main_before = git(origin, {"rev-parse", "main"});
  const std::string b_main_before = git(b.dir, {"rev-parse", "main"});

  // B has not fetched since.
  std::string answer;
  if (agent) {
    const Json verdict = Session::value(agent->ask(tool_call(1, "olvet_done", Json{{"id", "ISS-01"}})));
    EXPECT_EQ(agent->close().status, 0);
    (void)olvet::mcp::retire_resident_owner(b.dir);
    EXPECT_EQ(verdict.value("status", ""), "BLOCKED") << verdict.dump();
    answer = verdict.dump();
  } else {
    const RunResult r = as(b, {way, "ISS-01"});
    EXPECT_EQ(r.status, 1) << r.out;
    answer = r.out + r.err;
  }
  EXPECT_TRUE(contains(answer, way == "finish" ? "\"cee\"" : "Cee Example")) << answer;
  EXPECT_FALSE(contains(answer, "Integrated ISS-01")) << answer;

  // Origin holds C's ownership and none of B's completion; B's main is where it was.
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), main_before);
  EXPECT_NE(git_result(origin, {"merge-base", "--is-ancestor", work, "main"}).status, 0);
  EXPECT_EQ(git(b.dir, {"rev-parse", "main"}), b_main_before);
  const std::string shown = shown_by_fresh_clone("ISS-01");
  EXPECT_TRUE(contains(shown, "Status: BACKLOG")) << shown;
  EXPECT_TRUE(contains(shown, "Cee Example is working on this (epoch 2)")) << shown;
  const std::string listed = listed_by_fresh_clone();
  EXPECT_TRUE(contains(listed, "ISS-01") && contains(listed, "ISS-02")) << listed;
  // B's work is still where B left it.
  if (way != "land") {
    EXPECT_TRUE(fs::is_directory(worktree(b, "ISS-01")));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, CliTeamFencedOwnerLongTest,
                         ::testing::Values("done", "land", "finish", "olvet_done"));

// C's takeover reaches origin right after B's landing pushed its code (origin's hook runs
// it there and then): B's Done record, saved next, is not written for C's issue.
TEST_F(CliTeamLongTest, ATakeoverRightAfterTheLandingsPushIsNeverOverwrittenByItsDoneRecord) {
  Member b = member("b", "bee");
  Member c = member("c", "cee");
  resolve(b, "ISS-01");
  ASSERT_EQ(as(b, {"start", "ISS-01"}).status, 0);
  const std::string work = commit_in_worktree(b, "ISS-01", "bee.txt");
  ASSERT_EQ(as(b, {"done", "ISS-01"}).status, 0);  // the candidate, no check required
  ASSERT_EQ(as(c, {"list"}).status, 0);

  // The next push that reaches origin runs C's takeover once it is in.
  arm_origin_hook(origin, "post-receive", c.dir, c.env, {"takeover", "ISS-01"}, tmp / "takeover.out");

  const RunResult landed = as(b, {"done", "ISS-01"});
  EXPECT_EQ(landed.status, 1) << landed.out;
  EXPECT_TRUE(contains(landed.err, "ISS-01's code reached origin's main")) << landed.err;
  EXPECT_TRUE(contains(landed.err, "Cee Example (cee) holds ISS-01 now (ownership epoch 2)")) << landed.err;
  EXPECT_TRUE(contains(read(tmp / "takeover.out"), "Took over ISS-01 from bee")) << read(tmp / "takeover.out");

  // Origin holds the code that went first and C's ownership; nothing says Done.
  EXPECT_EQ(git_result(origin, {"merge-base", "--is-ancestor", work, "main"}).status, 0);
  const std::string shown = shown_by_fresh_clone("ISS-01");
  EXPECT_TRUE(contains(shown, "Status: BACKLOG")) << shown;
  EXPECT_TRUE(contains(shown, "Cee Example is working on this (epoch 2)")) << shown;
  EXPECT_FALSE(contains(shown, "Done by")) << shown;
  const std::string listed = listed_by_fresh_clone();
  EXPECT_TRUE(contains(listed, "[ISS-01]") && contains(listed, "[ISS-02]")) << listed;
}

// B's hotfix goes to origin as a teammate publishes: C's store change reaches origin right
// before B's push is taken in, so the push is turned down; the fix and its record land all
// the same, with C's change. When origin's main has moved, the fix stays here and B is told.
TEST_F(CliTeamLongTest, AHotfixLandsWhileATeammatePublishesOrSaysWhatStaysHere) {
  Member b = member("b", "bee");
  Member c = member("c", "cee");
  const std::vector<std::string> fix = {"hotfix", "Fix the readme", "--what-changed", "the readme", "--why", "typo",
                                        "--verification", "read it", "--handoff", "none", "--files", "README.md"};
  arm_origin_hook(origin, "pre-receive", c.dir, c.env, {"edit", "ISS-02", "--title", "Second, edited by cee"},
                  tmp / "teammate.out");
  write(b.dir / "README.md", "demo, fixed\n");
  const RunResult landed = as(b, fix);
  ASSERT_EQ(landed.status, 0) << landed.err;
  EXPECT_TRUE(contains(read(tmp / "teammate.out"), "Edited [ISS-02]")) << read(tmp / "teammate.out");
  const std::string commit = git(b.dir, {"rev-parse", "HEAD"});
  EXPECT_EQ(landed.out, "Landed hotfix FIX-01 at " + commit.substr(0, 8) + " (pushed).\n");
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), commit);
  EXPECT_EQ(store_tip(b.dir), store_tip(origin));
  const std::string listed = listed_by_fresh_clone();
  EXPECT_TRUE(contains(listed, "[FIX-01] Fix the readme")) << listed;
  EXPECT_TRUE(contains(listed, "[ISS-02] Second, edited by cee")) << listed;

  // C pushes to main; B's next fix cannot fast-forward origin's main.
  git(c.dir, {"pull", "-q", "--rebase", "origin", "main"});
  write(c.dir / "NOTES.md", "cee's notes\n");
  git(c.dir, {"add", "NOTES.md"});
  git(c.dir, {"commit", "-q", "-m", "cee's notes"});
  git(c.dir, {"push", "-q", "origin", "main"});
  const std::string theirs = git(origin, {"rev-parse", "main"});
  write(b.dir / "README.md", "demo, fixed twice\n");
  const RunResult held = as(b, fix);
  EXPECT_EQ(held.status, 0) << held.err;
  const std::string second = git(b.dir, {"rev-parse", "HEAD"}).substr(0, 8);
  EXPECT_EQ(held.out, "Landed hotfix FIX-02 at " + second + " (publish deferred).\n");
  EXPECT_TRUE(contains(held.err, "Warning: FIX-02 (commit " + second + " on main) and its record are in this clone "
                                 "only: origin's main has commits this checkout lacks"))
      << held.err;
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), theirs);
  EXPECT_FALSE(contains(listed_by_fresh_clone(), "FIX-02"));
}

TEST_F(CliTeamLongTest, TwoClonesStartingOneIssueAtOnceLeaveOneOwnerAndTellTheOtherWho) {
  std::vector<std::string> ids = {"ISS-01", "ISS-02"};
  for (int i = 3; i <= 6; ++i) ids.push_back(file_issue("Raced issue " + std::to_string(i), "P"));
  Member b = member("b", "bee");
  Member c = member("c", "cee");
  const std::map<std::string, std::string> label = {{"bee", "Bee Example"}, {"cee", "Cee Example"}};
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    Child from_b = start_as(b, {"start", id});
    Child from_c = start_as(c, {"start", id});
    const RunResult rb = from_b.finish();
    const RunResult rc = from_c.finish();
    ASSERT_NE(rb.status == 0, rc.status == 0) << rb.out << rb.err << rc.out << rc.err;
    const std::string winner = rb.status == 0 ? "bee" : "cee";
    const RunResult& lost = rb.status == 0 ? rc : rb;
    // The loser is told who holds the issue, as a later start would tell them.
    EXPECT_TRUE(contains(lost.err, label.at(winner) + " (" + winner + ") is working on " + id)) << lost.err;
    EXPECT_FALSE(contains(lost.err, "CAS")) << lost.err;
    for (const Member* m : {&b, &c}) {
      EXPECT_EQ(git(m->dir, {"for-each-ref", "refs/olvet/pending/"}), "") << m->dir;
    }
    EXPECT_TRUE(contains(shown_by_fresh_clone(id), label.at(winner) + " is working on this (epoch 1)"));
  }
  const std::string listed = listed_by_fresh_clone();
  for (const std::string& id : ids) EXPECT_TRUE(contains(listed, "[" + id + "]")) << listed;
}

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
