// `olvet agent-guard` as an agent host runs it: hook payloads on standard input and the
// shim's `--check-rg`, in any directory, with the exact streams and exit codes.
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

// Builds the two inputs the guard decides on: the hook payload and the state file that names the
// issue in focus.
class CliAgentGuardTest : public CliTest {
 protected:
  // The command goes into the JSON unescaped, so it must contain no quotes or backslashes.
  std::string payload(const std::string& command, const std::filesystem::path& cwd) {
    return R"({"session_id":"s","tool_name":"Bash","tool_input":{"command":")" + command + R"("},"cwd":")" +
           cwd.string() + "\"}";
  }
  // Writes the state by hand, so a test can set the focus without creating such an issue.
  void focus(const std::string& status) {
    write(repo / ".olvet" / "cache" / "agent-guard.state",
          "version = 1\nfocus_id = \"ISS-01\"\nfocus_status = \"" + status + "\"\n");
  }
};

const std::string kRgMessage =
    "BLOCKED by agent-guard: `rg` called with a short `-r` flag (e.g. -rn/-rln). In ripgrep, -r means --replace, "
    "NOT recursive \xE2\x80\x94 rg recurses by default. `rg -rn PAT` runs `rg --replace n PAT`: every match in the "
    "output is silently rewritten to the letter 'n', which reads exactly like corrupted data. Re-run as `rg -n PAT "
    "[PATH]`. If you genuinely want replacement output, spell out `--replace <text>`.\n";

std::string lifecycle_message(const std::string& sub) {
  return "BLOCKED by agent-guard (DEC-107): raw `git " + sub +
         "` while Olvet issue ISS-01 is ACTIVE with no execution worktree bypasses the lifecycle gates. Drive the "
         "change through the Olvet MCP tools instead: olvet_start ISS-01 \xE2\x86\x92 work in its worktree "
         "\xE2\x86\x92 olvet_done ISS-01. Work that already shipped reconciles via olvet_resolve + olvet_done (the "
         "stranded shared-tree path). Cross-repo work: decompose into per-repo issues, never bypass. If olvet_status "
         "disagrees with this state, or the human explicitly directed this exact git command, have the human run or "
         "confirm it.\n";
}

TEST_F(CliAgentGuardTest, HookModeBlocksWithTwoAndAllowsSilently) {
  focus("ACTIVE");
  const auto sub = repo / "sub";
  std::filesystem::create_directories(sub);
  // The rg rule holds in any directory, while the git rule needs a repository with an active
  // issue: `git push` passes in `tmp` but is blocked in `sub`, whose state file lies one level up.
  // Input that is empty, unreadable or far too long ends silently with 0, as do other tools.
  struct Case {
    std::string input;
    int status;
    std::string err;
  } cases[] = {
      {payload("git commit -m x", sub), 2, lifecycle_message("commit")},
      {payload("cd sub && git push", repo), 2, lifecycle_message("push")},
      {payload("rg -rn foo", tmp), 2, kRgMessage},
      // Both would block: only the rg message.
      {payload("rg -rn x && git push", repo), 2, kRgMessage},
      {payload("git status", repo), 0, ""},
      {payload("git push", tmp), 0, ""},
      {R"({"tool_name":"Write","tool_input":{"command":"rg -rn x"}})", 0, ""},
      {"not json", 0, ""},
      {"", 0, ""},
      {"\xFF\xFE", 0, ""},
      {std::string(2 * 1024 * 1024, ' ') + payload("rg -rn x", repo), 0, ""},
  };
  for (const Case& c : cases) {
    // The process runs in `tmp` for all rows, so the verdict must come from the payload's cwd and
    // not from where the guard was started.
    const RunResult r = olvet({"agent-guard"}, c.input, tmp);
    // The message is cut to 200 characters because one input is over 2 MiB.
    EXPECT_EQ(r.status, c.status) << c.input.substr(0, 200);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err) << c.input.substr(0, 200);
  }
  // The state still says ACTIVE; the existence of this folder alone lifts the block.
  std::filesystem::create_directories(repo / ".olvet" / "worktrees" / "ISS-01");
  EXPECT_EQ(olvet({"agent-guard"}, payload("git push", repo)).status, 0) << "the issue has its worktree";
}

TEST_F(CliAgentGuardTest, CheckRgAnswersTheShim) {
  const RunResult blocked = olvet({"agent-guard", "--check-rg", "--", "-rn", "PAT", "."}, "", tmp);
  // A code of its own lets the shim tell a block from the 0, 1 and 2 that rg itself returns.
  EXPECT_EQ(blocked.status, 86);
  EXPECT_EQ(blocked.out, "");
  EXPECT_EQ(blocked.err, kRgMessage);
  const RunResult allowed = olvet({"agent-guard", "--check-rg", "--", "-n", "PAT"}, "", tmp);
  EXPECT_EQ(allowed.status, 0);
  EXPECT_EQ(allowed.out + allowed.err, "");
}

TEST_F(CliAgentGuardTest, AStoreWriteRefreshesTheStateFile) {
  init_store();
  // Stale on purpose: the new store has no ISS-01, so the next write has to replace this focus
  // with an empty one.
  focus("ACTIVE");
  ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);
  EXPECT_EQ(read(repo / ".olvet" / "cache" / "agent-guard.state"),
            "version = 1\nfocus_id = \"\"\nfocus_status = \"NONE\"\n");
  // Allowed without a worktree, because the refreshed state no longer names an active issue.
  EXPECT_EQ(olvet({"agent-guard"}, payload("git push", repo)).status, 0);
}

}  // namespace
}  // namespace cli_test
