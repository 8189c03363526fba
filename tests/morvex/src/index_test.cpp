/*
 * Checks how the lookup picks the `.morvex` folder for a root: its own if it holds a regular
 * project.json, otherwise that of the main worktree, which git lists first. The tests use real
 * repositories in temporary folders, or a scripted `git` found through PATH. They compare
 * borrowed_index_root, which is empty when nothing is borrowed, with index_dir, which then falls
 * back to the root's own folder. EnvGuard objects hold the environment changes, so what a test
 * asks of the real git comes before the guards that would alter the answer. A few tests cover text
 * and path helpers that need no repository.
 */
#include "morvex/src/index.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/src/process.hpp"
#include "morvex/src/temp_repo.hpp"

namespace idx = morvex::index;
namespace fs = std::filesystem;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;

namespace {

// A script that cannot start or ends in failure is recorded as a test failure together with its
// stderr, but the test goes on with whatever output there was, or with an empty string.
std::string sh(const std::string& script) {
  const base::process::Outcome r = base::process::run({"sh", {"-c", script}});
  const auto* done = std::get_if<base::process::Finished>(&r);
  EXPECT_TRUE(done != nullptr && done->success()) << script << "\n" << (done != nullptr ? done->err : "");
  return done != nullptr ? done->out : "";
}

// Keeps spaces and `$` in a path from being interpreted by the shell. The path must not contain a
// single quote, which would end the quoting early.
std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// A repository with one commit at `root`/main and a linked worktree at `root`/linked;
// HOME and XDG_CONFIG_HOME point into the temporary folder.
struct Worktrees {
  // Must stay the first member: members are initialized in declaration order, and both paths and
  // both guards read repo.root.
  TempRepo repo;
  fs::path main = repo.root / "main";
  fs::path linked = repo.root / "linked";
  // Git looks for per-user configuration under these two variables, so settings of whoever runs
  // the tests, such as commit signing, do not reach the setup commit.
  EnvGuard home{"HOME", repo.root.c_str()};
  EnvGuard xdg{"XDG_CONFIG_HOME", (repo.root / ".config").c_str()};

  Worktrees() {
    fs::create_directories(main);
    // The identity is given with -c because the redirected HOME has no configuration to take it
    // from. The commit comes before `worktree add`, which bases the new branch on HEAD.
    sh("cd " + quote(main) + " && git init -q && git -c user.name=t -c user.email=t@x commit -q --allow-empty -m init" +
       " && git worktree add -q " + quote(linked));
  }

  // The main worktree's path as git prints it.
  std::string main_as_git_prints() const {
    // Git may spell the path differently from `main`, for example with symlinks resolved, so
    // expected values come from git itself. The dereference relies on the listing having a
    // worktree line.
    return *idx::main_worktree_of_listing(sh("git -C " + quote(linked) + " worktree list --porcelain"));
  }
};

void make_index(const fs::path& root) {
  fs::create_directories(root / ".morvex");
  std::ofstream(root / ".morvex" / "project.json") << "{}";
}

// A stand-in `git` first on PATH that appends its arguments to `log` and runs `body`.
fs::path stand_in_git(const TempRepo& repo, const std::string& body) {
  const fs::path bin = repo.root / "bin";
  fs::create_directories(bin);
  const fs::path git = bin / "git";
  // The arguments are logged before `body` runs, so a call is recorded even when the body fails,
  // sleeps or replaces the process. The temporary stream closes at the end of this statement, so
  // the script is complete before it is made executable.
  std::ofstream(git) << "#!/bin/sh\necho \"$@\" >> " << quote(repo.root / "git.log") << "\n" << body << "\n";
  fs::permissions(git, fs::perms::owner_all);
  return bin;
}

// A file that is missing reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(IndexLookup, OwnAndBorrowedIndexAgainstWhatGitPrints) {
  Worktrees w;
  // The main worktree without an index: it names itself first, so nothing is borrowed.
  EXPECT_EQ(idx::borrowed_index_root(w.main), std::nullopt);
  // index_dir names the folder without requiring it to exist: neither worktree has a `.morvex`
  // yet.
  EXPECT_EQ(idx::index_dir(w.main), w.main / ".morvex");
  EXPECT_EQ(idx::borrowed_index_root(w.linked), std::nullopt);
  EXPECT_EQ(idx::index_dir(w.linked), w.linked / ".morvex");

