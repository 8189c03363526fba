#include "src/model/git_remote/remote.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/git_fixture.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace_fixture.hpp"

namespace fs = std::filesystem;
namespace rm = olvet::model::git_remote::remote;
using git_test::file_text;
using git_test::git;
using git_test::git_outcome;
using git_test::GitRepo;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;

namespace {

// A folder of scripts put first on PATH.
struct FakeBin {
  // Declared before the guard, so the guard is destroyed first and PATH is dealt with before the
  // folder object goes.
  TempRepo dir;
  std::unique_ptr<EnvGuard> path;
  // With keep_path false this folder is the whole PATH, so a program not placed in it cannot be
  // found by name. With true the old PATH follows, and scripts here win over programs of the same
  // name.
  explicit FakeBin(bool keep_path = true) {
    const char* old = std::getenv("PATH");
    // The colon is added only together with an old value, because an empty PATH element would mean
    // the current directory.
    const std::string value = dir.root.string() + (keep_path && old != nullptr ? ":" + std::string(old) : "");
    path = std::make_unique<EnvGuard>("PATH", value.c_str());
  }
  // The body needs no shebang line of its own. The mode is set after writing because a file
  // without execute permission cannot be run from PATH.
  void script(const std::string& name, const std::string& body) const {
    dir.write(name, "#!/bin/sh\n" + body);
    ::chmod((dir.root / name).c_str(), 0755);
  }
};

// An ssh that never answers: every ssh:// remote hangs.
struct HangingSsh {
  TempRepo dir;
  std::unique_ptr<EnvGuard> command;
  HangingSsh() {
    // Thirty seconds is far longer than the 300 ms limit used with this script, so a quick return
    // can only come from the limit.
    dir.write("ssh", "#!/bin/sh\nsleep 30\n");
    ::chmod((dir.root / "ssh").c_str(), 0755);
    // Git runs the value of this variable in place of ssh, whatever PATH holds.
    command = std::make_unique<EnvGuard>("GIT_SSH_COMMAND", (dir.root / "ssh").c_str());
  }
};

std::string file_url(const fs::path& p) { return "file://" + p.string(); }

}  // namespace

