// The governance context on real repositories: the store revision, plan memberships
// from the stored plans, the recent commits per subsystem with their Issue trailers, a
// git that hangs, and the text normalisation.

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/architecture_export.hpp"
#include "src/model/project_store/container.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace {

namespace ae = olvet::model::architecture_export;
using git_test::git;

// The governance context is gathered here from temporary git repositories and stored plans, and
// the commit parser and text normaliser are also fed directly. This struct shuts out the user's
// and the system's git configuration for as long as it lives, so each test that runs git creates
// it before its repository. The commit helper returns the hashes from which the expected lists are
// built. The walk maps changed paths to subsystem names and collects commits under each name,
// newest first.
struct QuietGit {
  morvex_test::EnvGuard global{"GIT_CONFIG_GLOBAL", "/dev/null"};
  morvex_test::EnvGuard nosystem{"GIT_CONFIG_NOSYSTEM", "1"};
};

// Commits the files with the message and gives the commit's short hash as git prints it.
std::string commit(const git_test::GitRepo& repo, const std::vector<std::string>& paths, const std::string& message) {
  // The message is part of the content, so committing the same path again under a new message
  // still changes the file; otherwise git would have nothing to commit.
  for (const auto& path : paths) repo.write(path, message + "\n" + path + "\n");
  git(repo.root, {"add", "-A"});
  git(repo.root, {"commit", "-q", "-m", message});
  return git(repo.root, {"log", "-1", "--format=%h"});
}

TEST(GovernanceContext, GathersEachSubsystemsNewestCommitsWithTheirIssueTrailers) {
  QuietGit quiet;
  git_test::GitRepo repo(std::vector<std::pair<std::string, std::string>>{});
  // Git by default prints a path with non-ASCII bytes in quotes with octal escapes, so the
  // accented name tests that such a path still finds its subsystem.
  const ae::FileSubsystemMap files = {
      {"src/api/a.rs", "api_v2"},       {"src/core/a.rs", "Core engine"}, {"src/core/b.rs", "Core engine"},
      {"src/core/c.rs", "Core engine"}, {"src/\xc3\xa9.rs", "api_v2"},
  };
  const std::string both =
      commit(repo, {"src/core/a.rs", "src/core/b.rs", "src/core/c.rs", "src/api/a.rs"},
             "Touch both\n\nBody text.\n\nIssue: A-1, A-2\nIssue: A-3");
  const std::string outside = commit(repo, {"docs/notes.md"}, "Only docs\n\nIssue: A-9");
  // Splitting the trailer at its commas leaves empty pieces around A-4, and these are dropped.
  const std::string quoted = commit(repo, {"src/\xc3\xa9.rs"}, "Accented name\n\nIssue:  , A-4 ,");
  std::vector<std::string> core;
  // Seven commits to one subsystem exceed the five that are listed, so changes 1 and 2 fall out,
  // and so does the older commit that touched both.
  for (int i = 1; i <= 7; ++i) core.push_back(commit(repo, {"src/core/a.rs"}, "Core change " + std::to_string(i)));

  const ae::RecentCommits expected = {
      {"Core engine",
       {{core[6], "Core change 7", {}},
        {core[5], "Core change 6", {}},
        {core[4], "Core change 5", {}},
        {core[3], "Core change 4", {}},
        {core[2], "Core change 3", {}}}},
      {"api_v2", {{quoted, "Accented name", {"A-4"}}, {both, "Touch both", {"A-1", "A-2", "A-3"}}}},
  };
  EXPECT_EQ(ae::recent_issue_commits(repo.root, files), expected);
  // The commit outside every subsystem is listed nowhere; with five fewer commits the
  // first one reaches the core list, once however many of its files lie there.
  git(repo.root, {"reset", "-q", "--hard", "HEAD~5"});
  const auto fewer = ae::recent_issue_commits(repo.root, files);
  // After the reset, changes 2 and 1 and the shared commit remain, which makes three.
  ASSERT_EQ(fewer.at("Core engine").size(), 3U);
  EXPECT_EQ(fewer.at("Core engine")[2], (ae::GovernanceCommit{both, "Touch both", {"A-1", "A-2", "A-3"}}));
  (void)outside;
}

