// The shell guard: the shim run by dash against a guard that answers 86, 0 or 2 or is
// missing, the real rg behind it, and the start-up file block added and removed byte for
// byte.
#include "toolhost/src/shell_guard.hpp"

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace sg = toolhost::shell_guard;
using base_test::EnvGuard;

std::string read(const fs::path& p) { return base::atomic_file::read_file(p).value_or("<none>"); }
// ASSERT_TRUE inside this helper returns from the helper alone: after a failed write the calling
// test goes on, with the failure recorded.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(p, text).ok());
}

TEST(ShellGuardShim, TheScriptText) {
  const std::string script = sg::shim_script("olvet", "/usr/bin/olvet");
  // The text before the "  # 86" comment and the text after it are compared exactly, while the
  // comment itself is left free. Without that marker, find gives npos and the whole script is
  // compared, which fails.
  EXPECT_EQ(script.substr(0, script.find("  # 86")),
            "#!/bin/sh\n"
            "# olvet shell-guard shim for ripgrep.\n"
            "# Blocks known output-corrupting flag misuse (rg short -r = --replace, the\n"
            "# grep-muscle-memory footgun), then hands through to the real rg.\n"
            "# Fails OPEN: if the guard binary is missing or errors, the real rg runs\n"
            "# untouched. Remove with `olvet enable --shell-guard --remove`.\n"
            "GUARD=\"/usr/bin/olvet\"\n"
            "if [ -x \"$GUARD\" ]; then\n"
            "  \"$GUARD\" agent-guard --check-rg -- \"$@\"\n");
  // Status 86 alone becomes exit 2; any other falls through to the search. `set -f` and `IFS=:`
  // let the unquoted $PATH split at colons without globbing. Skipping SELF_DIR keeps the shim from
  // running itself for ever, and exec makes rg's status the shim's own.
  EXPECT_TRUE(script.ends_with(
      "  if [ $? -eq 86 ]; then\n    exit 2\n  fi\nfi\n"
      "SELF_DIR=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd)\nset -f\nIFS=:\nfor dir in $PATH; do\n"
      "  case \"$dir\" in\n    \"\"|\"$SELF_DIR\") continue ;;\n  esac\n  if [ -x \"$dir/rg\" ]; then\n"
      "    exec \"$dir/rg\" \"$@\"\n  fi\ndone\n"
      "echo \"olvet shell-guard: ripgrep is not installed or is no longer on PATH behind the shim; install it, then "
      "re-enable the shell guard\" >&2\nexit 127\n"));
}

class ShellGuardRun : public ::testing::Test {
 protected:
  // Must stay the first member: shims and guard are built from tmp.path, and members are
  // initialised in the order of declaration.
  base_test::TempDir tmp;
  fs::path shims = tmp.path / "shims";
  fs::path guard = tmp.path / "bin" / "guard";
  fs::path real_dir = "/usr/bin";  // Debian's ripgrep

  struct Run {
    int status;
    std::string out, err;
  };
  // Runs the installed script through dash by its full path, so that `dirname "$0"` inside it
  // yields the shim directory. A status of -1 stands for a run that did not finish within 20
  // seconds or that gave no exit code.
  Run shim(const std::vector<std::string>& args, const std::string& path) {
    base::process::Command command{"/bin/dash", {(shims / "rg").string()}};
    command.args.insert(command.args.end(), args.begin(), args.end());
    // This list is what the shim walks to find rg, and also where it finds dirname.
    command.set_env("PATH", path);
    const auto outcome = base::process::run_with_timeout(command, std::chrono::seconds(20));
    const auto* done = std::get_if<base::process::Finished>(&outcome);
    if (done == nullptr) return {-1, "", "did not run"};
    return {done->exit_code().value_or(-1), done->out, done->err};
  }
  void guard_answers(int status) {
    write(guard, "#!/bin/sh\necho \"guard: $*\" >&2\nexit " + std::to_string(status) + "\n");
    ASSERT_TRUE(sg::ensure_executable(guard));
  }
};