TEST(RemoteProjects, SlugsNameOneFolderPerRepository) {
  struct Row {
    std::string url, slug;
  } rows[] = {
      {"git@github.com:acme/tracker.git", "github_com_acme_tracker"},
      {"https://github.com/acme/tracker.git", "github_com_acme_tracker"},
      {"https://github.com/acme/tracker", "github_com_acme_tracker"},
      {"http://github.com/acme/tracker.git", "github_com_acme_tracker"},
      {"ssh://git@github.com/acme/tracker.git", "git_github_com_acme_tracker"},
      {"ssh://host:2222/srv/x.git", "host_2222_srv_x"},
      {"file:///srv/repos/x.git", "file____srv_repos_x"},
      {"x.git.git", "x_git"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(rm::repo_url_to_slug(row.url), row.slug) << row.url;
    EXPECT_EQ(rm::cache_dir("/work/p", row.url), fs::path("/work/p/.olvet/cache") / row.slug) << row.url;
  }
}

// Schemes are matched in lower case, and scp-style host:path and local paths pass too. A name
// followed by a double colon makes git start a remote helper, so ext::, fd:: and transport:: are
// refused. A leading dash is refused because git could read the address as an option.
TEST(RemoteProjects, CloneAddressesAreCheckedBeforeGitSeesThem) {
  struct Row {
    std::string url;
    bool accepted;
  } rows[] = {
      {"https://github.com/acme/tracker.git", true},
      {"http://example.com/x.git", true},
      {"ssh://git@example.com/x.git", true},
      {"git://example.com/x.git", true},
      {"file:///srv/x.git", true},
      {"git@github.com:acme/tracker.git", true},
      {"host:path/x.git", true},
      {"/srv/repos/x", true},
      {"../sibling", true},
      {"./a::b", true},  // a local path: "." is no scheme character
      {"ext::sh -c touch% /tmp/pwned", false},
      {"fd::3", false},
      {"transport::https://example.com/x", false},
      {"::x", false},
      {"foo://example.com/x", false},
      {"HTTPS://example.com/x", false},
      {"git+ssh://example.com/x", false},
      {"-uhelp", false},
      {"--upload-pack=touch /tmp/pwned", false},
      {"", false},
  };
  for (const auto& row : rows) {
    const auto checked = rm::check_clone_url(row.url);
    EXPECT_EQ(checked.ok(), row.accepted) << row.url;
    // The message quotes the address as given, so the empty one reads "git clone refused for :
    // unsupported repository address".
    if (!checked.ok()) {
      EXPECT_EQ(checked.message(), "git clone refused for " + row.url + ": unsupported repository address");
    }
  }
}

// One cache folder goes through the states absent, cloned, pulled and offline, and each step
// builds on the one before, so the order cannot be changed.
TEST(RemoteProjects, CacheClonesAreMadeThenPulledAndServedWhenOffline) {
  GitRepo upstream(std::vector<std::pair<std::string, std::string>>{{"README.md", "one\n"}});
  GitRepo local;
  const std::string url = file_url(upstream.root);
  const fs::path cache = rm::cache_dir(local.root, url);

  auto cached = rm::existing_cache_clone(local.root, url);
  ASSERT_FALSE(cached.ok());
  EXPECT_EQ(cached.message(), "remote cache is not available for " + rm::repo_url_to_slug(url));

  auto first = rm::update_cache_clone(local.root, url);
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(*first, cache);
  EXPECT_EQ(file_text(cache / "README.md"), "one\n");
  EXPECT_EQ(git(cache, {"rev-list", "--count", "HEAD"}), "1");  // shallow

  upstream.write("README.md", "two\n");
  git(upstream.root, {"commit", "-q", "-am", "second"});
  // A pull that works must print nothing, so stderr is captured around this one call.
  testing::internal::CaptureStderr();
  auto pulled = rm::update_cache_clone(local.root, url);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(pulled.ok()) << pulled.message();
  EXPECT_EQ(file_text(cache / "README.md"), "two\n");

  // Offline: one warning line, and the clone of the last pull is served.
  fs::rename(upstream.root, upstream.root.string() + "-gone");
  testing::internal::CaptureStderr();
  auto offline = rm::update_cache_clone(local.root, url);
  // The capture ends and the upstream gets its name back before anything is asserted: a failed
  // ASSERT leaves the test at once and would leave the folder under its -gone name.
  const std::string warning = testing::internal::GetCapturedStderr();
  fs::rename(upstream.root.string() + "-gone", upstream.root);
  ASSERT_TRUE(offline.ok()) << offline.message();
  EXPECT_TRUE(warning.starts_with("git pull warning for " + rm::repo_url_to_slug(url) + ": ")) << warning;
  // Git may explain a failed pull over several lines; a single newline means the warning was kept
  // to one.
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
  EXPECT_EQ(file_text(cache / "README.md"), "two\n");

  // The cached clone is read without git.
  {
    // The empty folder is the whole PATH here, so a git started by name would not be found and the
    // lookup would fail.
    FakeBin no_git(false);
    auto again = rm::existing_cache_clone(local.root, url);
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(*again, cache);
  }
}

TEST(RemoteProjects, IssuesAreLoadedFromTheProjectInsideTheClone) {
  // The upstream keeps its store in docs/issues, committed with the tree.
  GitRepo upstream;
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(3),
                                                               upstream.root / "docs/issues")
                  .ok());
  // A clone receives only committed files, and -f adds the store even if an ignore rule covers it.
  git(upstream.root, {"add", "-f", "-A"});
  git(upstream.root, {"commit", "-q", "-m", "store"});
  GitRepo local;
  const std::string url = file_url(upstream.root);
  const fs::path cache = rm::cache_dir(local.root, url);

  {
    // The block ends before load_remote_issues runs, because that call has to find git again to
    // make the clone.
    FakeBin no_git(false);
    auto none = rm::load_cached_remote_issues(local.root, url);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.message(), "remote cache is not available for " + rm::repo_url_to_slug(url));
  }

  auto loaded = rm::load_remote_issues(local.root, url);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  // The root is the project folder found inside the clone, not the top of the clone.
  EXPECT_EQ(loaded->root, cache / "docs/issues");
  ASSERT_EQ(loaded->issues.size(), 3u);
  EXPECT_EQ(loaded->issues[2].id, "ISS-03");

  auto cached = rm::load_cached_remote_issues(local.root, url);
  ASSERT_TRUE(cached.ok()) << cached.message();
  EXPECT_EQ(cached->root, loaded->root);
  EXPECT_EQ(cached->issues.size(), 3u);

  // A clone that holds no project cannot be loaded.
  GitRepo empty_upstream;
  auto empty = rm::load_remote_issues(local.root, file_url(empty_upstream.root));
  ASSERT_FALSE(empty.ok());
  EXPECT_TRUE(empty.message().starts_with("Failed to load cloned workspace: ")) << empty.message();

  // Nor is the project that keeps the cache read in its place.
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(2), local.root).ok());
  // The clone made above stays in the cache although loading it failed. The cache lies below
  // local.root, which now has a store with two issues, so a search climbing up from the empty
  // clone would find that one. The error must name the clone's folder instead.
  auto outside = rm::load_cached_remote_issues(local.root, file_url(empty_upstream.root));
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.message(), "Failed to load cloned workspace: no project store in " +
                                   rm::cache_dir(local.root, file_url(empty_upstream.root)).string());
}