TEST(GovernanceContext, IsEmptyWithoutCommitsOrStoreRef) {
  QuietGit quiet;
  // An empty file list gives a repository without commits, where the walk returns an empty map and
  // not an error.
  git_test::GitRepo repo(std::vector<std::pair<std::string, std::string>>{});
  EXPECT_TRUE(ae::recent_issue_commits(repo.root, {{"a.txt", "S"}}).empty());
  const auto context = ae::governance_context(repo.root);
  EXPECT_EQ(context.store_revision, std::nullopt);
  EXPECT_TRUE(context.plan_memberships.empty());

  git_test::GitRepo with_commit;
  // commit-tree makes a commit without moving the branch, so the expected revision can come only
  // from the store ref, not from HEAD.
  const std::string tree_commit = git(with_commit.root, {"commit-tree", "HEAD^{tree}", "-m", "store"});
  git(with_commit.root, {"update-ref", "refs/olvet/store", tree_commit});
  EXPECT_EQ(ae::governance_context(with_commit.root).store_revision, tree_commit);
}

TEST(GovernanceContext, GitThatHangsPastTheLocalLimitLeavesBothValuesEmpty) {
  QuietGit quiet;
  // The repository has to be made before PATH is changed, because its setup needs the real git.
  git_test::GitRepo repo;
  morvex_test::TempRepo shim;
  shim.write("git", "#!/bin/sh\nsleep 10\n");
  std::filesystem::permissions(shim.root / "git", std::filesystem::perms::owner_all);
  // The folder with the sleeping script goes first, so it is found ahead of the real git.
  const std::string path = shim.root.string() + ":" + std::getenv("PATH");
  morvex_test::EnvGuard on_path("PATH", path.c_str());
  morvex_test::EnvGuard limit("OLVET_LOCAL_GIT_TIMEOUT_MS", "150");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ae::governance_context(repo.root).store_revision, std::nullopt);
  EXPECT_TRUE(ae::recent_issue_commits(repo.root, {{"a.txt", "S"}}).empty());
  // Three seconds leaves ample room for calls limited to 150 ms each, yet is far below a single
  // ten-second sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(GovernanceContext, RecordsEachLocalIssueUnderItsLastPlan) {
  QuietGit quiet;
  namespace pt = olvet::model::project_store::plan_types;
  plan_test::Project project;
  ASSERT_TRUE(olvet::model::project_store::container::update_raw(project.root, [](auto& store) {
                // "LOCAL" counts as local whatever its letter case, while X-1 belongs to another
                // tracker and is left out of the result.
                store.plan.entries = {{"", "local", "A-1", 0}, {"", "LOCAL", "A-2", 1}, {"", "other", "X-1", 2},
                                      {"", "local", "A-3", 3}};
                // Later plans override earlier ones: A-1 moves from the backlog to P, and A-4 from
                // P to Q, losing its milestone because Q has none.
                store.named_plans.plans = {
                    pt::NamedPlanRecord{"plan-p", "P", {{"", "local", "A-1", 0}, {"", "local", "A-4", 1}}, false,
                                        "MS-1"},
                    pt::NamedPlanRecord{"plan-q", "Q", {{"", "local", "A-4", 0}}, false, std::nullopt},
                    pt::NamedPlanRecord{"plan-r", "Old\tplan", {{"", "local", "A-5", 0}}, true, "MS-2"},
                };
                return base::ok();
              }).ok());
  // The tab in the plan's name is still there, so names are not normalised at this stage.
  const std::map<std::string, ae::PlanMembership> expected = {
      {"A-1", {"P", "MS-1"}},     {"A-2", {"Backlog", std::nullopt}}, {"A-3", {"Backlog", std::nullopt}},
      {"A-4", {"Q", std::nullopt}}, {"A-5", {"Old\tplan", "MS-2"}},
  };
  EXPECT_EQ(ae::governance_context(project.root).plan_memberships, expected);
}

