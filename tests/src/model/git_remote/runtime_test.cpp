/*
 * Checks a git runner and a set of repository helpers against real child processes and throwaway
 * repositories. The runner tests pass small shell scripts or git commands through rt and look at
 * what the child saw, when it ran and how a failure is worded. The later tests build repositories
 * with git itself and compare its answers with those of rt. Many of them loop over a table of
 * cases and stream the name or input of the row, so that a failure can be traced to it.
 * Environment variables and the current directory belong to the whole process, so tests that
 * change them must put them back.
 */
#include "src/model/git_remote/runtime.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "base/src/process.hpp"
#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/git_fixture.hpp"

namespace fs = std::filesystem;
namespace rt = olvet::model::git_remote::runtime;
using base::process::Command;
using base::process::Finished;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;
using git_test::git;
using git_test::GitRepo;
using namespace std::chrono_literals;

namespace {

// The "sh" after the body fills $0, so the extra arguments start at $1. The overlap test depends
// on this: its output file arrives as $1 and the -C arguments follow it.
Command script(const std::string& body, std::vector<std::string> extra = {}) {
  Command c{"/bin/sh", {"-c", body, "sh"}, {}};
  for (auto& a : extra) c.arg(std::move(a));
  return c;
}

// Returns a reference into the outcome, which must therefore outlive it; this is also why the
// fallback is static. An outcome that holds another alternative gives the fallback with its empty
// output, so the caller's comparison fails instead of the access throwing.
const Finished& finished(const base::process::Outcome& o) {
  static const Finished none{-1, "", "did not finish"};
  const auto* f = std::get_if<Finished>(&o);
  return f != nullptr ? *f : none;
}

// ----- the runner -------------------------------------------------------------------

TEST(GitRunner, LockKeyIsTheRepositoryOfTheFirstDashC) {
  // The first -C decides: with -C /r2 -C /r3 the key is /r2. A path through .olvet/worktrees is
  // cut before .olvet, so /r/.olvet/worktrees/ISS-7/src gives /r and shares a lock with its main
  // repository. Paths under .olvet/cache, or under an olvet without the dot, stay whole. Without a
  // -C, or with a last one that has no value, the key is <no-cwd>.
  struct Case {
    std::vector<std::string> args;
    std::string key;
  } cases[] = {
      {{"clone", "url", "dest"}, "<no-cwd>"},
      {{"-C", "/r", "status"}, "/r"},
      {{"-C", "/r/", "status"}, "/r"},
      {{"-C", "/r/.olvet/worktrees/ISS-7", "commit"}, "/r"},
      {{"-C", "/r/.olvet/worktrees/ISS-7/src", "add"}, "/r"},
      {{"-C", ".olvet/worktrees/ISS-7", "add"}, ""},
      {{"-C", "/r/.olvet/cache/x", "fetch"}, "/r/.olvet/cache/x"},
      {{"-C", "/r/olvet/worktrees/x", "add"}, "/r/olvet/worktrees/x"},
      {{"-c", "core.autocrlf=false", "-C", "/r2", "-C", "/r3", "log"}, "/r2"},
      {{"status", "-C"}, "<no-cwd>"},
      {{"-C", "rel/dir", "log"}, "rel/dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::lock_key(c.args), fs::path(c.key)) << c.args.back();
  // A common text prefix must not put two repositories behind one lock.
  EXPECT_NE(rt::lock_key({"-C", "/r"}), rt::lock_key({"-C", "/r2"}));
}

TEST(GitRunner, LocalTimeoutComesFromTheEnvironment) {
  // Accepted is a positive decimal number with an optional plus and nothing around it; the other
  // rows fall back to 90'000 ms. 18446744073709551616 is 2^64, one more than an unsigned 64-bit
  // integer can hold, so an overflowing value counts as invalid too.
  struct Case {
    const char* value;
    std::int64_t ms;
  } cases[] = {
      {nullptr, 90'000}, {"+1500", 1500},   {"1500", 1500},  {"0", 90'000},
      {"-5", 90'000},    {" 1500", 90'000}, {"1e3", 90'000}, {"", 90'000},
      {"+", 90'000},     {"1500 ", 90'000}, {"18446744073709551616", 90'000},
  };
  for (const auto& c : cases) {
    EnvGuard env("OLVET_LOCAL_GIT_TIMEOUT_MS", c.value);
    EXPECT_EQ(rt::local_git_timeout().count(), c.ms) << (c.value != nullptr ? c.value : "(unset)");
  }
}

TEST(GitRunner, CommandBuildersSetLocaleAndConfiguration) {
  // Passing true leaves out the core.hooksPath override, so the repository's own hook setting
  // applies again. The git_source_mut pair leaves core.autocrlf alone in both forms, and with true
  // adds no option at all.
  struct Case {
    Command command;
    std::vector<std::string> args;
  } cases[] = {
      {rt::git_mut(false), {"-c", "core.autocrlf=false", "-c", "core.hooksPath="}},
      {rt::git_mut(true), {"-c", "core.autocrlf=false"}},
      {rt::git_source_mut(false), {"-c", "core.hooksPath="}},
      {rt::git_source_mut(true), {}},
  };
  // The C locale keeps git's messages untranslated, which the tests that compare error texts need.
  const std::vector<std::pair<std::string, std::string>> locale = {{"LANG", "C"}, {"LC_ALL", "C"}};
  // Git sets such variables for its hooks. A child that inherited an absolute GIT_DIR would work
  // on that repository in spite of its -C option.
  const std::vector<std::string> unset = {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_INDEX_FILE"};
  for (const auto& c : cases) {
    // The git of the first absolute PATH entry that has one.
    EXPECT_EQ(c.command.program, base::process::find_on_path({"git"}).value_or("git").string());
    EXPECT_EQ(c.command.args, c.args);
    // The one git environment: the locale first, and none of a hook's repository variables.
    ASSERT_GE(c.command.env.size(), locale.size());
    // The ASSERT above keeps begin() + 2 inside the vector.
    EXPECT_EQ(std::vector(c.command.env.begin(), c.command.env.begin() + 2), locale);
    EXPECT_EQ(c.command.unset, unset);
  }
}

TEST(GitRunner, ChildrenGetNoPromptAndOurSshCommandWhenSetEvenEmpty) {
  // A null value leaves the variable unset, and only then does the child get the default ssh
  // command. A value that is set but empty is passed on as it is.
  struct Case {
    const char* ours;
    std::string child_sees;
  } cases[] = {
      {nullptr, std::string(rt::default_git_ssh_command)},
      {"", ""},
      {"ssh -i key", "ssh -i key"},
  };
  for (const auto& c : cases) {
    EnvGuard env("GIT_SSH_COMMAND", c.ours);
    // The form ${NAME-unset}, without a colon, replaces an unset variable but not an empty one, so
    // the two cases can be told apart. The cat reads standard input to its end; an input left open
    // would hold the script until the 5 s limit.
    const auto o = rt::output_with_timeout(
        script("printf '%s|%s|%s' \"${GIT_SSH_COMMAND-unset}\" \"$GIT_TERMINAL_PROMPT\" \"$(cat)\""), 5s);
    EXPECT_EQ(finished(o).out, c.child_sees + "|0|") << "stdin is empty as well";
  }
}

TEST(GitRunner, RealGitSeesTheBuildersOptionsAndRunsNoHook) {
  GitRepo repo;
  // git config answers with the effective value, options given by -c included, so this shows that
  // the builder's option reached git.
  EXPECT_EQ(*rt::git_capture(repo.root, {"config", "core.autocrlf"}), "false");
  // An alias starting with an exclamation mark runs in a shell that git starts, so the echo shows
  // the environment that git hands to its own children.
  EXPECT_EQ(*rt::git_capture(repo.root, {"-c", "alias.showenv=!echo $LANG/$LC_ALL/$GIT_TERMINAL_PROMPT", "showenv"}),
            "C/C/0");
  // The hook fails whenever it runs, so the commit below can succeed only if git passed it over.
  // The chmod is needed for that proof, because git ignores a hook that is not executable anyway.
  repo.write(".git/hooks/pre-commit", "#!/bin/sh\nexit 1\n");
  ::chmod((repo.root / ".git/hooks/pre-commit").c_str(), 0755);
  repo.write("b.txt", "b\n");
  ASSERT_TRUE(rt::run_git(repo.root, {"add", "b.txt"}).ok());
  const base::Status committed = rt::run_git(repo.root, {"commit", "-q", "-m", "second"});
  EXPECT_TRUE(committed.ok()) << committed.message();
}

TEST(GitRunner, ChildrenOfOneRepositoryNeverOverlapWhileOthersRunTogether) {
  // The vectors a and b hold only the arguments that the lock key is taken from. The paths need
  // not exist, since the script never opens them.
  struct Case {
    const char* name;
    std::vector<std::string> a, b;
    bool serialised;
  } cases[] = {
      {"worktree and its repository", {"-C", "/r/.olvet/worktrees/ISS-7"}, {"-C", "/r"}, true},
      {"two commands without -C", {}, {}, true},
      {"two repositories", {"-C", "/r"}, {"-C", "/r2"}, false},
  };
  for (const auto& c : cases) {
    TempRepo t;
    auto run = [&](const std::vector<std::string>& key_args, const std::string& file) {
      // The file name is a temporary of the caller, so the task copies it and the key arguments.
      // TempRepo is held by reference, which works because both futures are waited for before t
      // goes out of scope.
      return std::async(std::launch::async, [&t, key_args, file] {
        std::vector<std::string> extra = {(t.root / file).string()};
        extra.insert(extra.end(), key_args.begin(), key_args.end());
        // Each child writes its start and end in nanoseconds, about 250 ms apart. That is long
        // enough for two unlocked children to overlap clearly, and two in a row still fit well
        // within 5 s.
        return rt::output_with_timeout(script("s=$(date +%s%N); sleep 0.25; echo \"$s $(date +%s%N)\" > \"$1\"", extra),
                                       5s);
      });
    };
    auto first = run(c.a, "a");
    auto second = run(c.b, "b");
    first.get();
    second.get();
    // The zeros survive when a file is missing, so the ASSERT below catches a child that never
    // wrote its times before they are compared.
    std::int64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    std::ifstream(t.root / "a") >> a0 >> a1;
    std::ifstream(t.root / "b") >> b0 >> b1;
    ASSERT_TRUE(a1 > 0 && b1 > 0) << c.name;
    // Two spans overlap when each starts before the other ends. For 0-250 and 10-260 both
    // comparisons hold; for 0-250 and 255-505 the second fails, as 255 is not below 250.
    const bool overlap = a0 < b1 && b0 < a1;
    EXPECT_EQ(overlap, !c.serialised) << c.name;
  }
}

TEST(GitRunner, BoundedRunsReportStartFailuresAndTimeouts) {
  {
    // A program that cannot be started is an error with the system's own text, worded with the
    // label given as second argument and not with the program's path.
    const auto r = rt::output_bounded(Command{"/nonexistent/git", {}, {}}, "status");
    EXPECT_EQ(r.message(), "Failed to run git status: No such file or directory");
  }
  {
    // The child would sleep for 5 s, so a return within 2 s shows that the runner gave up at its
    // 150 ms limit and did not wait for the child to end by itself.
    EnvGuard env("OLVET_LOCAL_GIT_TIMEOUT_MS", "+150");
    const auto start = std::chrono::steady_clock::now();
    const auto r = rt::output_bounded(script("sleep 5"), "fetch");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(r.message(),
              "git fetch did not complete within 150ms (likely git lock contention — a concurrent git op in this "
              "repo); aborted safely, the tree is intact, retry the operation (FIX-90)");
  }
  {
    // The output keeps its newline, unlike that of git_capture, and text sent to standard error
    // does not get into it.
    const auto r = rt::output_bounded(script("echo out; echo err >&2; exit 2"), "x");
    ASSERT_TRUE(r.ok()) << "a failed exit is still a finished run";
    EXPECT_EQ(r->exit_code(), 2);
    EXPECT_EQ(r->out, "out\n");
  }
}

TEST(GitRunner, CaptureTrimsOutputAndWordsFailures) {
  GitRepo repo;
  // Git ends its answer with a newline, so the two are equal only because git_capture trims it.
  EXPECT_EQ(*rt::git_capture(repo.root, {"rev-parse", "--show-toplevel"}), repo.root.string());
  // The message is made of the first argument, here rev-parse, and what git wrote to standard
  // error. The wording after the colon is git's own.
  EXPECT_EQ(rt::git_capture(repo.root, {"rev-parse", "--verify", "nope"}).message(),
            "git rev-parse failed: fatal: Needed a single revision");
  EXPECT_EQ(rt::run_git(repo.root, {"checkout", "-q", "no-such-branch"}).message(),
            "git checkout failed: error: pathspec 'no-such-branch' did not match any file(s) known to git");
  // Without arguments the name is empty, hence the two blanks. Git prints its usage on standard
  // output in this case, and the message does not take that up.
  EXPECT_EQ(rt::git_capture(repo.root, {}).message(), "git  failed: ");
}

// ----- repository roots -------------------------------------------------------------

TEST(RepositoryRoots, AbsolutePathIsLexical) {
  const fs::path cwd = fs::current_path();
  // Dots and doubled or trailing slashes go, but .. stays: if /a is a symbolic link, /a/../b need
  // not be /b. A relative path gets the current directory in front.
  struct Case {
    fs::path in, out;
  } cases[] = {
      {"/a/./b//c/", "/a/b/c"},
      {"/a/../b", "/a/../b"},
      {"a/../b", cwd / "a/../b"},
      {".", cwd},
  };
  for (const auto& c : cases) EXPECT_EQ(*rt::absolute_path(c.in), c.out) << c.in;
}

TEST(RepositoryRoots, FindsTheNearestRootAndTheMainWorktree) {
  GitRepo repo;
  repo.mkdir("sub/deeper");
  repo.mkdir("sub/fake/.git");  // a .git directory without HEAD does not count
  // In a linked worktree .git is a file that points to the main repository, not a directory, so
  // the search for a root has to accept both forms.
  git(repo.root, {"worktree", "add", "-q", (repo.root / ".olvet/worktrees/ISS-7").string(), "-b", "olvet/ISS-7"});
  const fs::path wt = repo.root / ".olvet/worktrees/ISS-7";
  fs::create_directories(wt / "src");
  // Placed outside the first repository, so that a search upwards from here meets no enclosing
  // one.
  TempRepo bare_dir;
  git(bare_dir.root, {"init", "-q", "--bare", "bare.git"});
  const fs::path bare = bare_dir.root / "bare.git";

  // Only a path that is itself a root, or its .git directory, is mapped: wt becomes repo.root,
  // while wt/src comes back as given. A path that does not exist is returned unchanged as well.
  struct Case {
    fs::path start;
    std::optional<fs::path> git_root;
    fs::path canonical;
  } cases[] = {
      {repo.root, repo.root, repo.root},
      {repo.root / "sub/deeper", repo.root, repo.root / "sub/deeper"},  // not a root: unchanged
      {repo.root / "sub/fake", repo.root, repo.root / "sub/fake"},
      {repo.root / ".git", repo.root, repo.root},  // the .git directory opens too
      {wt, wt, repo.root},                         // a linked worktree maps to its main worktree
      {wt / "src", wt, wt / "src"},
      {bare, bare_dir.root / "bare.git", bare},  // a bare repository has no work tree
      {bare_dir.root / "none", std::nullopt, bare_dir.root / "none"},
  };
  for (const auto& c : cases) {
    // A bare repository's HEAD lives in the directory itself, not under .git.
    if (c.start == bare) {
      EXPECT_EQ(rt::find_git_root(c.start), std::nullopt);
    } else {
      EXPECT_EQ(rt::find_git_root(c.start), c.git_root) << c.start;
    }
    EXPECT_EQ(rt::canonical_workspace_root(c.start), c.canonical) << c.start;
  }
  // The directory holds bare.git but lies in no repository itself: the search goes up, never down.
  EXPECT_EQ(rt::find_repo_root(bare_dir.root).message(), "Not inside a git repository");

  const fs::path saved = fs::current_path();
  // A relative start is resolved against the current directory. That is restored before the result
  // is read, so a failure here does not leave later tests in a directory that is about to vanish.
  fs::current_path(repo.root / "sub");
  const auto relative = rt::find_repo_root("deeper/../deeper");
  fs::current_path(saved);
  EXPECT_EQ(*relative, repo.root);
}

TEST(RepositoryRoots, CacheClonesAreUnderOlvetCache) {
  // The whole names .olvet and cache must follow each other. A longer name, a missing dot or a
  // directory between them rules the path out. Only the text counts, so none of the paths has to
  // exist.
  struct Case {
    const char* path;
    bool cache;
  } cases[] = {
      {"/r/.olvet/cache/x/y", true}, {".olvet/cache", true},       {"/r/.olvet/caches/x", false},
      {"/r/olvet/cache/x", false},   {"/r/.olvet/x/cache", false}, {"/r/.olvet", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::is_cache_clone(c.path), c.cache) << c.path;
}

TEST(RepositoryRoots, AncestryAndTheCompareAndSwapOfTheStoreRef) {
  GitRepo repo;
  const std::string first = git(repo.root, {"rev-parse", "HEAD"});
  repo.write("b.txt", "b\n");
  git(repo.root, {"add", "b.txt"});
  git(repo.root, {"commit", "-q", "-m", "second"});
  const std::string second = git(repo.root, {"rev-parse", "HEAD"});
  EXPECT_TRUE(rt::is_ancestor(repo.root, first, second));
  EXPECT_FALSE(rt::is_ancestor(repo.root, second, first));
  // Here git cannot answer, first for an id no object has, then for a missing directory. Both
  // count as false, so false does not prove that the histories are unrelated.
  EXPECT_FALSE(rt::is_ancestor(repo.root, first, "0123456789abcdef0123456789abcdef01234567"));
  EXPECT_FALSE(rt::is_ancestor(repo.root / "missing", first, second));

  // The last argument states what the ref must still hold for the update to go through. This call
  // creates the ref, so the same expectation is refused the second time and the ref stays at
  // first.
  ASSERT_TRUE(rt::update_store_ref(repo.root, first, "").ok());
  const base::Status again = rt::update_store_ref(repo.root, second, "");
  EXPECT_EQ(again.message().rfind("git update-ref for store sync failed: fatal: ", 0), 0u) << again.message();
  EXPECT_EQ(git(repo.root, {"rev-parse", "refs/olvet/store"}), first);
  // The ref holds first, so expecting second is refused. The next call names the right old value
  // and moves the ref.
  EXPECT_FALSE(rt::update_store_ref(repo.root, second, second).ok());
  EXPECT_TRUE(rt::update_store_ref(repo.root, second, first).ok());
  EXPECT_EQ(git(repo.root, {"rev-parse", "refs/olvet/store"}), second);
}

TEST(RepositoryRoots, InitIgnoreAndFirstCommit) {
  TempRepo t;
  const fs::path fresh = t.root / "project";
  fs::create_directories(fresh);
  ASSERT_TRUE(rt::init_repository(fresh).ok());
  EXPECT_TRUE(fs::exists(fresh / ".git" / "HEAD"));
  // The directory sub does not exist yet; the enclosing repository is found all the same and named
  // in the message.
  EXPECT_EQ(rt::init_repository(fresh / "sub").message(),
            (fresh / "sub").string() + " is already inside the git repository at " + fresh.string());
  // Git refuses to commit without an author, and the setting in the repository makes the test
  // independent of the machine's configuration.
  git(fresh, {"config", "user.name", "Test"});
  git(fresh, {"config", "user.email", "test@example.com"});

  t.write("project/.gitignore", "*.log\n");
  t.write("project/notes.txt", "n\n");
  // Neither file exists: the answer comes from the name and the patterns. Without a repository
  // there are no patterns to ask, and the answer is false.
  EXPECT_TRUE(rt::path_is_ignored(fresh, "x.log"));
  EXPECT_FALSE(rt::path_is_ignored(fresh, "x.txt"));
  EXPECT_FALSE(rt::path_is_ignored(t.root / "no-repo", "x.log"));

  const auto id = rt::commit_all_as_initial(fresh, "Initial commit");
  ASSERT_TRUE(id.ok()) << id.message();
  // The id returned is the abbreviated one, not the full hash.
  EXPECT_EQ(*id, git(fresh, {"rev-parse", "--short", "HEAD"}));
  EXPECT_EQ(git(fresh, {"log", "-1", "--format=%s"}), "Initial commit");
  const auto nothing = rt::commit_all_as_initial(fresh, "again");
  // git names the branch, then says there is nothing to commit, on standard output.
  EXPECT_EQ(nothing.message().rfind("git commit failed: On branch ", 0), 0u) << nothing.message();
  EXPECT_TRUE(nothing.message().ends_with("\nnothing to commit, working tree clean")) << nothing.message();
}

TEST(WorkingTree, DirtyTrackedTreeLooksOnlyAtTrackedFilesOutsideStoreAndCodeMap) {
  // The last three names test the way paths are passed to and from git: it quotes a non-ASCII name
  // in its usual output, reads a leading colon as pathspec magic, and a blank breaks naive
  // splitting.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", "a\n"},          {"b.txt", "b\n"},    {".olvet/x.rec", "x\n"},    {"MORVEX.md", "m\n"},
      {".morvex/files.json", "{}"}, {"\xC3\xA9t\xC3\xA9.txt", "e\n"}, {":x", "c\n"}, {"space d.txt", "d\n"},
  };
  struct Case {
    const char* name;
    std::function<void(GitRepo&)> change;
    bool dirty;
  } cases[] = {
      {"clean", [](GitRepo&) {}, false},
      {"untracked file", [](GitRepo& r) { r.write("new.txt", "n"); }, false},
      {"store file", [](GitRepo& r) { r.write(".olvet/x.rec", "changed"); }, false},
      {"code map", [](GitRepo& r) { r.write("MORVEX.md", "changed"); r.write(".morvex/files.json", "[]"); }, false},
      {"touched without change",
       [](GitRepo& r) {
         r.write("a.txt", "a\n");
         // Leaves the access time alone and moves the modification time 5 s ahead. The file's time
         // then no longer fits the one noted in the index although the bytes are equal, so the
         // contents have to decide.
         struct timespec t[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 5, 0}};
         ::utimensat(AT_FDCWD, (r.root / "a.txt").c_str(), t, 0);
       },
       false},
      {"staged change undone in the tree",
       [](GitRepo& r) {
         // The index now differs from HEAD while the file on disk equals it again. The expected
         // false means that the files are compared with HEAD and a staged change alone does not
         // count.
         r.write("a.txt", "staged\n");
         git(r.root, {"add", "a.txt"});
         r.write("a.txt", "a\n");
       },
       false},
      {"modified file", [](GitRepo& r) { r.write("a.txt", "changed\n"); }, true},
      {"deleted file", [](GitRepo& r) { fs::remove(r.root / "b.txt"); }, true},
      {"staged rename", [](GitRepo& r) { git(r.root, {"mv", "b.txt", "c.txt"}); }, true},
      {"staged rename inside the store", [](GitRepo& r) { git(r.root, {"mv", ".olvet/x.rec", ".olvet/y.rec"}); }, false},
      {"name git quotes", [](GitRepo& r) { r.write("\xC3\xA9t\xC3\xA9.txt", "changed\n"); }, true},
      {"name that reads as pathspec magic", [](GitRepo& r) { r.write(":x", "changed\n"); }, true},
      {"name with a blank", [](GitRepo& r) { r.write("space d.txt", "changed\n"); }, true},
  };
  for (const auto& c : cases) {
    GitRepo repo(files);
    c.change(repo);
    EXPECT_EQ(rt::has_dirty_tracked_tree(repo.root), c.dirty) << c.name;
  }
  TempRepo not_a_repo;
  EXPECT_FALSE(rt::has_dirty_tracked_tree(not_a_repo.root));
}

TEST(WorkingTree, ChangedCodeMapFilesAndHead) {
  GitRepo repo({{"MORVEX.md", "m\n"}, {".morvex/files.json", "{}"}, {".morvex/\xC3\xA9.json", "{}"}, {"a.txt", "a"}});
  repo.write("MORVEX.md", "changed\n");
  repo.write(".morvex/files.json", "[]");
  repo.write(".morvex/\xC3\xA9.json", "[]");
  repo.write("a.txt", "changed");
  // The rename takes files.json out of the index, and the next line creates it again on disk. HEAD
  // still has the path with other contents, so it must be reported although the index no longer
  // knows it.
  git(repo.root, {"mv", ".morvex/files.json", ".morvex/moved.json"});
  repo.write(".morvex/files.json", "back");
  // The paths come in byte order: a quote sorts before a dot, and a dot before M. The non-ASCII
  // name keeps git's quoted form with octal escapes. The staged moved.json, which HEAD lacks, is
  // not listed, nor is a.txt, which lies outside the code map.
  EXPECT_EQ(rt::dirty_morvex_index_paths(repo.root),
            (std::vector<std::string>{"\".morvex/\\303\\251.json\"", ".morvex/files.json", "MORVEX.md"}));
  TempRepo not_a_repo;
  EXPECT_TRUE(rt::dirty_morvex_index_paths(not_a_repo.root).empty());

  EXPECT_EQ(rt::head_sha(repo.root), git(repo.root, {"rev-parse", "HEAD"}));
  // A GitRepo made without arguments has a commit, as the tests above read its HEAD. With an empty
  // file list there is none, so head_sha has nothing to return.
  GitRepo empty(std::vector<std::pair<std::string, std::string>>{});
  EXPECT_EQ(rt::head_sha(empty.root), std::nullopt);
  EXPECT_EQ(rt::head_sha(not_a_repo.root), std::nullopt);
}

}  // namespace
