// The in-process reads answer as git's read-only queries do, on the same repository.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/git_fixture.hpp"
#include "src/model/git_remote/git_library.hpp"

namespace fs = std::filesystem;
namespace gl = olvet::model::git_remote::git_library;
using git_test::git;
using git_test::git_outcome;
using git_test::GitRepo;
using git_test::trimmed;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;

namespace {

// Any failing exit code becomes nullopt, so callers can compare it directly with an optional
// result. A command that succeeds and prints nothing gives an empty string instead, which keeps
// "set but empty" apart from "absent".
std::optional<std::string> git_answer(const fs::path& dir, std::vector<std::string> args) {
  const auto f = git_outcome(dir, std::move(args));
  if (!f.success()) return std::nullopt;
  return trimmed(f.out);
}

// A repository with packed and loose refs, an annotated tag, a linked worktree and a
// global configuration of its own.
struct ReadFixture {
  // Member order matters: `home` must exist before HOME can point to it, and the guards come
  // before `repo` so that its init and commit already run under this environment.
  TempRepo home;
  EnvGuard home_var{"HOME", home.root.c_str()};
  // A set GIT_CONFIG_GLOBAL would make git ignore the `.gitconfig` in `home`, and XDG_CONFIG_HOME
  // could bring in a second global file.
  EnvGuard no_global{"GIT_CONFIG_GLOBAL", nullptr};
  EnvGuard no_xdg{"XDG_CONFIG_HOME", nullptr};
  EnvGuard nosystem{"GIT_CONFIG_NOSYSTEM", "1"};
  EnvGuard no_count{"GIT_CONFIG_COUNT", nullptr};
  GitRepo repo{{{"a.txt", "a\n"}, {"dir/b.txt", "b\n"}}};
  fs::path worktree;
  std::string first;
  std::string second;