TEST(GovernanceCommitWalk, ParsesRecordsAsGitPrintsThemAndSkipsWhatHasNoHash) {
  const ae::FileSubsystemMap files = {{"a.rs", "S"}, {"b.rs", "T"}, {"q \"x\".rs", "S"}};
  // Byte 01 opens a record and 1F separates hash, subject and trailers; the paths follow after a
  // blank line. The literals are split because a hex escape would take in following hex digits,
  // such as the "abc" after 01. The last record has a fourth field, which is ignored, and a quoted
  // path whose escapes must be undone before the lookup.
  const std::string output =
      "ignored before the first marker\n"
      "\x01" "abc\x1f" " Subject one \x1f" "A-1, A-2\r\n\r\nb.rs\r\na.rs\n"
      "\x01" "def\n\na.rs\n"                       // no subject, no trailers
      "\x01" "  \x1f" "no hash\x1f" "A-3\n\na.rs\n"  // skipped
      "\x01"                                       // an empty record
      "\x01" "ghi\x1f" "tab\there\x1f" "A-4\x1f" "extra\n\n\"q \\\"x\\\".rs\"\nnot-mapped.rs\n";
  // Commits stay in the order of the output. The first one touches a file of each subsystem and so
  // appears under both.
  const ae::RecentCommits expected = {
      {"S",
       {{"abc", "Subject one", {"A-1", "A-2"}}, {"def", "", {}}, {"ghi", "tab here", {"A-4"}}}},
      {"T", {{"abc", "Subject one", {"A-1", "A-2"}}}},
  };
  EXPECT_EQ(ae::parse_commit_walk(output, files), expected);
  // The path is mapped, but without a marker there is no record to attach it to.
  EXPECT_TRUE(ae::parse_commit_walk("no marker at all\na.rs\n", files).empty());
  // Invalid bytes come out as U+FFFD.
  const auto lossy = ae::parse_commit_walk("\x01h\xff\x1fs\xfe\n\na.rs\n", files);
  EXPECT_EQ(lossy.at("S"), (std::vector<ae::GovernanceCommit>{{"h\xef\xbf\xbd", "s\xef\xbf\xbd", {}}}));
}

TEST(GovernanceText, NormalisesLineEndingsAndControlCharacters) {
  // A carriage return with its line feed counts as one break, so "\r\r\n" gives two. The explicit
  // length 5 keeps the text beyond its zero byte. C2 85 and C2 9F are two-byte control characters
  // that become one space each, while C2 A0 lies just past that range and stays.
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\nb"},
      {"a\r", "a\n"},
      {"a\r\r\nb", "a\n\nb"},
      {"a\tb", "a b"},
      {std::string("a\0b\x07\x1b", 5), "a b  "},
      {"x\x7fy\xc2\x85z\xc2\x9f", "x y z "},
      {"\xc2\xa0 no-break, \xc3\xa9 and \xe2\x80\x94 stay", "\xc2\xa0 no-break, \xc3\xa9 and \xe2\x80\x94 stay"},
      {"  kept  \n", "  kept  \n"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(ae::normalize_governance_text(in), out) << in;
    // Normalising a result again must change nothing, so applying it twice does no harm.
    EXPECT_EQ(ae::normalize_governance_text(out), out) << out;
  }
  // Hash, subject and each issue are normalised separately.
  EXPECT_EQ(ae::normalize_governance_commit({"h\t", "s\r\n", {"A\x01"}}), (ae::GovernanceCommit{"h ", "s\n", {"A "}}));
}

}  // namespace