  make_index(w.main);
  const fs::path printed = w.main_as_git_prints();
  EXPECT_TRUE(idx::has_index(w.main));
  EXPECT_EQ(idx::index_dir(w.main), w.main / ".morvex");
  EXPECT_EQ(idx::borrowed_index_root(w.linked), printed);
  EXPECT_EQ(idx::index_dir(w.linked), printed / ".morvex");

  // Several threads at once, as tool handlers run.
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element and no reallocation can
  // move the elements. They are read only after the joins.
  std::vector<std::optional<fs::path>> answers(4);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // `i` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] { answers[i] = idx::borrowed_index_root(w.linked); });
  }
  for (auto& t : threads) t.join();
  for (const auto& a : answers) EXPECT_EQ(a, printed);

  // A .morvex/ without project.json is no index: the linked worktree still borrows.
  fs::create_directories(w.linked / ".morvex");
  EXPECT_EQ(idx::borrowed_index_root(w.linked), printed);

  // A subdirectory of the main worktree borrows its top level's index.
  fs::create_directories(w.main / "sub" / "dir");
  EXPECT_EQ(idx::borrowed_index_root(w.main / "sub" / "dir"), printed);
  // The root given with a trailing slash is still the main worktree itself.
  fs::remove(w.main / ".morvex" / "project.json");
  fs::create_directory(w.main / ".morvex" / "project.json");  // a directory is no index either
  EXPECT_FALSE(idx::has_index(w.main));
  EXPECT_EQ(idx::borrowed_index_root(w.main.string() + "/"), std::nullopt);

  // Its own index wins over the main worktree's.
  fs::remove(w.main / ".morvex" / "project.json");
  // The directory named project.json had to be removed first: an ofstream cannot open a directory,
  // and would fail silently here.
  make_index(w.main);
  make_index(w.linked);
  EXPECT_EQ(idx::borrowed_index_root(w.linked), std::nullopt);
  EXPECT_EQ(idx::index_dir(w.linked), w.linked / ".morvex");
}

TEST(IndexLookup, GitIsNotRunForARootWithItsOwnIndex) {
  Worktrees w;
  make_index(w.main);
  make_index(w.linked);
  // Asked while the real git is still first on PATH. Later, this call would itself be written to
  // git.log and break the check that no log exists.
  const fs::path printed = w.main_as_git_prints();
  const fs::path bin = stand_in_git(w.repo, "exec /usr/bin/env -i PATH=/usr/bin:/bin git \"$@\"");
  EnvGuard path{"PATH", (bin.string() + ":/usr/bin:/bin").c_str()};
  EXPECT_EQ(idx::index_dir(w.linked), w.linked / ".morvex");
  EXPECT_FALSE(fs::exists(w.repo.root / "git.log"));
  fs::remove(w.linked / ".morvex" / "project.json");
  EXPECT_EQ(idx::index_dir(w.linked), printed / ".morvex");
  // Comparing the whole log also shows that git was run exactly once for the borrowed answer.
  EXPECT_EQ(read(w.repo.root / "git.log"),
            "-C " + w.linked.string() + " -c core.autocrlf=false worktree list --porcelain\n");
}

TEST(IndexLookup, EveryGitFailureMeansNoBorrowing) {
  TempRepo repo;
  const fs::path other = repo.root / "other";
  make_index(other);
  const std::string listing = "worktree " + other.string() + "\nHEAD 0000\n";
  // The bodies are shell text, so printf turns `\377` into the byte 0xFF, which never occurs in
  // valid UTF-8.
  struct Case {
    const char* name;
    std::string body;  // the stand-in git's script; empty: no git on PATH
  } cases[] = {
      {"git missing from PATH", ""},
      {"a failing git that still prints worktree lines", "printf '" + listing + "'; exit 1"},
      {"output without a worktree line", "printf 'bare\\nHEAD 0\\n'"},
      {"a candidate that is no directory", "printf 'worktree " + (other / ".morvex" / "project.json").string() + "\\n'"},
      {"a candidate with invalid UTF-8", "printf 'worktree " + other.string() + "\\377\\n'"},
  };
  for (const auto& c : cases) {
    fs::remove_all(repo.root / "bin");
    const fs::path bin = c.body.empty() ? repo.root / "empty-bin" : stand_in_git(repo, c.body);
    fs::create_directories(bin);
    // PATH holds this one folder, so no real git can step in. The scripts still work, as echo,
    // printf and exit are shell builtins.
    EnvGuard path{"PATH", bin.c_str()};
    EXPECT_EQ(idx::borrowed_index_root(repo.root / "root"), std::nullopt) << c.name;
    EXPECT_EQ(idx::index_dir(repo.root / "root"), repo.root / "root" / ".morvex") << c.name;
  }
  // The same listing from a git that succeeds is borrowed.
  stand_in_git(repo, "printf '" + listing + "'");
  EnvGuard path{"PATH", (repo.root / "bin").c_str()};
  EXPECT_EQ(idx::borrowed_index_root(repo.root / "root"), other);
}

