/*
 * Runs `olvet status` as a real program and compares its card, block by block, with the state that
 * the test has just put the project in. One test goes from an empty store to a focus with a
 * worktree and then to a store that does not load; the other goes from a folder outside git,
 * through a repository without origin, to a published store with an alert and a quarantined
 * record. The steps of a test share one repository and build on each other, so their order
 * matters. The store log is saved before some of the `status` runs and compared afterwards,
 * because reading the status must not leave a commit.
 */
#include <filesystem>

#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// Five program starts: one case.
class CliStatusLongTest : public CliTest {};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(CliStatusLongTest, PrintsTheCardAndNeverCommits) {
  init_store();
  // Taken after `init_store`, so the commits of the setup are part of it and a commit made by
  // `status` would show as a difference.
  const auto log = store_log(repo);

  // No issue: no focus, the plan's next command, no do-not-run block.
  RunResult r = olvet({"status"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The root is printed in canonical form, so the expected path is resolved in the same way in
  // case the temporary folder lies behind a symbolic link.
  EXPECT_TRUE(r.out.starts_with("OLVET STATUS\n\nWorkspace\n  root: " + fs::canonical(repo).string() + "\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\n\nCurrent Focus\n  issue: none\n\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n\nRecommended Next Command\n  olvet plan next\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "Contracts")) << r.out;
  EXPECT_FALSE(contains(r.out, "Do Not Run Yet")) << r.out;
  EXPECT_EQ(store_log(repo), log) << "status is never committed";

  // A focus whose worktree exists, with a Scope Contract and no Resolution Contract yet.
  ASSERT_EQ(file_issue("First thing to build", "new:P"), "ISS-01");
  // Filing the issue commits to the store, so the log is read again here to serve as the new base
  // for the comparisons below.
  const auto filed = store_log(repo);
  const fs::path worktree = fs::canonical(repo) / ".olvet/worktrees/ISS-01";
  // A plain folder at this path is enough for the card to name a worktree; no git worktree is
  // made.
  fs::create_directories(worktree);
  r = olvet({"status"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\n  plan: P\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\n\nCurrent Focus\n  issue: ISS-01\n  title: First thing to build\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\n  worktree: " + worktree.string() + "\n")) << r.out;
  EXPECT_TRUE(contains(r.out,
                       "\n\nContracts\n  scope: complete\n  resolution: incomplete (What changed, Why, Verification, "
                       "Handoff)\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "\n\nRecommended Next Command\n  olvet show ISS-01\n")) << r.out;
  // `land` is held back because the Resolution Contract still lacks its four parts, and the card
  // names the missing parts as the reason.
  EXPECT_TRUE(contains(r.out, "\n\nDo Not Run Yet\n  olvet land ISS-01\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "resolution contract incomplete: missing What changed, Why, Verification, Handoff"))
      << r.out;
  // Exactly one line end closes the card, whichever block happens to be last.
  EXPECT_TRUE(r.out.ends_with("\n") && !r.out.ends_with("\n\n")) << r.out;
  EXPECT_EQ(store_log(repo), filed) << "status is never committed";

  // A workspace that does not load: the error, exit 1, no card.
  write(repo / ".olvet/store.meta", "not a store\n");
  r = olvet({"status"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
  // The first line end is also the last character, so the error is a single line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(store_log(repo), filed);
}

}  // namespace
}  // namespace cli_test

namespace cli_test {
namespace {

// Eight program starts over the places a project can be in.
TEST_F(CliStatusLongTest, FollowsTheProjectFromOutsideGitToAPublishedStore) {
  // Outside any repository.
  const fs::path plain = tmp / "plain";
  // This folder is a sibling of the repository under `tmp`. `init` works there, but there is no
  // git to keep a history, so the card must not show a publish line.
  fs::create_directories(plain);
  ASSERT_EQ(olvet({"init"}, "", plain).status, 0);
  RunResult r = olvet({"status"}, "", plain);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\n  history: No history — ")) << r.out;
  EXPECT_FALSE(contains(r.out, "publish ")) << r.out;
  // Matching the end of the output as one string also proves that no other block stands between
  // the focus and the next command.
  EXPECT_TRUE(r.out.ends_with("\n\nCurrent Focus\n  issue: none\n\nRecommended Next Command\n  olvet plan next\n"))
      << r.out;

  // In git without origin: kept on this computer only.
  init_store();
  // Removing the remote leaves the store and its commits as they are, so the card changes from
  // what git can tell and not from the store's content.
  git(repo, {"remote", "remove", "origin"});
  r = olvet({"status"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\n  history: Not backed up — ")) << r.out;
  EXPECT_TRUE(contains(r.out, " Add a remote to copy it off this computer: git remote add origin <url>\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\n  publish main: local only (no remote-tracking ref)\n")) << r.out;

  // With origin, after a change that was pushed.
  git(repo, {"remote", "add", "origin", origin.string()});
  ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  ASSERT_EQ(file_issue("First thing to build", "P"), "ISS-01");
  r = olvet({"status"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\n  history: Backed up — History is saved on this computer and copied to origin.\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "\n  publish store: synced, last pushed just now\n")) << r.out;
  // A filed issue in the backlog is already shown as the focus, and having no worktree is normal
  // for it, so the integrity alert must stay away.
  EXPECT_TRUE(contains(r.out, "\n  status: BACKLOG\n  worktree: none\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "Lifecycle Integrity")) << r.out;

  // Active without a worktree: the lifecycle alert.
  ASSERT_EQ(olvet({"set", "ISS-01", "active"}).status, 0);
  // Read after the change to active, which is a store commit of its own. The last line of the test
  // compares against this state.
  const auto log = store_log(repo);
  r = olvet({"status"});
  ASSERT_EQ(r.status, 0) << r.err;
  // An active issue without a worktree changes the recommended command as well: it becomes the
  // same `olvet start` that the alert names.
  EXPECT_TRUE(contains(r.out,
                       "\n\nLifecycle Integrity\n  ISS-01 is the ACTIVE focus but execution has not begun — no "
                       "execution worktree. Begin through the lifecycle, never with raw git (DEC-107).\n  recover: "
                       "olvet start ISS-01\n\nRecommended Next Command\n  olvet start ISS-01\n"))
      << r.out;

  // A record file that does not read is set aside and shown.
  write(repo / ".olvet/records/issues/ISS-09.rec", "not a record");
  r = olvet({"status"});
  // One bad record does not make the status fail, unlike the broken store.meta in the test above:
  // the exit status stays 0 and the file is listed under the quarantine.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\n\nStore Quarantine\n  records/issues/ISS-09.rec [issues] — ")) << r.out;
  EXPECT_EQ(store_log(repo), log) << "status is never committed";
}

}  // namespace
}  // namespace cli_test
