// How many git processes a landing `done` starts, counted by a logging `git` put first on
// PATH: the bounds catch a change that reads or publishes the same thing again.
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

// The first `git` on PATH, as the program would start it.
std::string real_git() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path == nullptr ? "/usr/bin:/bin" : path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / "git";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "/usr/bin/git";
}

struct Budget {
  std::size_t children;
  std::size_t fetches;
  std::size_t pushes;
};

class CliGitBudgetDoneLongTest : public CliTest {
 protected:
  // Runs `args` with the logging git first on PATH; the argument lines of every git it started.
  std::vector<std::string> logged(const std::vector<std::string>& args, RunResult& result) {
    const fs::path bin = tmp / "logging-bin";
    const fs::path log = tmp / "git.log";
    fs::create_directories(bin);
    write(bin / "git", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$GIT_LOG_FILE\"\nexec '" + real_git() + "' \"$@\"\n");
    ::chmod((bin / "git").c_str(), 0755);
    fs::remove(log);
    const auto saved = env;
    const char* path = std::getenv("PATH");
    env.insert(env.end(), {{"PATH", bin.string() + ":" + (path == nullptr ? "/usr/bin:/bin" : path)},
                           {"GIT_LOG_FILE", log.string()}});
    result = olvet(args);
    env = saved;
    std::vector<std::string> lines;
    std::stringstream in(read(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static std::size_t count_of(const std::vector<std::string>& lines, const std::string& verb) {
    std::size_t n = 0;
    for (const auto& line : lines) n += (" " + line + " ").find(" " + verb + " ") != std::string::npos;
    return n;
  }
};

TEST_F(CliGitBudgetDoneLongTest, ALandingDoneFetchesAndPublishesWithinItsBudget) {
  init_with_two_planned_issues();
  ASSERT_EQ(olvet({"edit", "ISS-01", "--resolution-file", resolution_file().string()}).status, 0);
  ASSERT_EQ(olvet({"start", "ISS-01"}).status, 0);
  write(repo / ".olvet" / "worktrees" / "ISS-01" / "ISS-01.txt", "ISS-01\n");
  const RunResult frozen = olvet({"done", "ISS-01"});
  ASSERT_EQ(frozen.status, 0) << frozen.err;

  RunResult landed;
  const auto lines = logged({"done", "ISS-01"}, landed);
  ASSERT_EQ(landed.status, 0) << landed.err;
  ASSERT_EQ(landed.out, "Integrated ISS-01: fast-forwarded main and pushed.\n");
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  const Budget budget{125, 4, 3};
  EXPECT_LE(lines.size(), budget.children) << all;
  EXPECT_LE(count_of(lines, "fetch"), budget.fetches) << all;
  EXPECT_LE(count_of(lines, "push"), budget.pushes) << all;
  EXPECT_LE(count_of(lines, "ls-remote"), 1u) << "origin's main is read once\n" << all;
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), git(repo, {"rev-parse", "main"}));
}

}  // namespace
}  // namespace cli_test
