/*
 * Checks how branch names and revisions are resolved in real throwaway repositories, with a plain
 * folder as the counterpart. Expected ids come from git itself, so no hash is written down. A
 * revision or current branch that cannot be found comes back as std::nullopt, while the
 * integration branch falls back to "main".
 */
#include "src/model/git_remote/integration.hpp"

#include <gtest/gtest.h>

#include <string>

#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/git_fixture.hpp"

namespace ig = olvet::model::git_remote::integration;
using git_test::git;
using git_test::GitRepo;
using morvex_test::TempRepo;

TEST(Integration, IntegrationBranchPrefersMainThenMaster) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> setup;
    std::string branch;
  } cases[] = {
      {"main only", {}, "main"},
      {"main and master", {{"branch", "master"}}, "main"},
      {"master only", {{"branch", "-m", "main", "master"}}, "master"},
      {"neither", {{"branch", "-m", "main", "trunk"}}, "main"},
  };
  for (const auto& c : cases) {
    GitRepo repo;
    // Setup entries are git argument lists run in order on a repository that starts on main.
    // Renaming main to trunk leaves neither candidate, so the expected "main" then names a branch
    // that does not exist.
    for (const auto& args : c.setup) git(repo.root, args);
    EXPECT_EQ(ig::integration_branch_or_default(repo.root), c.branch) << c.name;
  }
  TempRepo not_a_repo;
  EXPECT_EQ(ig::integration_branch_or_default(not_a_repo.root), "main");
}

TEST(Integration, RevisionsAndTheCheckedOutBranch) {
  GitRepo repo;
  const std::string head = git(repo.root, {"rev-parse", "HEAD"});
  EXPECT_EQ(ig::rev_parse(repo.root, "HEAD"), head);
  EXPECT_EQ(ig::rev_parse(repo.root, "main^{commit}"), head);
  EXPECT_EQ(ig::rev_parse(repo.root, "HEAD^{tree}"), git(repo.root, {"rev-parse", "HEAD^{tree}"}));
  EXPECT_EQ(ig::rev_parse(repo.root, "refs/olvet/store"), std::nullopt);
  // Git's rev-parse would accept these as options, so they must be treated as revisions that do
  // not resolve.
  for (const char* option : {"--show-toplevel", "--git-dir", "-q"}) {
    EXPECT_EQ(ig::rev_parse(repo.root, option), std::nullopt) << option;
  }
  EXPECT_EQ(ig::current_branch(repo.root), "main");

  git(repo.root, {"checkout", "-q", "-b", "olvet/ISS-7"});
  EXPECT_EQ(ig::current_branch(repo.root), "olvet/ISS-7");
  git(repo.root, {"checkout", "-q", "--detach"});
  EXPECT_EQ(ig::current_branch(repo.root), std::nullopt);

  TempRepo not_a_repo;
  EXPECT_EQ(ig::rev_parse(not_a_repo.root, "HEAD"), std::nullopt);
  EXPECT_EQ(ig::current_branch(not_a_repo.root), std::nullopt);
}