  // The result is a short history: `first`, then `second` on main. The tag v1, the store ref and
  // the branches loose and side all stay at `first`, so main is one commit ahead of each.
  ReadFixture() {
    home.write(".gitconfig", "[olvet]\n\tk = global\n[url \"https://mirror.example/\"]\n\tinsteadOf = https://gh/\n");
    first = git(repo.root, {"rev-parse", "HEAD"});
    git(repo.root, {"tag", "-a", "v1", "-m", "v1"});
    repo.write("a.txt", "a2\n");
    git(repo.root, {"commit", "-q", "-am", "second"});
    second = git(repo.root, {"rev-parse", "HEAD"});
    git(repo.root, {"update-ref", "refs/olvet/store", first});
    // Packs the refs that exist so far. The refs made below stay loose because they come after
    // this step.
    git(repo.root, {"pack-refs", "--all"});
    git(repo.root, {"branch", "loose", first});
    // A damaged ref: git still names its id, the object is missing.
    repo.write(".git/refs/olvet/dangling", std::string(40, 'e') + "\n");
    // The linked worktree lies beside the repository, not inside it, so the destructor has to
    // remove it separately.
    worktree = repo.root.parent_path() / (repo.root.filename().string() + "-wt");
    git(repo.root, {"worktree", "add", "-q", "-b", "side", worktree.string(), first});
  }
  // The error_code overload reports a failed removal without throwing, which matters in a
  // destructor.
  ~ReadFixture() { std::error_code ec; fs::remove_all(worktree, ec); }
};

// An unknown revision is a successful read holding nullopt, while an error fails the test. EXPECT
// is used because ASSERT cannot return from a function that yields a value.
std::optional<std::string> resolved(gl::Repository& repo, std::string_view revision) {
  auto r = gl::resolve_revision(*repo, revision);
  EXPECT_TRUE(r.ok()) << revision << ": " << r.message();
  return r.ok() ? *r : std::nullopt;
}

TEST(GitLibraryReads, RevisionsResolveAsRevParseVerify) {
  ReadFixture f;
  // The list includes names git refuses, such as a range or an empty string, and ids it accepts
  // unseen: a full 40-digit id is echoed in lower case even when no such object exists. Peeling
  // with ^{commit} needs the object, so the dangling ref resolves but its peeled form does not.
  const std::vector<std::string> revisions = {
      "HEAD", "main", "refs/heads/main", "loose", "side", "HEAD^{tree}", "HEAD^{commit}", "HEAD~1", "HEAD~9",
      "HEAD:a.txt", "HEAD:dir/b.txt", "HEAD:nosuch", "refs/olvet/store", "refs/olvet/store^{tree}",
      "refs/olvet/store^{commit}", "refs/olvet/nothing", "refs/olvet/dangling", "refs/olvet/dangling^{commit}", "v1", "v1^{commit}", "v1^{tree}", "nosuch", "HEAD^{blob}",
      "main..side", "", f.second.substr(0, 12), std::string(40, 'f'), "0123456789ABCDEF0123456789abcdef01234567"};
  // HEAD differs by folder: in the main tree HEAD~1 is `first`, but the linked worktree's HEAD is
  // already `first`, so HEAD~1 has no answer there.
  for (const fs::path& dir : {f.repo.root, f.repo.root / "dir", f.worktree}) {
    auto repo = gl::discover_repository(dir);
    ASSERT_TRUE(repo.ok()) << repo.message();
    for (const auto& revision : revisions) {
      EXPECT_EQ(resolved(*repo, revision), git_answer(dir, {"rev-parse", "--verify", "--quiet", revision}))
          << dir << " " << revision;
      // The overload taking a path must agree with the one taking an open repository.
      auto by_path = gl::resolve_revision(dir, revision);
      ASSERT_TRUE(by_path.ok()) << by_path.message();
      EXPECT_EQ(*by_path, resolved(*repo, revision)) << revision;
    }
  }
}

// From a linked worktree the expected folder is the main repository's `.git`, not the worktree's
// private folder below it. Git is asked for an absolute path because it may otherwise print a
// relative one, and the comparison is by text.
TEST(GitLibraryReads, TheCommonFolderIsGitsFromTheTreeASubfolderAndALinkedWorktree) {
  ReadFixture f;
  for (const fs::path& dir : {f.repo.root, f.repo.root / "dir", f.worktree, f.repo.root / ".git"}) {
    auto common = gl::common_dir(dir);
    ASSERT_TRUE(common.ok()) << dir << ": " << common.message();
    EXPECT_EQ(common->string(), git_answer(dir, {"rev-parse", "--path-format=absolute", "--git-common-dir"})) << dir;
  }
  TempRepo plain;
  // Stops the upward search at `plain.root`, so a repository enclosing the temporary folder cannot
  // be found by accident.
  EnvGuard ceiling{"GIT_CEILING_DIRECTORIES", plain.root.parent_path().c_str()};
  EXPECT_TRUE(gl::common_dir(plain.root).failed_with(base::ErrorKind::not_found));
}

// One handle stays open throughout, so a ref value or object list cached at opening would show up
// as a stale answer. The store ref goes from packed to loose, back to packed, and is then deleted.
TEST(GitLibraryReads, RefsMovedByAnotherProcessAreSeenByAnOpenRepository) {
  ReadFixture f;
  auto repo = gl::discover_repository(f.repo.root);
  ASSERT_TRUE(repo.ok()) << repo.message();
  ASSERT_EQ(resolved(*repo, "refs/olvet/store"), f.first);  // packed
  git(f.repo.root, {"update-ref", "refs/olvet/store", f.second});  // now loose
  // The packed entry still says `first`; the loose file must win over it.
  EXPECT_EQ(resolved(*repo, "refs/olvet/store"), f.second);
  git(f.repo.root, {"pack-refs", "--all"});
  git(f.repo.root, {"update-ref", "refs/olvet/remotes/origin/store", f.first});
  EXPECT_EQ(resolved(*repo, "refs/olvet/store"), f.second);
  EXPECT_EQ(resolved(*repo, "refs/olvet/remotes/origin/store"), f.first);
  // At this point the ref is in the packed file, so deleting it rewrites that file, and the open
  // repository has to notice.
  git(f.repo.root, {"update-ref", "-d", "refs/olvet/store"});
  EXPECT_EQ(resolved(*repo, "refs/olvet/store"), std::nullopt);
  // A commit written after the open is found too.
  f.repo.write("c.txt", "c\n");
  git(f.repo.root, {"add", "c.txt"});
  git(f.repo.root, {"commit", "-q", "-m", "third"});
  EXPECT_EQ(resolved(*repo, "HEAD"), git(f.repo.root, {"rev-parse", "HEAD"}));
  auto ancestor = gl::is_ancestor(**repo, f.second, "HEAD");
  ASSERT_TRUE(ancestor.ok()) << ancestor.message();
  EXPECT_TRUE(*ancestor);
}

// Git exits with 0 for yes, 1 for no and another code for an error. With `first` and `second` the
// answer is yes and the count is 1; swapped, it is no and 0; a commit against itself is yes and 0.
// The tag v1 is peeled to its commit, whereas a tree is refused.
TEST(GitLibraryReads, AncestryAnswersAsMergeBaseIsAncestor) {
  ReadFixture f;
  struct Row {
    std::string a, b;
  };
  const std::vector<Row> rows = {{f.first, f.second}, {f.second, f.first}, {f.second, f.second}, {"side", "main"},
                                 {"main", "side"},   {"v1", "main"},      {"nosuch", "main"},    {"main", "HEAD^{tree}"}};
  for (const auto& row : rows) {
    const auto g = git_outcome(f.repo.root, {"merge-base", "--is-ancestor", row.a, row.b});
    auto ours = gl::is_ancestor(f.repo.root, row.a, row.b);
    const auto counted = gl::count_commits(f.repo.root, row.a, row.b);
    if (g.exit_code() == 0 || g.exit_code() == 1) {
      ASSERT_TRUE(ours.ok()) << row.a << " " << row.b << ": " << ours.message();
      EXPECT_EQ(*ours, g.exit_code() == 0) << row.a << " " << row.b;
      ASSERT_TRUE(counted.ok()) << counted.message();
      EXPECT_EQ(std::to_string(*counted), git(f.repo.root, {"rev-list", "--count", row.a + ".." + row.b}))
          << row.a << ".." << row.b;
    } else {
      // Both sides must name commits.
      EXPECT_TRUE(ours.failed_with(base::ErrorKind::not_found)) << row.a << " " << row.b;
      EXPECT_TRUE(counted.failed_with(base::ErrorKind::not_found)) << row.a << ".." << row.b;
    }
  }
}

TEST(GitLibraryReads, MergeBasesAndTheHeadBranchAnswerAsGit) {
  ReadFixture f;
  // Histories that share no commit have no merge base.
  git(f.repo.root, {"checkout", "-q", "--orphan", "alone"});
  // The orphan checkout keeps the index, so this commit has content but no parent.
  git(f.repo.root, {"commit", "-q", "-m", "alone"});
  git(f.repo.root, {"checkout", "-q", "main"});
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {"main", "side"}, {"side", "main"}, {"main", "HEAD"}, {"v1", f.second}, {"alone", "main"}}) {
    auto ours = gl::merge_base(f.repo.root, a, b);
    ASSERT_TRUE(ours.ok()) << a << " " << b << ": " << ours.message();
    EXPECT_EQ(*ours, git_answer(f.repo.root, {"merge-base", a, b})) << a << " " << b;
  }
  // Checked apart from the loop, because `git_answer` gives nullopt both for an unknown name and
  // for histories without a common commit.
  EXPECT_TRUE(gl::merge_base(f.repo.root, "nosuch", "main").failed_with(base::ErrorKind::not_found));

  // Each worktree has its own HEAD: a branch, an unborn branch, or none when detached.
  const auto head = [](const fs::path& dir) {
    auto branch = gl::head_branch(dir);
    EXPECT_TRUE(branch.ok()) << dir << ": " << branch.message();
    return branch.ok() ? *branch : std::nullopt;
  };
  const auto git_head = [](const fs::path& dir) { return git_answer(dir, {"symbolic-ref", "--short", "HEAD"}); };
  EXPECT_EQ(head(f.repo.root / "dir"), std::optional<std::string>("main"));
  EXPECT_EQ(head(f.worktree), std::optional<std::string>("side"));
  // Detaching here changes the linked worktree's HEAD and leaves the main tree on its branch.
  git(f.worktree, {"checkout", "-q", "--detach"});
  EXPECT_EQ(head(f.worktree), std::nullopt);
  EXPECT_EQ(git_head(f.worktree), std::nullopt);
  // An unborn branch has a name but no commit, so the name must come from HEAD itself and not from
  // resolving it. This comes last, since HEAD names no commit afterwards.
  git(f.repo.root, {"checkout", "-q", "--orphan", "unborn"});
  EXPECT_EQ(head(f.repo.root), git_head(f.repo.root));
  EXPECT_EQ(head(f.repo.root), std::optional<std::string>("unborn"));
}

