/*
 * Runs the untracking of `.olvet/` on throwaway git repositories and reads the result back through
 * git itself. The success test follows one commit on top of the old tip through history, tree,
 * index and working files. The refusal test walks through the states in which the branch must stay
 * where it is. Both tests point TMPDIR at a directory of their own before the first call, so a
 * leftover temporary index can be looked for there.
 */
#include "src/model/git_remote/untrack.hpp"

#include <gtest/gtest.h>

#include <string>

#include "src/model/git_remote/git_fixture.hpp"

namespace fs = std::filesystem;
namespace ut = olvet::model::git_remote::untrack;
using git_test::git;
using git_test::git_outcome;
using git_test::GitRepo;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;

namespace {

// A repository whose main branch tracks `.olvet/`, with an unrelated change staged.
struct InTreeStore : GitRepo {
  InTreeStore() : GitRepo({{"a.txt", "a\n"}, {".olvet/store.meta", "meta"}, {".olvet/records/issues/ISS-1.rec", "one"}}) {
    // Staged but not committed, so a commit built from the repository's own index would wrongly
    // carry b.txt.
    write("b.txt", "staged\n");
    git(root, {"add", "b.txt"});
  }
};

// Looks only at the top level of `dir` and matches by file name prefix.
std::vector<std::string> temporary_indexes(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with("olvet-untrack-index-")) out.push_back(e.path().string());
  }
  return out;
}

}  // namespace

TEST(UntrackStore, OneCommitDropsTheStoreAndKeepsEveryWorkingFile) {
  TempRepo tmp;
  EnvGuard tmpdir("TMPDIR", tmp.root.c_str());
  InTreeStore repo;
  const std::string before = git(repo.root, {"rev-parse", "HEAD"});
  ASSERT_TRUE(ut::untrack_legacy_store_in_tree(repo.root).ok());
  // The parent being the old tip shows that exactly one commit was added.
  EXPECT_EQ(git(repo.root, {"rev-parse", "HEAD^"}), before);
  EXPECT_EQ(git(repo.root, {"log", "-1", "--format=%s"}), ut::untrack_commit_message);
  EXPECT_EQ(git(repo.root, {"ls-tree", "-r", "--name-only", "HEAD"}), "a.txt");
  EXPECT_EQ(git(repo.root, {"ls-files"}), "a.txt\nb.txt") << "the staged change stays staged";
  EXPECT_TRUE(fs::exists(repo.root / ".olvet/records/issues/ISS-1.rec"));
  EXPECT_TRUE(temporary_indexes(tmp.root).empty());

  // Not tracked at all: still one commit with HEAD's tree.
  const std::string again = git(repo.root, {"rev-parse", "HEAD"});
  ASSERT_TRUE(ut::untrack_legacy_store_in_tree(repo.root).ok());
  EXPECT_EQ(git(repo.root, {"rev-parse", "HEAD^"}), again);
  // A tree id depends only on the content, so equal ids mean the second commit changed no file.
  EXPECT_EQ(git(repo.root, {"rev-parse", "HEAD^{tree}"}), git(repo.root, {"rev-parse", again + "^{tree}"}));
}

TEST(UntrackStore, Refusals) {
  TempRepo tmp;
  EnvGuard tmpdir("TMPDIR", tmp.root.c_str());
  {
    InTreeStore repo;
    git(repo.root, {"checkout", "-q", "--detach"});
    EXPECT_EQ(ut::untrack_legacy_store_in_tree(repo.root).message(),
              "doctor --fix refuses to untrack .olvet from a detached HEAD");
  }
  {
    InTreeStore repo;
    git(repo.root, {"checkout", "-q", "-b", "feature"});
    EXPECT_EQ(ut::untrack_legacy_store_in_tree(repo.root).message(),
              "doctor --fix refuses to untrack .olvet while HEAD is on 'feature'; switch the main worktree to 'main' "
              "and retry");
    // The index still lists the store, so the refusal came before any untracking.
    EXPECT_NE(git(repo.root, {"ls-files", ".olvet"}), "") << "nothing changed";
  }
  {
    GitRepo empty(std::vector<std::pair<std::string, std::string>>{});
    empty.write(".olvet/store.meta", "m");
    auto failed = ut::untrack_legacy_store_in_tree(empty.root);
    ASSERT_FALSE(failed.ok());
    // Without a commit there is no HEAD tree to read; the temporary index must be gone on this
    // path too.
    EXPECT_TRUE(failed.message().starts_with("git read-tree failed: ")) << failed.message();
    EXPECT_TRUE(temporary_indexes(tmp.root).empty());
  }
  {
    // Another commit lands on the branch while the untracking commit is built: the
    // branch is not moved over it.
    InTreeStore repo;
    const std::string parent = git(repo.root, {"rev-parse", "HEAD"});
    TempRepo bin;
    const std::string real = git_test::real_git();
    // The wrapper stands in for git: on `commit-tree` it first adds an empty commit "moved" to the
    // repository, then runs the requested command unchanged. The real git is written in by path,
    // because a plain `git` would find the wrapper again through PATH.
    bin.write("git", "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = commit-tree ]; then\n    " + real +
                         " -C \"$MOVE_ROOT\" commit -q --allow-empty -m moved >/dev/null 2>&1\n    break\n  fi\ndone\nexec " +
                         real + " \"$@\"\n");
    fs::permissions(bin.root / "git", fs::perms(0755));
    const char* old_path = std::getenv("PATH");
    // The wrapper's directory has to come first in PATH to be picked up.
    EnvGuard path("PATH", (bin.root.string() + ":" + (old_path != nullptr ? old_path : "")).c_str());
    EnvGuard move_root("MOVE_ROOT", repo.root.c_str());
    auto refused = ut::untrack_legacy_store_in_tree(repo.root);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.message().starts_with("git update-ref failed: ")) << refused.message();
    EXPECT_EQ(git(repo.root, {"log", "-1", "--format=%s"}), "moved");
    // "moved" sits directly on the old tip, so the untracking commit did not enter the branch.
    EXPECT_EQ(git(repo.root, {"rev-parse", "HEAD^"}), parent);
  }
}
