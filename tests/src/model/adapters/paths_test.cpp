// Where the product's adapters look: programs on PATH, the managed command, repository
// roots and the user configuration paths under the environment's cases.
#include "src/model/adapters/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace ad = olvet::model::adapters;
using base_test::EnvGuard;

// An executable file, as a command on PATH is.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(p, "").ok());
  // Replaces the whole mode with 0700, which gives the empty file the execute permission a command
  // needs.
  fs::permissions(p, fs::perms::owner_all);
}

// Each PATH value is held by a guard in its own block, so one guard is gone before the next is
// made. The folders are named in PATH in an order that puts the entries to be skipped before the
// match.
TEST(AdapterPaths, CommandsOnPath) {
  base_test::TempDir tmp;
  touch(tmp.path / "a" / "olvet.exe");
  fs::create_directories(tmp.path / "b" / "olvet");  // a directory is no match
  touch(tmp.path / "c" / "olvet");
  fs::create_symlink(tmp.path / "c" / "olvet", tmp.path / "d-link");
  fs::create_directories(tmp.path / "d");
  fs::create_symlink(tmp.path / "c" / "olvet", tmp.path / "d" / "morvex");
  {
    // The folder b/olvet is passed over, and in a the bare name "olvet" also matches olvet.exe.
    EnvGuard path("PATH", ((tmp.path / "b").string() + ":" + (tmp.path / "a").string()).c_str());
    EXPECT_EQ(ad::find_command_on_path("olvet"), tmp.path / "a" / "olvet.exe");
  }
  {
    // For "olvet", b has only a folder and d has no such name, so c answers. For "morvex", d has a
    // link, and the result is the link's target, c/olvet, not the path in d.
    EnvGuard path("PATH", ((tmp.path / "b").string() + ":" + (tmp.path / "d").string() + ":" + (tmp.path / "c").string()).c_str());
    EXPECT_EQ(ad::find_command_on_path("olvet"), tmp.path / "c" / "olvet");
    EXPECT_EQ(ad::find_command_on_path("morvex"), tmp.path / "c" / "olvet") << "canonical";
    EXPECT_EQ(ad::resolve_managed_command("olvet"), (tmp.path / "c" / "olvet").string());
  }
  {
    // With no match on PATH the two names part ways: "olvet" falls back to the running executable,
    // which is this test program, while "morvex" has no such fallback and gets the placeholder.
    EnvGuard path("PATH", (tmp.path / "b").string().c_str());
    std::error_code ec;
    EXPECT_EQ(ad::resolve_managed_command("olvet"), fs::read_symlink("/proc/self/exe", ec).string());
    EXPECT_EQ(ad::resolve_managed_command("morvex"), ad::kUnresolvedCommand);
    // The placeholder begins with a NUL, which no file name can contain, so it cannot be mistaken
    // for a real command. The size check matters because a view built from a plain C string would
    // stop at that NUL and have length 0.
    EXPECT_EQ(ad::kUnresolvedCommand.size(), 25u);
    EXPECT_EQ(ad::kUnresolvedCommand[0], '\0');
  }
  EnvGuard unset("PATH", nullptr);
  EXPECT_FALSE(ad::find_command_on_path("olvet"));
}

TEST(AdapterPaths, RepositoryRoots) {
  base_test::TempDir tmp;
  fs::create_directories(tmp.path / "repo" / ".git");
  // The main repository gets a HEAD file inside its .git folder, while the worktree below has only
  // an empty .git file; both must count as roots.
  std::ofstream((tmp.path / "repo") / ".git" / "HEAD") << "ref: refs/heads/main\n";
  fs::create_directories(tmp.path / "repo" / "a" / "b");
  touch(tmp.path / "wt" / ".git");  // a linked worktree: ".git" is a file
  fs::create_directories(tmp.path / "wt" / "x");
  fs::create_symlink(tmp.path / "repo", tmp.path / "link");
  EXPECT_EQ(ad::find_git_root(tmp.path / "repo" / "a" / "b"), tmp.path / "repo");
  EXPECT_EQ(ad::find_git_root(tmp.path / "wt" / "x"), tmp.path / "wt");
  // find_git_root keeps the path by which the folder was reached, here through the link.
  // pinnable_repo_root resolves links, so that one repository gives one root however it is
  // entered.
  EXPECT_EQ(ad::find_git_root(tmp.path / "link" / "a"), tmp.path / "link") << "as reached";
  EXPECT_EQ(ad::pinnable_repo_root(tmp.path / "link" / "a"), tmp.path / "repo") << "canonical";
  // The search goes upwards, so this holds only while no folder above the temporary one is a
  // repository.
  EXPECT_FALSE(ad::find_git_root(tmp.path));
  EXPECT_FALSE(ad::pinnable_repo_root(tmp.path));
  // A relative start goes up from where it lies.
  const fs::path cwd = fs::current_path();
  // The results are gathered first and compared after the working directory is back, so a failed
  // check cannot leave the process in the wrong folder. From repo/a/b, "../b/" is that same folder
  // with a trailing separator.
  fs::current_path(tmp.path / "repo" / "a" / "b");
  const auto from_dot = ad::find_git_root(".");
  const auto from_parent = ad::find_git_root("../b/");
  fs::current_path(tmp.path / "repo");
  const auto at_root = ad::find_git_root(".");
  fs::current_path(cwd);
  EXPECT_EQ(from_dot, tmp.path / "repo");
  EXPECT_EQ(from_parent, tmp.path / "repo");
  EXPECT_EQ(at_root, tmp.path / "repo") << "no trailing \".\" or separator";
}

TEST(AdapterPaths, UserConfigPaths) {
  // The entry may lie in static storage that a later getpwuid call overwrites. The table below
  // copies pw_dir into its paths before the code under test runs, so the expected values cannot
  // change under it.
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  struct Case {
    const char* home;
    const char* codex_home;
    fs::path codex, claude;
  } cases[] = {
      {"/h/ann", nullptr, "/h/ann/.codex/config.toml", "/h/ann/.claude.json"},
      {"/h/ann", "/c", "/c/config.toml", "/h/ann/.claude.json"},
      {"/h/ann", "rel/codex", "rel/codex/config.toml", "/h/ann/.claude.json"},
      // Empty is unset, as Codex reads it: the token file never lands in the working directory.
      {"/h/ann", "", "/h/ann/.codex/config.toml", "/h/ann/.claude.json"},
      // Without HOME: the passwd entry's home, never a folder named "~".
      {nullptr, nullptr, fs::path(pw->pw_dir) / ".codex" / "config.toml", fs::path(pw->pw_dir) / ".claude.json"},
  };
  // A nullptr leaves the variable unset, while "" sets it to empty; the first and fourth cases
  // differ in just that and must agree. CODEX_HOME moves only the Codex file, and .claude.json
  // follows HOME throughout.
  for (const Case& c : cases) {
    EnvGuard home("HOME", c.home);
    EnvGuard codex("CODEX_HOME", c.codex_home);
    auto paths = ad::default_user_config_paths();
    ASSERT_TRUE(paths) << paths.message();
    EXPECT_EQ(paths->codex_config, c.codex);
    EXPECT_EQ(paths->claude_config, c.claude);
  }
}

}  // namespace