TEST_F(ShellGuardRun, TheShimAsksTheGuardThenRunsTheRealRg) {
  ASSERT_TRUE(fs::exists(real_dir / "rg")) << "ripgrep is needed (scripts/install-deps.sh)";
  // The install call takes no search list, so it gets one through PATH. The shim directory comes
  // first on purpose: the report must still name /usr/bin/rg as the real tool.
  EnvGuard path("PATH", (shims.string() + ":" + real_dir.string() + ":/bin").c_str());
  auto report = sg::ensure_rg_shim_report(shims, "olvet", guard.string());
  ASSERT_TRUE(report) << report.message();
  const auto* installed = std::get_if<sg::Installed>(&*report);
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(installed->shim, shims / "rg");
  EXPECT_EQ(installed->real_tool, real_dir / "rg");
  // Masking with perms::all keeps the permission bits only, which must be exactly 0755.
  EXPECT_EQ(fs::status(shims / "rg").permissions() & fs::perms::all, fs::perms(0755));
  write(tmp.path / "data" / "f.txt", "needle here\n");
  const std::string path_list = shims.string() + ":" + real_dir.string() + ":/bin";
  const std::string file = (tmp.path / "data" / "f.txt").string();

  guard_answers(86);
  Run blocked = shim({"-rn", "needle", file}, path_list);
  EXPECT_EQ(blocked.status, 2);
  // Empty output shows that rg never ran: the file does contain "needle", so a search would have
  // printed something.
  EXPECT_EQ(blocked.out, "");
  EXPECT_EQ(blocked.err, "guard: agent-guard --check-rg -- -rn needle " + file + "\n");
  // 0 is consent and 2 is a guard that failed in its own way. Neither is 86, so the search runs in
  // both cases.
  for (int answer : {0, 2}) {
    guard_answers(answer);
    Run passed = shim({"-n", "needle", file}, path_list);
    EXPECT_EQ(passed.status, 0) << answer;
    EXPECT_EQ(passed.out, "1:needle here\n") << answer;
  }
  // With the file gone the -x test is false, and the shim goes straight to its search for rg.
  fs::remove(guard);
  Run no_guard = shim({"-n", "needle", file}, path_list);
  EXPECT_EQ(no_guard.status, 0);
  EXPECT_EQ(no_guard.out, "1:needle here\n");
  Run exit_status = shim({"absent-text", file}, path_list);
  EXPECT_EQ(exit_status.status, 1) << "rg's own status comes through";

  // The shim's directory is the only one with an rg (the shim finds its own directory
  // with `dirname`, so that stays on PATH).
  fs::create_directories(tmp.path / "tools");
  // Linking dirname alone avoids putting /usr/bin on the list, which would bring the real rg with
  // it.
  fs::create_symlink("/usr/bin/dirname", tmp.path / "tools" / "dirname");
  // The double colon adds an empty entry, which the shim must skip. The list splits into the shim
  // directory, "" and tools: the first two are skipped, the last has no rg, and the loop ends in
  // 127. The guard is already removed, so stderr holds just the shim's message.
  Run alone = shim({"-n", "needle", file}, shims.string() + "::" + (tmp.path / "tools").string());
  EXPECT_EQ(alone.status, 127);
  EXPECT_EQ(alone.err,
            "olvet shell-guard: ripgrep is not installed or is no longer on PATH behind the shim; install it, then "
            "re-enable the shell guard\n");
}

TEST_F(ShellGuardRun, NoRealRgMeansNoShim) {
  fs::create_directories(shims);
  // An executable left over from an earlier install would pass for rg if the shim directory were
  // searched. It must be deleted, not merely ignored.
  write(shims / "rg", "stale");
  ASSERT_TRUE(sg::ensure_executable(shims / "rg"));
  // The shim's own directory, also spelled with a trailing separator or a "." part,
  // does not count as the real tool.
  for (const std::string& list : {shims.string(), shims.string() + "/", shims.string() + "/.:" + (tmp.path / "none").string()}) {
    EnvGuard path("PATH", list.c_str());
    auto report = sg::ensure_rg_shim_report(shims, "olvet", guard.string());
    ASSERT_TRUE(report) << report.message();
    ASSERT_TRUE(std::holds_alternative<sg::ToolMissing>(*report)) << list;
    EXPECT_EQ(std::get<sg::ToolMissing>(*report).tool, "rg");
    EXPECT_FALSE(fs::exists(shims / "rg"));
    EXPECT_FALSE(fs::exists(shims)) << "the empty directory goes too";
    // Each pass deletes the stale shim, so it is put back for the next one. After the last pass it
    // stays in place for the skip check further down.
    fs::create_directories(shims);
    write(shims / "rg", "stale");
    ASSERT_TRUE(sg::ensure_executable(shims / "rg"));
  }
  // A non-executable or a directory named rg does not count either.
  write(tmp.path / "noexec" / "rg", "x");
  fs::create_directories(tmp.path / "dir" / "rg");
  // Calls the lookup directly with its own list, so the PATH of the test process plays no part.
  const auto real_rg = [&](const std::string& list) {
    return base::process::find_on_path({"rg"}, {.entries = list, .skip = shims});
  };
  EXPECT_FALSE(real_rg((tmp.path / "noexec").string() + ":" + (tmp.path / "dir").string()));
  // The stale executable shim is still there and comes first on the list, so only the skip can
  // lead to /usr/bin/rg.
  EXPECT_EQ(real_rg(shims.string() + ":/usr/bin"), fs::path("/usr/bin/rg"));
}