// Values are listed in the order git reads them: global, local, worktree, then environment. For
// olvet.k the main tree gives global, local1, local2, env, and the linked worktree has "worktree"
// before env.
TEST(GitLibraryReads, ConfigurationReadsAsGitConfig) {
  ReadFixture f;
  git(f.repo.root, {"config", "--add", "olvet.k", "local1"});
  git(f.repo.root, {"config", "--add", "olvet.k", "local2"});
  git(f.repo.root, {"config", "--add", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
  // Must precede the next command: with several worktrees, git refuses `--worktree` until this
  // extension is on.
  git(f.repo.root, {"config", "extensions.worktreeConfig", "true"});
  git(f.worktree, {"config", "--worktree", "olvet.k", "worktree"});
  {
    std::FILE* config = std::fopen((f.repo.root / ".git" / "config").c_str(), "a");
    ASSERT_NE(config, nullptr);
    // A key without "=" still counts as one value, read here as an empty string.
    std::fputs("[olvet]\n\tbare\n", config);
    std::fclose(config);
  }
  EnvGuard count{"GIT_CONFIG_COUNT", "1"};
  // Section and key names ignore case, so this entry also answers the lower-case lookup.
  EnvGuard key{"GIT_CONFIG_KEY_0", "OLVET.K"};
  EnvGuard value{"GIT_CONFIG_VALUE_0", "env"};
  for (const fs::path& dir : {f.repo.root, f.worktree}) {
    for (const std::string k : {"olvet.k", "OLVET.K", "olvet.bare", "remote.origin.fetch", "olvet.none"}) {
      const auto g = git_answer(dir, {"config", "--get-all", k});
      auto ours = gl::config_get_all(dir, k);
      ASSERT_TRUE(ours.ok()) << ours.message();
      std::string joined;
      for (std::size_t i = 0; i < ours->size(); ++i) joined += (i == 0 ? "" : "\n") + (*ours)[i];
      // An empty list means the key is unset. For olvet.bare the list holds one empty string, so
      // `joined` is empty but the result is not nullopt.
      EXPECT_EQ(ours->empty() ? std::nullopt : std::optional<std::string>(joined), g) << dir << " " << k;
    }
  }
  // A global file named by the environment replaces the home one.
  TempRepo other;
  other.write("gitconfig", "[olvet]\n\tk = named\n");
  EnvGuard named{"GIT_CONFIG_GLOBAL", (other.root / "gitconfig").c_str()};
  auto ours = gl::config_get_all(f.repo.root, "olvet.k");
  ASSERT_TRUE(ours.ok()) << ours.message();
  EXPECT_EQ(ours->front(), "named");
  // Git prints all the values, one per line; the first five characters are "named", the global
  // value, which is read first.
  EXPECT_EQ(ours->front(), git(f.repo.root, {"config", "--get-all", "olvet.k"}).substr(0, 5));
}

TEST(GitLibraryReads, LocalBooleansReadOnlyTheRepositoryFile) {
  ReadFixture f;
  const std::string key = "olvet.githubHttpsAuth";
  // The global file says true, so the unset row would yield true if anything beyond the local file
  // were read.
  f.home.write(".gitconfig", "[olvet]\n\tgithubHttpsAuth = true\n");
  struct Row {
    std::optional<std::string> local;
  };
  for (const Row& row : std::vector<Row>{{std::nullopt}, {"yes"}, {"off"}, {"0"}, {"2"}, {"maybe"}}) {
    // Clears the previous row's value. It uses `git_outcome` because git fails when there is
    // nothing to unset, as in the first row.
    git_outcome(f.repo.root, {"config", "--local", "--unset-all", key});
    if (row.local) git(f.repo.root, {"config", "--local", key, *row.local});
    // By git's rules "yes" and "2" are true, "off" and "0" are false. An unset key exits with 1,
    // and "maybe" is an error whose message must name the key.
    const auto g = git_outcome(f.repo.root, {"config", "--local", "--bool", "--get", key});
    for (const fs::path& dir : {f.repo.root, f.worktree}) {
      auto ours = gl::config_local_bool(dir, key);
      if (g.exit_code() == 0 || g.exit_code() == 1) {
        ASSERT_TRUE(ours.ok()) << row.local.value_or("unset") << ": " << ours.message();
        EXPECT_EQ(*ours, g.exit_code() == 1 ? std::nullopt : std::optional<bool>(trimmed(g.out) == "true"))
            << row.local.value_or("unset");
      } else {
        ASSERT_FALSE(ours.ok()) << row.local.value_or("unset");
        EXPECT_NE(ours.message().find(key), std::string::npos) << ours.message();
      }
    }
  }
}

TEST(GitLibraryReads, RemoteUrlsReadAsRemoteGetUrl) {
  ReadFixture f;
  const std::vector<std::vector<std::string>> settings = {
      {"remote.plain.url", "/srv/plain.git"},
      {"remote.rewritten.url", "https://gh/a/b"},
      {"remote.pushed.url", "git@host:x"},
      {"remote.pushed.pushurl", "ssh://push/x"},
      {"url.ssh://p2/.insteadOf", "ssh://push/"},
      {"remote.pushrule.url", "https://h/x"},
      {"url.ssh://w/.pushInsteadOf", "https://h/"},
      {"remote.longest.url", "https://gh/org/r"},
      {"url.https://org-mirror/.insteadOf", "https://gh/org/"},
      {"remote.nourl.fetch", "+refs/heads/*:refs/remotes/nourl/*"},
      {"remote.two.url", "https://one/x"},
  };
  for (const auto& s : settings) git(f.repo.root, {"config", "--add", s[0], s[1]});
  // A second URL for the same remote: without `--all`, git reports just the first.
  git(f.repo.root, {"config", "--add", "remote.two.url", "https://two/x"});
  for (const std::string name : {"plain", "rewritten", "pushed", "pushrule", "longest", "nourl", "two", "nosuch"}) {
    for (const bool push : {false, true}) {
      std::vector<std::string> args = {"remote", "get-url"};
      if (push) args.emplace_back("--push");
      args.push_back(name);
      // Asked from the linked worktree while git is asked from the main tree; remotes sit in the
      // shared configuration, so both must agree. An unknown remote is an ok result holding
      // nullopt, not an error.
      auto ours = gl::remote_url(f.worktree, name, push ? gl::UrlDirection::Push : gl::UrlDirection::Fetch);
      ASSERT_TRUE(ours.ok()) << ours.message();
      EXPECT_EQ(*ours, git_answer(f.repo.root, args)) << name << (push ? " --push" : "");
    }
  }
}

// A missing repository is an error, unlike an unknown revision or remote inside one, which is an
// empty answer.
TEST(GitLibraryReads, OutsideARepositoryTheReadsSayNotFound) {
  TempRepo plain;
  EnvGuard ceiling{"GIT_CEILING_DIRECTORIES", plain.root.parent_path().c_str()};
  EXPECT_TRUE(gl::resolve_revision(plain.root, "HEAD").failed_with(base::ErrorKind::not_found));
  EXPECT_TRUE(gl::remote_url(plain.root, "origin", gl::UrlDirection::Fetch).failed_with(base::ErrorKind::not_found));
}

}  // namespace