TEST(RemoteProjects, FoldersWithoutGitAreNoClones) {
  GitRepo local;
  const std::string url = "https://example.invalid/acme/tracker.git";
  // Makes the cache folder by hand with a file but no .git, so the folder's existence alone must
  // not count as a clone.
  local.write(".olvet/cache/" + rm::repo_url_to_slug(url) + "/README.md", "half a clone\n");
  auto cached = rm::existing_cache_clone(local.root, url);
  ASSERT_FALSE(cached.ok());
  EXPECT_EQ(cached.message(), "remote cache is not available for example_invalid_acme_tracker");
}

TEST(RemoteProjects, CloneFailuresAndRefusalsServeNothing) {
  GitRepo local;
  TempRepo scratch;
  // Two rows carry a touch command for this path. The file would appear only if part of an address
  // were run as a command, so its absence is checked after each row.
  const fs::path marker = scratch.root / "pwned";
  struct Row {
    std::string url;
    std::string message_start;
  } rows[] = {
      {file_url(scratch.root / "missing"), "git clone failed: fatal: "},
      {"ext::sh -c touch% " + marker.string(), "git clone refused for ext::sh -c touch% "},
      {"--upload-pack=touch " + marker.string(), "git clone refused for --upload-pack=touch "},
      {".git", "git clone refused for .git: unsupported repository address"},
  };
  // The prefixes tell two outcomes apart: "failed" passes on git's own fatal message for a missing
  // repository, "refused" means the address was turned down by the check.
  for (const auto& row : rows) {
    auto cloned = rm::update_cache_clone(local.root, row.url);
    ASSERT_FALSE(cloned.ok()) << row.url;
    EXPECT_TRUE(cloned.message().starts_with(row.message_start)) << cloned.message();
    EXPECT_FALSE(fs::exists(marker)) << row.url;
    // A .git folder left behind could later be taken for a finished clone.
    EXPECT_FALSE(fs::exists(rm::cache_dir(local.root, row.url) / ".git")) << row.url;
  }
}

TEST(RemoteProjects, NetworkTimeLimitEndsAHangingCloneOrPull) {
  GitRepo upstream;
  GitRepo local;
  HangingSsh ssh;
  const std::string url = file_url(upstream.root);
  ASSERT_TRUE(rm::update_cache_clone(local.root, url).ok());
  // Changing the origin inside the clone, not the url passed in, keeps the slug the same. The next
  // update for url therefore finds this clone and pulls from the hanging address.
  git(rm::cache_dir(local.root, url), {"remote", "set-url", "origin", "ssh://hang.invalid/x.git"});
  // Set only after the first clone, which has to succeed and should not depend on finishing within
  // 300 ms.
  EnvGuard limit("OLVET_GIT_NETWORK_TIMEOUT_MS", "300");

  // This address has no clone to fall back on, so the timeout is an error. The same timeout during
  // the pull below is just a warning, and the existing clone is served.
  auto clone = rm::update_cache_clone(local.root, "ssh://hang.invalid/x.git");
  ASSERT_FALSE(clone.ok());
  EXPECT_EQ(clone.message(), "git clone timed out after 300ms");

  testing::internal::CaptureStderr();
  auto pulled = rm::update_cache_clone(local.root, url);
  const std::string warning = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(pulled.ok()) << pulled.message();
  EXPECT_EQ(warning, "git pull warning for " + rm::repo_url_to_slug(url) + ": timed out after 300ms\n");
}

