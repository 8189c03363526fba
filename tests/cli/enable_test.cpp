// `olvet enable` end to end: the modes chosen by the flags, the exact report lines and
// notes on their streams, and the exit codes.
#include <filesystem>

#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

class CliEnableTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    bin = tmp / "bin";
    shims = tmp / "xdg-data" / "olvet" / "shims";
    fs::create_directories(bin);
    fs::create_symlink(olvet_binary(), bin / "olvet");
    env.emplace_back("PATH", bin.string() + ":/usr/bin:/bin");
  }
  fs::path bin;
  fs::path shims;
};

const std::string kGuardNote =
    "\nEvery agent host (Claude Code, Codex, Grok, OpenCode, a terminal) that resolves rg through the login PATH is "
    "now guarded. Already-open shells need a new login shell (`exec $SHELL -l`) or a new terminal to pick it up.\n";

TEST_F(CliEnableTest, ShellGuardEnableAgainAndRemove) {
  write(home / ".bashrc", "alias ll='ls -l'\n");
  const bool have_rg = fs::exists("/usr/bin/rg") || fs::exists("/bin/rg");
  const std::string shim_line = have_rg ? "  " + (shims / "rg").string() + ": created\n"
                                        : "  " + (shims / "rg").string() + ": skipped (*";
  RunResult first = olvet({"enable", "--shell-guard"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  if (have_rg) {
    EXPECT_EQ(first.out, "Enabled the universal shell-guard (ripgrep PATH shim):\n" + shim_line + "  " +
                             (home / ".bashrc").string() + ": updated\n" + kGuardNote);
    EXPECT_NE(read(shims / "rg").find(fs::canonical(olvet_binary()).string()), std::string::npos);
  }
  EXPECT_NE(read(home / ".bashrc").find("# >>> olvet shell-guard >>>\n"), std::string::npos);

  // `--user` and `--git-auth` change nothing beside `--shell-guard`.
  RunResult again = olvet({"enable", "--shell-guard", "--user", "--git-auth"});
  ASSERT_EQ(again.status, 0) << again.err;
  if (have_rg) {
    EXPECT_EQ(again.out, "Enabled the universal shell-guard (ripgrep PATH shim):\n  " + (shims / "rg").string() +
                             ": unchanged\n  " + (home / ".bashrc").string() + ": unchanged\n" + kGuardNote);
  }

  RunResult removed = olvet({"enable", "--shell-guard", "--remove"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.err, "");
  expect_text(removed.out, "Removed the universal shell-guard (ripgrep PATH shim):\n  " + (shims / "rg").string() +
                               ": *");
  EXPECT_EQ(removed.out.find("Every agent host"), std::string::npos) << "no note on removal";
  EXPECT_EQ(read(home / ".bashrc"), "alias ll='ls -l'\n");
  EXPECT_FALSE(fs::exists(shims / "rg"));
}

TEST_F(CliEnableTest, ShellGuardFailuresSayErrorAndGiveOne) {
  env.emplace_back("PATH", "/usr/bin:/bin");
  RunResult r = olvet({"enable", "--shell-guard"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: cannot find `olvet` on PATH for the shell-guard shim\n");
  EXPECT_FALSE(fs::exists(home / ".profile"));
}

}  // namespace
}  // namespace cli_test
