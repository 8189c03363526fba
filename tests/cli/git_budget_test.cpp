// How many git children a command starts, counted by a logging `git` first on PATH
// for that command alone, on a three-issue store shared through a bare origin.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.hpp"

namespace fs = std::filesystem;

namespace cli_test {
namespace {

class GitBudget : public CliTest {
 protected:
  // The command's result and the git command lines it started, one a line.
  std::pair<RunResult, std::vector<std::string>> counted(const std::vector<std::string>& args) {
    const fs::path bin = tmp / "logging-git";
    const fs::path log = tmp / "git-children.log";
    if (!fs::exists(bin / "git")) {
      fs::create_directories(bin);
      write(bin / "git", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$OLVET_TEST_GIT_LOG\"\nexec '" + find_on_path("git") +
                             "' \"$@\"\n");
      fs::permissions(bin / "git", fs::perms::owner_all);
    }
    std::error_code ec;
    fs::remove(log, ec);
    const char* path = std::getenv("PATH");
    const auto saved = env;
    env.emplace_back("PATH", bin.string() + ":" + (path == nullptr ? "/usr/bin:/bin" : path));
    env.emplace_back("OLVET_TEST_GIT_LOG", log.string());
    const RunResult r = olvet(args);
    env = saved;
    std::vector<std::string> lines;
    std::stringstream text(fs::exists(log) ? read(log) : std::string());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return {r, lines};
  }

  static std::string listing(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += "  git " + line + "\n";
    return out;
  }
};

TEST_F(GitBudget, EverydayCommandsStayWithinTheirGitChildren) {
  init_with_two_planned_issues();
  ASSERT_EQ(file_issue("Third thing to build", "P"), "ISS-03");
  struct Row {
    std::string name;
    std::vector<std::string> args;
    std::optional<std::size_t> budget;  // none: the count is printed, not held
  };
  const std::vector<Row> rows = {
      {"new",
       {"new", "Fourth thing to build", "--description-file", contract_file().string(), "--plan", "P", "--labels",
        "mid", "--decisions", "none", "--depends-on", "none"},
       6},
      {"edit", {"edit", "ISS-02", "--title", "Second thing, renamed"}, 6},
      {"show", {"show", "ISS-02"}, 2},
      {"list", {"list"}, 2},
      {"status", {"status"}, std::nullopt},
      // A landing `done`: GitBudgetLongTest below.
  };
  for (const auto& row : rows) {
    const auto [r, children] = counted(row.args);
    EXPECT_EQ(r.status, 0) << row.name << ": " << r.err;
    std::cout << "[ git children ] " << row.name << ": " << children.size() << "\n";
    if (row.budget) {
      EXPECT_LE(children.size(), *row.budget) << row.name << " started:\n" << listing(children);
    }
  }
  // The counted commands did their work: the new issue and the new title are in origin's store.
  const RunResult shown = olvet({"show", "ISS-02"});
  EXPECT_NE(shown.out.find("Second thing, renamed"), std::string::npos) << shown.out;
  EXPECT_EQ(store_tip(repo), store_tip(origin));
  EXPECT_NE(olvet({"list"}).out.find("Fourth thing to build"), std::string::npos);
}

// The landing takes a worktree, a frozen candidate and a push: longer than a few seconds.
class GitBudgetLongTest : public GitBudget {
 protected:
  static std::size_t count_of(const std::vector<std::string>& lines, const std::string& verb) {
    std::size_t n = 0;
    for (const auto& line : lines) n += (" " + line + " ").find(" " + verb + " ") != std::string::npos;
    return n;
  }
};

TEST_F(GitBudgetLongTest, ALandingDoneStaysWithinItsGitChildren) {
  init_with_two_planned_issues();
  ASSERT_EQ(olvet({"edit", "ISS-01", "--resolution-file", resolution_file().string()}).status, 0);
  ASSERT_EQ(olvet({"start", "ISS-01"}).status, 0);
  write(repo / ".olvet" / "worktrees" / "ISS-01" / "ISS-01.txt", "ISS-01\n");
  const RunResult frozen = olvet({"done", "ISS-01"});
  ASSERT_EQ(frozen.status, 0) << frozen.err;

  const auto [landed, children] = counted({"done", "ISS-01"});
  ASSERT_EQ(landed.status, 0) << landed.err;
  EXPECT_EQ(landed.out, "Integrated ISS-01: fast-forwarded main and pushed.\n");
  std::cout << "[ git children ] landing done: " << children.size() << "\n" << listing(children);
  EXPECT_LE(children.size(), 25u) << listing(children);
  EXPECT_LE(count_of(children, "ls-remote"), 1u) << "origin's main is read once\n" << listing(children);
  EXPECT_LE(count_of(children, "push"), 2u) << listing(children);
  // The Done record's save starts from the store tip the landing push published.
  EXPECT_LE(count_of(children, "fetch"), 2u) << listing(children);
  // It did land: origin holds the code and the issue is done there.
  EXPECT_EQ(git(origin, {"rev-parse", "main"}), git(repo, {"rev-parse", "main"}));
  EXPECT_EQ(store_tip(repo), store_tip(origin));
  EXPECT_NE(olvet({"show", "ISS-01"}).out.find("Status: DONE"), std::string::npos);
}

}  // namespace
}  // namespace cli_test