TEST(IndexLookup, NotARepository) {
  TempRepo repo;
  // Stops git's upward search below the parent folder, so a repository that happens to enclose the
  // temporary folder is not found.
  EnvGuard ceiling{"GIT_CEILING_DIRECTORIES", repo.root.parent_path().c_str()};
  EXPECT_EQ(idx::borrowed_index_root(repo.root), std::nullopt);
  EXPECT_EQ(idx::index_dir(repo.root), repo.root / ".morvex");
}

TEST(IndexLookup, GitEnvironmentDoesNotRedirectTheLookup) {
  Worktrees w;
  TempRepo elsewhere;
  const fs::path other = elsewhere.root / "other";
  fs::create_directories(other);
  sh("cd " + quote(other) + " && git init -q");
  make_index(other);
  make_index(w.main);
  // Has to be asked before the guards below, since git would then list the worktrees of `other`.
  const fs::path printed = w.main_as_git_prints();
  // Git obeys these variables even when given -C. `other` has an index too, so a redirected lookup
  // would show up as a wrong path and not merely as nullopt.
  EnvGuard git_dir{"GIT_DIR", (other / ".git").c_str()};
  EnvGuard work_tree{"GIT_WORK_TREE", other.c_str()};
  EXPECT_EQ(idx::borrowed_index_root(w.linked), printed);
}

TEST(IndexLookup, PorcelainListingAsText) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<std::string> expected;
  } cases[] = {
      {"plain", "worktree /a/main\nHEAD 1\nbranch x\n\nworktree /a/linked\n", "/a/main"},
      {"carriage returns", "worktree /a/main\r\nHEAD 1\r\n", "/a/main"},
      {"the word without its space is skipped", "worktree\nworktree\t/x\nworktree  /a/b  \n", "/a/b"},
      {"no worktree line", "bare\nHEAD 1\n", std::nullopt},
      {"last line without a line feed", "worktree /a/c", "/a/c"},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(idx::main_worktree_of_listing(c.text), c.expected) << c.name;
}

TEST(IndexLookup, ParsedPathComparison) {
  // Repeated slashes, a trailing slash and an inner `.` do not count, but a leading `./`, letter
  // case and `..` do: `/a/../b` differs from `/b`, as it may when `a` is a symlink.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/a/b", "/a/b", true},          {"/a/b/", "/a/b", true},      {"/a//b", "/a/b", true},
      {"/a/./b", "/a/b", true},        {"/a/b/.", "/a/b", true},     {"./a", "a", false},
      {"./a", ".//a", true},           {"/a/../b", "/b", false},     {"a/b", "/a/b", false},
      {"/a/B", "/a/b", false},         {"", "", true},               {"/", "//", true},
  };
  for (const auto& c : cases) EXPECT_EQ(idx::same_parsed_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(IndexLookup, NormalizedLookupPaths) {
  // Backslashes become slashes and letters are lower-cased beyond ASCII, but nothing is trimmed or
  // collapsed. The result can be longer than the input: `İ` becomes `i` plus a combining dot,
  // three bytes instead of two.
  struct Case {
    const char* typed;
    const char* normal;
  } cases[] = {
      {"Src\\Core\\Main.RS", "src/core/main.rs"},
      {"a//B", "a//b"},
      {"./A", "./a"},
      {"", ""},
      {" X ", " x "},
      {"ÄÖÜ/İ/Σ", "äöü/i̇/σ"},
  };
  for (const auto& c : cases) EXPECT_EQ(idx::normalize_lookup_path(c.typed), c.normal) << c.typed;
}

TEST(IndexLookupLongTest, AHungGitIsStoppedAndMeansNoBorrowing) {
  TempRepo repo;
  const fs::path other = repo.root / "other";
  make_index(other);
  // It would name a borrowable index, but only after a minute.
  stand_in_git(repo, "sleep 60; printf 'worktree " + other.string() + "\\n'");
  // The system folders are needed here because `sleep`, unlike printf, is usually a separate
  // program.
  EnvGuard path{"PATH", ((repo.root / "bin").string() + ":/usr/bin:/bin").c_str()};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(idx::borrowed_index_root(repo.root / "root"), std::nullopt);
  // The limit is half the script's sleep, so meeting it shows that git was not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}
