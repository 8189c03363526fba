#include "morvex/src/index/git.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "morvex/src/git_repo.hpp"
#include "tests/process_ended.hpp"

namespace fs = std::filesystem;
namespace git = morvex::index::git;
using morvex_test::EnvGuard;
using namespace std::chrono_literals;

namespace {

// A failed check here does not stop the test: an unfinished run yields an empty string, so the
// caller's comparison fails as well.
std::string out_of(const base::process::Outcome& r) {
  const auto* done = std::get_if<base::process::Finished>(&r);
  EXPECT_TRUE(done != nullptr && done->success()) << (done != nullptr ? done->err : "not finished");
  return done != nullptr ? done->out : "";
}

}  // namespace

TEST(MorvexGit, AnswersForTheRootWhateverTheEnvironmentNames) {
  morvex_test::GitRepo mine, other;
  mine.write("a.txt", "a\n");
  const std::string head = mine.commit("mine");
  other.write("b.txt", "b\n");
  other.commit("other");
  // All four variables point at the other repository, so its head or b.txt would show up if git
  // obeyed them.
  EnvGuard dir{"GIT_DIR", (other.root() / ".git").c_str()};
  EnvGuard tree{"GIT_WORK_TREE", other.root().c_str()};
  EnvGuard common{"GIT_COMMON_DIR", (other.root() / ".git").c_str()};
  EnvGuard index{"GIT_INDEX_FILE", (other.root() / ".git" / "index").c_str()};
  EXPECT_EQ(out_of(git::run(mine.root(), {"rev-parse", "HEAD"}, 10s)), head + "\n");
  EXPECT_EQ(out_of(git::run(mine.root(), {"ls-files"}, 10s)), "a.txt\n");
}

TEST(MorvexGit, PlainLocaleNoPromptNoConversion) {
  morvex_test::TempRepo dir;
  EnvGuard lang{"LANG", "de_DE.UTF-8"};
  EnvGuard all{"LC_ALL", "de_DE.UTF-8"};
  const fs::path bin = morvex_test::stand_in_git(dir.root, "echo \"$LANG $LC_ALL $GIT_TERMINAL_PROMPT $*\"");
  EnvGuard path{"PATH", bin.c_str()};
  EXPECT_EQ(out_of(git::run(dir.root, {"log", "--", "a b"}, 10s)),
            "C C 0 -C " + dir.root.string() + " -c core.autocrlf=false log -- a b\n");
}

TEST(MorvexGit, AHungGitAndItsChildrenEndAtTheLimit) {
  morvex_test::TempRepo dir;
  const fs::path pid_file = dir.root / "child.pid";
  // The script waits on its background sleep, so it ends early only if killed; $! is the id of
  // that child.
  const fs::path bin = morvex_test::stand_in_git(dir.root, "sleep 30 &\necho $! > '" + pid_file.string() + "'\nwait");
  EnvGuard path{"PATH", (bin.string() + ":/usr/bin:/bin").c_str()};
  const auto started = std::chrono::steady_clock::now();
  const base::process::Outcome r = git::run(dir.root, {"status"}, 300ms);
  EXPECT_TRUE(std::holds_alternative<base::process::TimedOut>(r));
  // Five seconds leaves slack for a slow machine yet stays far below the 30-second sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  pid_t child = 0;
  std::ifstream(pid_file) >> child;
  ASSERT_GT(child, 0);
  // The grandchild was in the same group: it is gone (or a zombie of init) soon.
  EXPECT_TRUE(test_support::process_ends_within(child));
}