// Git reads both "true" and "yes" as true. An unset, false or unreadable setting must leave the
// command's environment as it was.
TEST(RemoteProjects, HttpsAuthSettingAdjustsNetworkCommands) {
  struct Row {
    std::optional<std::string> setting;
    bool adjusted;
  } rows[] = {
      {std::nullopt, false}, {"false", false}, {"true", true}, {"yes", true}, {"maybe", false},
  };
  // The socket is set in this process and again on the command, so removing it has to cover both
  // the inherited value and the command's own.
  EnvGuard agent("SSH_AUTH_SOCK", "/tmp/agent.sock");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setting.value_or("unset"));
    GitRepo repo;
    if (row.setting) git(repo.root, {"config", "olvet.githubHttpsAuth", *row.setting});
    // The env program prints the environment it received, one NAME=value per line, so the checks
    // see what a child process really gets.
    base::process::Command env{"env", {}, {{"SSH_AUTH_SOCK", "/tmp/set-by-command.sock"}}};
    rm::apply_olvet_network_auth_env(repo.root, env);
    const auto outcome = base::process::run(env);
    // std::get throws if the run ended in another state than Finished, which fails the test.
    const std::string seen = std::get<base::process::Finished>(outcome).out;
    // The newline in the pattern makes the value end right after /dev/null. In rows that are not
    // adjusted, both comparisons turn round: this entry must be missing and the socket still
    // present.
    EXPECT_EQ(seen.find("GIT_CONFIG_GLOBAL=/dev/null\n") != std::string::npos, row.adjusted) << seen;
    EXPECT_EQ(seen.find("SSH_AUTH_SOCK=") == std::string::npos, row.adjusted) << seen;
  }
}

