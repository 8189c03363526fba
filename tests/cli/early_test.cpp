/*
 * Checks what commands do around the store: help texts, the lines added to the ignore file,
 * `init`, and how a store is found from a subfolder or through `--path`. Several tests write
 * `.gitignore` first and read it back after a command to see whether the ignore step ran. Tests
 * that need a store call init_store themselves, because its absence is what others examine.
 */
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

class CliEarlyTest : public CliTest {};

TEST_F(CliEarlyTest, HelpPrintsTheRenderedTextAsItIs) {
  const RunResult all = olvet({"help", "--all"});
  EXPECT_EQ(all.status, 0);
  // The newlines on both sides make sure the heading stands on a line of its own.
  EXPECT_NE(all.out.find("\n=== status ===\n"), std::string::npos);
  EXPECT_TRUE(all.out.ends_with("\n")) << all.out.substr(all.out.size() - 40);
  const RunResult one = olvet({"help", "set"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out.find("Usage: olvet set"), one.out.find("Usage:"));
  // A sub-command's help as its own `--help` prints it, without the global `--path`.
  const RunResult sub = olvet({"help", "decision", "new"});
  EXPECT_EQ(sub.status, 0) << sub.err;
  const RunResult own = olvet({"decision", "new", "--help"});
  // rfind with position 0 can only match at the very start, so this is a prefix check.
  EXPECT_EQ(sub.out.rfind("Create a new decision record\n\nUsage: olvet decision new [OPTIONS] <TITLE>", 0), 0u)
      << sub.out;
  // Builds the expected text by cutting the `--path` entry out of the command's own help. The
  // first piece ends where that entry begins, and the second starts after the blank line that
  // closes it; the + 2 skips the two newlines.
  EXPECT_EQ(sub.out, own.out.substr(0, own.out.find("  -p, --path")) +
                         own.out.substr(own.out.find("\n\n", own.out.find("  -p, --path")) + 2));
  // The words of a topic are joined with a space in the message, so a wrong sub-command is
  // reported together with its parent.
  const RunResult unknown_sub = olvet({"help", "decision", "nope"});
  EXPECT_EQ(unknown_sub.status, 1);
  EXPECT_EQ(unknown_sub.err, "Error: Unknown help topic: decision nope\n");
  const RunResult unknown = olvet({"help", "nonsense"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "Error: Unknown help topic: nonsense\n");
}

TEST_F(CliEarlyTest, BriefLeavesTheIgnoreFileAloneWhileOtherCommandsAddTheLines) {
  init_store();
  write(repo / ".gitignore", "target/\n");
  // `brief` has to run before `list`. Once another command has added the lines, there would be
  // nothing left to tell whether `brief` leaves the file alone.
  const RunResult brief = olvet({"brief"});
  EXPECT_EQ(brief.status, 0);
  EXPECT_EQ(brief.out.rfind("# Agent Protocol", 0), 0u);
  EXPECT_EQ(read(repo / ".gitignore"), "target/\n");
  EXPECT_EQ(olvet({"list"}).status, 0);
  // The user's own line stays first and the four store lines follow it.
  EXPECT_EQ(read(repo / ".gitignore"),
            "target/\n.olvet/\n**/.olvet/*.local.toml\n**/.olvet/cache/\n**/.olvet/worktrees/\n");
}

TEST_F(CliEarlyTest, SetupWithoutUserPrintsItsTwoLinesAfterTheIgnoreStep) {
  init_store();
  // An empty file makes the check at the end meaningful: an entry found there was added by this
  // run, although the command itself was refused.
  write(repo / ".gitignore", "");
  const RunResult r = olvet({"setup"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "olvet setup: pass --user. This sets up the hub services and agent-host \n"
            "registrations for YOUR account; there is no system-wide form.\n");
  EXPECT_NE(read(repo / ".gitignore").find(".olvet/"), std::string::npos);
}

TEST_F(CliEarlyTest, InitTwiceIsRefusedTheSecondTime) {
  const RunResult first = olvet({"init"});
  EXPECT_EQ(first.status, 0);
  // The store's place is printed as `.`, relative and not resolved to a full path.
  EXPECT_EQ(first.out,
            "Initialized olvet project store in .\nStore: ./.olvet/ (sharded)\n"
            "Use the desktop UI to export markdown projections for humans.\n");
  // The first run left a store behind, and that alone turns the same command into a refusal.
  const RunResult second = olvet({"init"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "Error: Project store already exists at ./.olvet\n");
}

TEST_F(CliEarlyTest, InitTakesThePathAsGiven) {
  std::filesystem::create_directories(repo / "sub");
  const RunResult r = olvet({"--path", "sub", "init"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Only the first line is compared, since it carries the path: `sub` as typed, not made absolute.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Initialized olvet project store in sub");
  EXPECT_TRUE(std::filesystem::exists(repo / "sub" / ".olvet" / "store.meta"));
}

TEST_F(CliEarlyTest, DiscoveryFindsTheStoreFromASubfolderAndThroughPath) {
  init_store();
  const auto deep = repo / "a" / "b";
  std::filesystem::create_directories(deep);
  // The third argument is the directory the command starts in. Here it lies two levels below the
  // store.
  EXPECT_EQ(olvet({"plan", "new-plan", "FromBelow"}, "", deep).status, 0);
  EXPECT_EQ(olvet({"--path", repo.string(), "plan", "new-plan", "FromOutside"}, "", tmp).status, 0);
  // Both plans appearing in one listing shows that both commands reached the same store. The check
  // on the deep folder rules out a second store made there.
  const RunResult listed = olvet({"plan", "list-plans"});
  EXPECT_NE(listed.out.find("FromBelow"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("FromOutside"), std::string::npos) << listed.out;
  EXPECT_FALSE(std::filesystem::exists(deep / ".olvet"));
}

TEST_F(CliEarlyTest, ARepositoryWithoutAStoreKeepsItsIgnoreFiles) {
  write(repo / ".gitignore", "target/\n");
  // The result of this command is left open. What counts is that the ignore files stay as they
  // were, whatever it returns.
  const RunResult r = olvet({"plan", "show"});
  EXPECT_EQ(read(repo / ".gitignore"), "target/\n");
  EXPECT_FALSE(std::filesystem::exists(repo / ".gitattributes"));
  // The same holds for a command that fails for want of a store, and it must not create one on the
  // way.
  const RunResult failing = olvet({"epic", "list"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(failing.err.rfind("Error: ", 0), 0u) << failing.err;
  EXPECT_EQ(read(repo / ".gitignore"), "target/\n");
  EXPECT_FALSE(std::filesystem::exists(repo / ".olvet"));
  (void)r;
}

}  // namespace
}  // namespace cli_test
