/*
 * Checks two kinds of result that callers get from git: error text squeezed into one line, and the
 * answers about a folder's `origin` remote. The text cases are plain strings. The remote cases
 * each build a real repository, shape its configuration, then ask whether `origin` exists and what
 * its fetch and push URLs are.
 */
#include "src/model/git_remote/claims_worktree.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/src/atomic_file.hpp"
#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/git_fixture.hpp"

namespace cw = olvet::model::git_remote::claims_worktree;
using git_test::git;
using git_test::GitRepo;
using morvex_test::TempRepo;

// Lines are trimmed, blank ones dropped and the rest joined with "; ". Text with nothing left
// becomes "push failed". A lone carriage return inside a line does not split it, and an invalid
// UTF-8 byte turns into the replacement character.
TEST(ClaimsWorktree, GitErrorTextBecomesOneLine) {
  struct Case {
    std::string err, text;
  } cases[] = {
      {"\n  error: failed to push\r\n\n\t hint: pull first  \n\n", "error: failed to push; hint: pull first"},
      {"fatal: one line", "fatal: one line"},
      {"a\rb\n", "a\rb"},
      {"", "push failed"},
      {" \n\r\n\t\n", "push failed"},
      {"bad \xFF byte\n", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(cw::compact_git_error(c.err), c.text) << c.err;
}

TEST(ClaimsWorktree, CoordinationRemoteAndItsUrls) {
  TempRepo place;
  const std::string origin = (place.root / "origin.git").string();
  git(place.root, {"init", "-q", "--bare", "origin.git"});
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> setup;  // git commands
    bool has_origin;
    std::optional<std::string> fetch_url, push_url;
    // Written by hand because `git config` sets keys, while one case needs a section that has
    // none.
    std::string config_tail = "";  // appended to .git/config
  } cases[] = {
      {"no remote", {}, false, std::nullopt, std::nullopt},
      {"origin", {{"remote", "add", "origin", origin}}, true, origin, origin},
      {"other push URL",
       {{"remote", "add", "origin", origin}, {"remote", "set-url", "--push", "origin", "/elsewhere.git"}},
       true,
       origin,
       "/elsewhere.git"},
      {"only another remote", {{"remote", "add", "upstream", origin}}, false, std::nullopt, std::nullopt},
      {"origin with an empty URL", {{"config", "remote.origin.url", ""}}, true, std::nullopt, std::nullopt},
      {"origin section without keys", {}, false, std::nullopt, std::nullopt, "[remote \"origin\"]\n"},
  };
  for (const auto& c : cases) {
    GitRepo repo;
    for (const auto& args : c.setup) git(repo.root, args);
    ASSERT_TRUE(base::atomic_file::append_to_file(repo.root / ".git/config", c.config_tail).ok());
    EXPECT_EQ(cw::has_coordination_remote(repo.root), c.has_origin) << c.name;
    EXPECT_EQ(cw::remote_get_url(repo.root, false), c.fetch_url) << c.name;
    EXPECT_EQ(cw::remote_get_url(repo.root, true), c.push_url) << c.name;
  }
  // Outside a repository, or on a missing path, the answer is the same as for no remote.
  TempRepo not_a_repo;
  EXPECT_FALSE(cw::has_coordination_remote(not_a_repo.root));
  EXPECT_EQ(cw::remote_get_url(not_a_repo.root, false), std::nullopt);
  EXPECT_FALSE(cw::has_coordination_remote(not_a_repo.root / "missing"));
}