// Exit codes are kept as text because they reach the fake gh through environment variables. With
// status 1 and login 0 the expected calls are status, login and setup-git; with status 0 the login
// call must be missing.
TEST(RemoteProjects, GithubHttpsSetUpConvertsOriginAndLogsInOnlyWhenNeeded) {
  struct Row {
    std::string label;
    std::string origin;  // empty: no origin
    std::string status, login, setup;  // exit codes of the fake gh
    std::string error;                 // empty: succeeds
    bool logged_in_now = false;
  } rows[] = {
      {"ssh short form, already logged in", "git@github.com:acme/tracker.git", "0", "0", "0", ""},
      {"ssh URL, logs in", "ssh://git@github.com/acme/tracker", "1", "0", "0", "", true},
      {"https with query and fragment", "https://github.com/acme/tracker.git?tab=x#readme", "0", "0", "0", ""},
      {"http with a trailing slash", "http://github.com/acme/tracker/", "0", "0", "0", ""},
      {"no origin", "", "0", "0", "0", "Failed to read origin URL: git remote failed: error: No such remote 'origin'"},
      {"another host", "https://gitlab.com/acme/tracker.git", "0", "0", "0",
       "origin is not a GitHub remote Olvet can convert to HTTPS: https://gitlab.com/acme/tracker.git"},
      {"owner only", "https://github.com/acme", "0", "0", "0",
       "origin is not a GitHub remote Olvet can convert to HTTPS: https://github.com/acme"},
      {"three parts", "https://github.com/acme/tracker/wiki", "0", "0", "0",
       "origin is not a GitHub remote Olvet can convert to HTTPS: https://github.com/acme/tracker/wiki"},
      {"login refused", "git@github.com:acme/tracker.git", "1", "1", "0",
       "GitHub device-flow auth did not complete successfully"},
      {"setup-git fails", "git@github.com:acme/tracker.git", "0", "0", "2", "`gh auth setup-git` failed: setup broke"},
  };
  // The old PATH is kept behind this folder, so real git is still found while gh resolves to the
  // script.
  FakeBin bin;
  TempRepo logs;
  const fs::path log = logs.root / "gh.log";
  EnvGuard log_env("FAKE_GH_LOG", log.c_str());
  // The script appends its arguments as one line per call, so the log shows both which calls were
  // made and their order. The second argument picks the exit code, and setup-git writes to stderr
  // only when it is to fail; that text returns in the last row's error.
  bin.script("gh",
             "echo \"$*\" >> \"$FAKE_GH_LOG\"\n"
             "case \"$2\" in\n"
             "  status) exit $FAKE_GH_STATUS ;;\n"
             "  login) exit $FAKE_GH_LOGIN ;;\n"
             "  setup-git) [ \"$FAKE_GH_SETUP\" = 0 ] || echo 'setup broke' >&2; exit $FAKE_GH_SETUP ;;\n"
             "esac\n"
             "exit 64\n");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // The script appends to the log, so lines from the previous row must be removed first.
    fs::remove(log);
    GitRepo repo;
    repo.mkdir("sub/dir");
    if (!row.origin.empty()) git(repo.root, {"remote", "add", "origin", row.origin});
    EnvGuard status("FAKE_GH_STATUS", row.status.c_str());
    EnvGuard login("FAKE_GH_LOGIN", row.login.c_str());
    EnvGuard setup("FAKE_GH_SETUP", row.setup.c_str());

    // Starting in a subfolder means the top of the repository has to be found, which the repo_root
    // check confirms.
    auto report = rm::setup_github_https_auth(repo.root / "sub/dir");
    if (!row.error.empty()) {
      ASSERT_FALSE(report.ok());
      EXPECT_EQ(report.message(), row.error);
      // Git exits with a non-zero code when the key is unset, so this shows that a failed set-up
      // did not leave the setting switched on.
      EXPECT_NE(git_outcome(repo.root, {"config", "--get", "olvet.githubHttpsAuth"}).exit_code(), 0);
      continue;
    }
    ASSERT_TRUE(report.ok()) << report.message();
    EXPECT_EQ(report->repo_root, repo.root);
    EXPECT_EQ(report->previous_origin, row.origin);
    // The four convertible origins name the same repository and share one result: the query,
    // fragment and trailing slash are dropped, and .git is added where it was missing.
    EXPECT_EQ(report->https_origin, "https://github.com/acme/tracker.git");
    EXPECT_EQ(report->logged_in_now, row.logged_in_now);
    // With --local only the repository's own configuration is read, so a value from the user's
    // global file cannot satisfy these checks.
    EXPECT_EQ(git(repo.root, {"config", "--local", "--get", "remote.origin.url"}), report->https_origin);
    EXPECT_EQ(git(repo.root, {"config", "--local", "--get", "credential.https://github.com.helper"}),
              "!gh auth git-credential");
    EXPECT_EQ(git(repo.root, {"config", "--local", "--get", "olvet.githubHttpsAuth"}), "true");
    const std::string calls = file_text(log);
    const std::string expected = std::string("auth status --hostname github.com\n") +
                                 (row.logged_in_now ? "auth login --hostname github.com --git-protocol https --web\n" : "") +
                                 "auth setup-git --hostname github.com\n";
    EXPECT_EQ(calls, expected);
  }
}

TEST(RemoteProjects, GithubHttpsSetUpNeedsARepositoryAndTheGithubClient) {
  TempRepo outside;
  auto not_repo = rm::setup_github_https_auth(outside.root);
  ASSERT_FALSE(not_repo.ok());
  EXPECT_EQ(not_repo.message(), "not inside a git repository; run from the repo to auth");

  GitRepo repo;
  git(repo.root, {"remote", "add", "origin", "git@github.com:acme/tracker.git"});
  // Looked up while the old PATH is still in force, since the folder created next becomes the only
  // one searched.
  const std::string real_git = git_test::real_git();
  // Only git on PATH.
  FakeBin bin(false);
  // With git reachable by name and gh not, the set-up gets past its git steps and fails on
  // starting gh. The end of the message is the system's text for a file that does not exist.
  fs::create_symlink(real_git, bin.dir.root / "git");
  auto no_gh = rm::setup_github_https_auth(repo.root);
  ASSERT_FALSE(no_gh.ok());
  EXPECT_EQ(no_gh.message(), "GitHub CLI `gh` is required for device-flow auth: No such file or directory");
}