TEST(ShellGuardRc, BlockAddedAndRemovedByteForByte) {
  base_test::TempDir tmp;
  // The colons put around $PATH let the pattern match the directory as first, middle or last
  // entry, so sourcing the file twice does not add it twice.
  const std::string block =
      "# >>> olvet shell-guard >>>\n"
      "# Managed by `olvet enable --shell-guard` \xE2\x80\x94 remove with `--shell-guard --remove`.\n"
      "case \":$PATH:\" in\n"
      "  *:\"/h/.local/share/olvet/shims\":*) ;;\n"
      "  *) export PATH=\"/h/.local/share/olvet/shims:$PATH\" ;;\n"
      "esac\n"
      "# <<< olvet shell-guard <<<\n";
  EXPECT_EQ(sg::rc_block("olvet", "/h/.local/share/olvet/shims"), block);
  const fs::path rc = tmp.path / ".bashrc";
  // Each case gives the file before, after adding and after removing. The blank line set before an
  // appended block goes away with it, but a final newline that had to be added stays: "export A=1"
  // ends as "export A=1\n". An empty file gets no blank line, and an old block is replaced where
  // it stands.
  struct Case {
    std::string before, enabled, removed;
  } cases[] = {
      {"export A=1\n", "export A=1\n\n" + block, "export A=1\n"},
      {"export A=1", "export A=1\n\n" + block, "export A=1\n"},
      {"", block, ""},
      {"top\n# >>> olvet shell-guard >>>\nold\n# <<< olvet shell-guard <<<\nbottom\n", "top\n" + block + "bottom\n",
       "top\nbottom\n"},
  };
  for (const Case& c : cases) {
    write(rc, c.before);
    ASSERT_TRUE(sg::ensure_rc_path_block(rc, "olvet", "/h/.local/share/olvet/shims"));
    EXPECT_EQ(read(rc), c.enabled);
    ASSERT_TRUE(sg::ensure_rc_path_block(rc, "olvet", "/h/.local/share/olvet/shims"));
    EXPECT_EQ(read(rc), c.enabled) << "a second run changes nothing";
    ASSERT_TRUE(sg::remove_rc_path_block(rc, "olvet"));
    EXPECT_EQ(read(rc), c.removed);
  }
  EXPECT_EQ(sg::find_block("x\n# >>> olvet shell-guard >>>\n# <<< olvet shell-guard <<<", "olvet"),
            (std::pair<std::size_t, std::size_t>{2, 57}));
  // An end marker that comes before the begin marker does not close it.
  EXPECT_FALSE(sg::find_block("# <<< olvet shell-guard <<<\n# >>> olvet shell-guard >>>\n", "olvet"));
  // A begin marker whose end line was deleted stays user text, on every later run.
  const std::string stray = "# >>> olvet shell-guard >>>\nexport KEEP=1\n";
  write(rc, stray);
  ASSERT_TRUE(sg::ensure_rc_path_block(rc, "olvet", "/d"));
  const std::string once = read(rc);
  EXPECT_EQ(once, stray + "\n" + sg::rc_block("olvet", "/d"));
  // The file now holds two begin markers and one end marker. The end must pair with the nearer
  // begin; pairing it with the stray one would swallow the KEEP line.
  ASSERT_TRUE(sg::ensure_rc_path_block(rc, "olvet", "/d"));
  EXPECT_EQ(read(rc), once);
  ASSERT_TRUE(sg::remove_rc_path_block(rc, "olvet"));
  EXPECT_EQ(read(rc), stray);
  // A missing file is created; a missing or unreadable one is left alone by removal.
  ASSERT_TRUE(sg::ensure_rc_path_block(tmp.path / "new" / ".profile", "olvet", "/d"));
  EXPECT_EQ(read(tmp.path / "new" / ".profile"), sg::rc_block("olvet", "/d"));
  EXPECT_TRUE(sg::remove_rc_path_block(tmp.path / "none", "olvet"));
  // A lone 0xE9 byte before a newline is not valid UTF-8. Adding the block must fail and leave the
  // bytes as they were.
  write(rc, "caf\xE9\n");
  EXPECT_FALSE(sg::ensure_rc_path_block(rc, "olvet", "/d"));
  EXPECT_EQ(read(rc), "caf\xE9\n");
}

}  // namespace
