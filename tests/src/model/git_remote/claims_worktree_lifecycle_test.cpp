// Execution worktrees on real repositories: creation, redirect files and sibling
// links, staging, teardown and preservation.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/origin_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace cw = olvet::model::git_remote::claims_worktree;
namespace fs = std::filesystem;
using git_test::file_text;
using git_test::git;
using git_test::git_outcome;
using git_test::OriginFixture;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;
using Teardown = cw::WorktreeTeardown;

namespace {

// The id goes into the text unchanged, even when it is empty or ends in a newline. Creating,
// removing and preserving share this one message.
std::string invalid_id_message(const std::string& id) {
  return "'" + id + "' is not a valid issue id; execution worktrees are named by issue id (for example ABC-12)";
}

// Returns the modification time with its nanoseconds; whole seconds could hide a rewrite made
// within the same second.
struct timespec mtime_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mtim;
}

// timespec has no equality operator, so both parts are compared by hand.
bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The full refusal for something at the worktree path that is neither a worktree nor an empty
// directory.
std::string moved_in_way_message(const fs::path& wt) {
  return "worktree path " + wt.string() +
         " exists but is not a git worktree; move it aside and retry (its contents are never deleted automatically)";
}

}  // namespace

TEST(ClaimsWorktreeCreate, NewAndExistingBranchesAndReattaching) {
  OriginFixture f(false);
  const fs::path wt = cw::worktree_path(f.root, "ABC-1");
  auto made = cw::create_worktree(f.root, "ABC-1");
  ASSERT_TRUE(made.ok()) << made.message();
  EXPECT_EQ(*made, wt);
  // In a linked worktree .git is a file that points to the repository's data; in a main checkout
  // or a separate clone it would be a directory.
  EXPECT_TRUE(fs::is_regular_file(wt / ".git"));
  EXPECT_EQ(git(wt, {"symbolic-ref", "--short", "HEAD"}), "olvet/ABC-1");
  EXPECT_EQ(git(wt, {"rev-parse", "HEAD"}), f.head(f.root)) << "a new branch starts at the primary checkout";

  {
    // A second call runs no git at all.
    EnvGuard no_path("PATH", "");
    // With PATH empty a lookup of git by name would fail, so success here means that the existing
    // worktree was recognised from the files alone. The braces end the guard before later steps
    // need git again.
    auto again = cw::create_worktree(f.root, "ABC-1");
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(*again, wt);
  }

  // A branch that survived an earlier teardown is checked out again, without -b.
  git(f.root, {"branch", "olvet/ABC-2"});
  // Moves the primary checkout one commit past olvet/ABC-2. Without it both would name the same
  // commit, and the checks below could not tell reusing the branch from starting a new one at
  // HEAD.
  OriginFixture::commit_file(f.root, "b.txt", "b\n", "second");
  auto existing = cw::create_worktree(f.root, "ABC-2");
  ASSERT_TRUE(existing.ok()) << existing.message();
  EXPECT_EQ(git(*existing, {"rev-parse", "HEAD"}), git(f.root, {"rev-parse", "olvet/ABC-2"}));
  EXPECT_NE(git(*existing, {"rev-parse", "HEAD"}), f.head(f.root));

  // git's own refusal comes back inside the message.
  git(f.root, {"branch", "olvet/ABC-3"});
  // git refuses to check out one branch in two worktrees, so holding olvet/ABC-3 elsewhere forces
  // the add to fail.
  git(f.root, {"worktree", "add", (f.place.root / "elsewhere").string(), "olvet/ABC-3"});
  auto taken = cw::create_worktree(f.root, "ABC-3");
  ASSERT_FALSE(taken.ok());
  EXPECT_TRUE(taken.message().starts_with("git worktree add failed: ")) << taken.message();
}

// An empty directory may be taken over, while something with content is refused and left as it
// was. A link counts as content in the way, even though the path exists and is a directory when
// followed.
TEST(ClaimsWorktreeCreate, WhatAlreadyStandsAtTheWorktreePath) {
  struct Case {
    const char* name;
    // Puts something at wt before the create call. A plain function pointer is enough because the
    // lambdas capture nothing; an ASSERT inside one leaves that lambda and not the whole test.
    void (*plant)(const fs::path& wt, const fs::path& outside);
    bool created;
  } cases[] = {
      {"empty leftover directory", [](const fs::path& wt, const fs::path&) { fs::create_directories(wt); }, true},
      {"directory with a file",
       [](const fs::path& wt, const fs::path&) {
         fs::create_directories(wt);
         ASSERT_TRUE(base::atomic_file::write_file_atomic(wt / "keep.txt", "mine\n").ok());
       },
       false},
      {"link to a directory holding a file",
       [](const fs::path& wt, const fs::path& outside) {
         // create_directory_symlink does not make missing parents, so .olvet/worktrees has to
         // exist first.
         fs::create_directories(wt.parent_path());
         fs::create_directory_symlink(outside, wt);
       },
       false},
      {"plain file", [](const fs::path& wt, const fs::path&) {
         fs::create_directories(wt.parent_path());
         ASSERT_TRUE(base::atomic_file::write_file_atomic(wt, "mine\n").ok());
       },
       false},
  };
  for (const auto& c : cases) {
    OriginFixture f(false);
    const fs::path outside = f.place.root / "outside";
    fs::create_directories(outside);
    // Planted for all four rows, though one row links to it, so the check at the end of the loop
    // needs no special case.
    ASSERT_TRUE(base::atomic_file::write_file_atomic(outside / "keep.txt", "theirs\n").ok());
    const fs::path wt = cw::worktree_path(f.root, "ABC-1");
    c.plant(wt, outside);
    auto made = cw::create_worktree(f.root, "ABC-1");
    if (c.created) {
      ASSERT_TRUE(made.ok()) << c.name << ": " << made.message();
      EXPECT_TRUE(fs::exists(wt / ".git")) << c.name;
    } else {
      ASSERT_FALSE(made.ok()) << c.name;
      EXPECT_EQ(made.message(), moved_in_way_message(wt)) << c.name;
      // The refusal comes before git makes the branch. A leftover olvet/ABC-1 would change the
      // next attempt, which would check out that old branch instead of starting at HEAD.
      EXPECT_EQ(git_outcome(f.root, {"rev-parse", "--verify", "olvet/ABC-1"}).success(), false) << c.name;
    }
    // Were the link followed, the worktree would be made inside this directory or its file would
    // be touched.
    EXPECT_EQ(file_text(outside / "keep.txt"), "theirs\n") << c.name;
    if (std::string(c.name) == "directory with a file") {
      EXPECT_EQ(file_text(wt / "keep.txt"), "mine\n");
    }
    // The shared redirect is written even when the call then fails.
    EXPECT_TRUE(fs::exists(f.root / ".olvet/worktrees/.cargo/config.toml")) << c.name;
  }
}

// The same repository is named by a relative path, through a symlink and from a linked worktree.
// All three must end in the main checkout's .olvet/worktrees, or one issue could get two
// worktrees.
TEST(ClaimsWorktreeCreate, RootSpellings) {
  OriginFixture f(false);
  const fs::path link = f.place.root / "link-to-work";
  fs::create_directory_symlink(f.root, link);
  git(f.root, {"worktree", "add", "-q", (f.place.root / "linked").string()});
  const fs::path cwd = fs::current_path();
  // The working directory belongs to the whole process. It is set back straight after the call and
  // before the ASSERT, which could leave the test early and upset later ones.
  fs::current_path(f.place.root);
  auto relative = cw::create_worktree("work", "ABC-1");
  fs::current_path(cwd);
  ASSERT_TRUE(relative.ok()) << relative.message();
  // The relative root "work" comes back as an absolute path, so the result stays valid after the
  // working directory changes.
  EXPECT_EQ(*relative, f.root / ".olvet/worktrees/ABC-1");
  EXPECT_TRUE(fs::exists(f.root / ".olvet/worktrees/ABC-1/.git"));
  // If git ran inside "work" and was also given a path starting with "work", the worktree would
  // land in work/work.
  EXPECT_FALSE(fs::exists(f.root / "work")) << "the root was not resolved against itself";

  auto via_link = cw::create_worktree(link, "ABC-2");
  ASSERT_TRUE(via_link.ok()) << via_link.message();
  EXPECT_EQ(*via_link, link / ".olvet/worktrees/ABC-2") << "the link's spelling is kept";
  EXPECT_TRUE(fs::exists(f.root / ".olvet/worktrees/ABC-2/.git"));

  auto via_linked_worktree = cw::create_worktree(f.place.root / "linked", "ABC-3");
  ASSERT_TRUE(via_linked_worktree.ok()) << via_linked_worktree.message();
  // Both sides are made canonical, so this compares the place and not how the path is spelled.
  EXPECT_EQ(fs::canonical(*via_linked_worktree), fs::canonical(f.root / ".olvet/worktrees/ABC-3"));
  EXPECT_FALSE(fs::exists(f.place.root / "linked/.olvet/worktrees/ABC-3"));
}

TEST(ClaimsWorktreeRedirect, ExactFilesWrittenOnceAndProjectFilesKept) {
  OriginFixture f(false);
  auto made = cw::create_worktree(f.root, "ABC-1");
  ASSERT_TRUE(made.ok()) << made.message();
  // The shared config sits beside the worktrees and serves those without a config of their own.
  // The other two files lie inside the worktree, where the nearer config takes precedence.
  const fs::path shared = f.root / ".olvet/worktrees/.cargo/config.toml";
  const fs::path own = *made / ".cargo/config.toml";
  const fs::path ignore = *made / ".cargo/.gitignore";
  EXPECT_EQ(file_text(shared),
            "# Written by Olvet (FIX-110). Build output from execution worktrees under\n"
            "# .olvet/worktrees/<id>/ is redirected to the shared repo target dir, so a\n"
            "# worktree never accumulates its own target/. Teardown then removes source only \xE2\x80\x94\n"
            "# no locked/corrupt build artifacts to orphan (DEC-35). Cargo finds this by\n"
            "# searching parent dirs from a worktree build; main-tree builds at the repo root\n"
            "# never descend here, so they are unaffected.\n"
            "[build]\n"
            "target-dir = \"" + (f.root / "target").string() + "\"\n");
  EXPECT_EQ(file_text(own),
            "# Written by Olvet (FIX-202). This worktree builds into its OWN target dir so a\n"
            "# running binary from another worktree (or from main) cannot lock the file this\n"
            "# build must replace, and so two worktrees never thrash one incremental cache.\n"
            "# Cargo takes the NEAREST config in the parent chain, so this file wins here while\n"
            "# .olvet/worktrees/.cargo/config.toml still catches any worktree without one.\n"
            "# Output stays outside the worktree, so teardown removes source only (DEC-35).\n"
            "[build]\n"
            "target-dir = \"" + (f.root / "target/olvet-worktrees/ABC-1").string() + "\"\n");
  EXPECT_EQ(file_text(ignore),
            "# Written by Olvet (FIX-202): hides this directory, including this file, so the\n"
            "# per-issue build config is never staged into a land by DEC-38's stage-all.\n"
            "*\n");
  // Porcelain status lists untracked files, so empty output means that the "*" in
  // .cargo/.gitignore hides both files. Otherwise the worktree would look dirty from the start and
  // teardown would refuse to remove it.
  EXPECT_EQ(git(*made, {"status", "--porcelain"}), "") << "the per-issue files hide themselves";

  // Set back an hour, so that a rewrite shows in the files' times however fine the clock.
  for (const fs::path& p : {shared, own, ignore}) fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1));
  // Read after the shift, so these are the set-back times. A rewrite by the next call would bring
  // a file about an hour forward.
  const auto times = std::vector{mtime_of(shared), mtime_of(own), mtime_of(ignore)};
  ASSERT_TRUE(cw::create_worktree(f.root, "ABC-1").ok());
  EXPECT_TRUE(same_time(times[0], mtime_of(shared)));
  EXPECT_TRUE(same_time(times[1], mtime_of(own)));
  EXPECT_TRUE(same_time(times[2], mtime_of(ignore)));

  // A file of the project's own (restored by the checkout) is never overwritten.
  struct Case {
    const char* file;
    const char* text;
  } cases[] = {{"config.toml", "[build]\njobs = 2\n"}, {"config", "[build]\njobs = 3\n"}};
  // Cargo accepts both names for its config, so either one counts as the project's own file.
  for (const auto& c : cases) {
    OriginFixture p(false);
    // The config is committed before the worktree is made, so the checkout itself puts it there.
    OriginFixture::commit_file(p.root, std::string(".cargo/") + c.file, c.text, "project cargo config");
    // The problem is reported on stderr while the call still succeeds. Capturing ends before the
    // first ASSERT, since an early return would leave stderr redirected for later tests.
    testing::internal::CaptureStderr();
    auto wt = cw::create_worktree(p.root, "ABC-1");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(wt.ok()) << wt.message();
    const fs::path named = *wt / ".cargo" / c.file;
    EXPECT_EQ(file_text(named), c.text) << c.file;
    // No ignore file either: its "*" would hide new files that the project adds to its own .cargo
    // directory.
    EXPECT_FALSE(fs::exists(*wt / ".cargo/.gitignore")) << c.file;
    EXPECT_EQ(err, "olvet: could not give ABC-1 its own build directory (builds fall back to the shared target dir "
                   "and may collide with a running binary): " +
                       named.string() +
                       " belongs to the project, and overwriting it would destroy content the checkout restored and "
                       "commit that loss on land\n")
        << c.file;
  }
}

TEST(ClaimsWorktreeRedirect, PathTextsAreEscaped) {
  // Backslashes become slashes, and the Windows verbatim prefix is dropped: the drive form leaves
  // "C:/r" and the UNC form "//host/share".
  EXPECT_EQ(cw::cargo_path_string("/r/a\\b"), "/r/a/b");
  EXPECT_EQ(cw::cargo_path_string("\\\\?\\C:\\r"), "C:/r");
  EXPECT_EQ(cw::cargo_path_string("\\\\?\\UNC\\host\\share"), "//host/share");
  // A byte that is not valid UTF-8 becomes U+FFFD, the three bytes EF BF BD, because TOML text
  // must be UTF-8.
  EXPECT_EQ(cw::cargo_path_string(std::string("/r/\xff")), "/r/\xEF\xBF\xBD");

  // A control character stays TOML the build tool can read: escaped, never written raw.
  TempRepo place;
  const fs::path root = place.root / "q\"uo\tte\x01";
  fs::create_directories(root);
  ASSERT_TRUE(cw::write_shared_build_redirect(root).ok());
  const std::string text = file_text(root / ".olvet/worktrees/.cargo/config.toml");
  EXPECT_NE(text.find("target-dir = \"" + place.root.string() + "/q\\\"uo\\tte\\u0001/target\"\n"), std::string::npos)
      << text;
}

TEST(ClaimsWorktreeLinks, SiblingManifestsBecomeLinks) {
  // A relative path is resolved from the repository, but the link stands for the sibling directory
  // as a whole. From /p/repo, "../alpha/sub/dir" gives the link alpha with the target /p/alpha.
  // Paths that climb higher, stay inside or stop at ".." name no sibling.
  struct Case {
    const char* name;
    std::string manifest;
    std::vector<std::string> links;  // names, in list order
  } cases[] = {
      {"no path dependencies", "[package]\nname = \"x\"\n", {}},
      {"a sibling and a nested path",
       "[dependencies]\nb = { path = \"../beta\" }\na = { path = \"../alpha/sub/dir\" }\n", {"alpha", "beta"}},
      {"forms that add nothing",
       "[dependencies]\na = { path = \"../../x\" }\nb = { path = \"./x\" }\nc = { path = \"x\" }\nd = { path = \"..\" }\n",
       {}},
      {"arrays are not visited", "[[bin]]\npath = \"../alpha\"\n[x]\ny = [{ path = \"../beta\" }]\n", {}},
      {"the same sibling twice", "[a]\npath = \"../alpha\"\n[b]\npath = \"../alpha/other\"\n", {"alpha"}},
  };
  for (const auto& c : cases) {
    // Works from the manifest text; /p/repo need not exist on disk.
    auto pairs = cw::sibling_path_deps_of_manifest("/p/repo", "/p/repo/.olvet/worktrees", c.manifest);
    ASSERT_TRUE(pairs.ok()) << c.name << ": " << pairs.message();
    std::vector<std::string> names;
    for (const auto& pair : *pairs) {
      names.push_back(pair.link.filename().string());
      EXPECT_EQ(pair.target, fs::path("/p") / pair.link.filename()) << c.name;
    }
    // The row leaves open how often alpha is listed and keeps the first name. An empty result
    // would turn into one blank name and still fail.
    if (std::string(c.name) == "the same sibling twice") names.resize(1);
    EXPECT_EQ(names, c.links) << c.name;
  }

  OriginFixture f(false);
  const fs::path alpha = f.place.root / "alpha";
  const fs::path other = f.place.root / "other";
  fs::create_directories(alpha);
  fs::create_directories(other);
  // alpha, other and work lie side by side. alpha names other, which the repository's own manifest
  // does not mention, and also names work, the repository itself.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(alpha / "Cargo.toml",
                                                   "[dependencies]\no = { path = \"../other\" }\nr = { path = \"../work\" }\n")
                  .ok());
  // Each names the other: the walk still ends.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(other / "Cargo.toml", "[dependencies]\na = { path = \"../alpha\" }\n").ok());
  OriginFixture::commit_file(f.root, "Cargo.toml", "[dependencies]\na = { path = \"../alpha\" }\n", "manifest");
  auto made = cw::create_worktree(f.root, "ABC-1");
  ASSERT_TRUE(made.ok()) << made.message();
  const fs::path links = f.root / ".olvet/worktrees";
  // The links stand beside the worktrees, so "../alpha" inside a worktree leads to the same
  // directory as it does from the main checkout.
  EXPECT_EQ(fs::read_symlink(links / "alpha"), alpha);
  // other is reached through alpha's manifest alone, which shows that the walk follows
  // dependencies of dependencies.
  EXPECT_EQ(fs::read_symlink(links / "other"), other);
  // alpha's "../work" produces a link to the repository itself.
  EXPECT_TRUE(fs::is_symlink(links / "work"));
  EXPECT_TRUE(cw::ensure_sibling_path_dep_links(f.root).ok()) << "correct links are accepted";

  // A link that resolves elsewhere, and a dangling one, refuse; the worktree stays.
  fs::remove(links / "other");
  // The link now leads to alpha, an existing directory but the wrong one. The refusal names both
  // targets, and the link is not replaced.
  fs::create_directory_symlink(alpha, links / "other");
  EXPECT_EQ(cw::ensure_sibling_path_dep_links(f.root).message(),
            "Cannot create sibling path-dep link " + (links / "other").string() + " -> " + other.string() +
                ": path already points to " + alpha.string());
  fs::remove(links / "other");
  // The link's target does not exist, so this takes another path than a wrong target: the error
  // comes from trying to create the link, and its tail is left unchecked because it is the
  // system's wording.
  fs::create_directory_symlink(f.place.root / "gone", links / "other");
  auto dangling = cw::create_worktree(f.root, "ABC-2");
  // The sibling links are made after git's worktree add, so a failure here does not undo the
  // checkout.
  ASSERT_FALSE(dangling.ok());
  EXPECT_TRUE(dangling.message().starts_with("Failed to create symlink " + (links / "other").string() + " -> " +
                                             other.string() + ": "))
      << dangling.message();
  EXPECT_TRUE(fs::exists(cw::worktree_path(f.root, "ABC-2") / ".git")) << "a links failure leaves the worktree";

  // A root manifest that does not parse fails after the worktree exists; a bad sibling is skipped.
  OriginFixture bad(false);
  OriginFixture::commit_file(bad.root, "Cargo.toml", "[dependencies\n", "broken manifest");
  auto broken = cw::create_worktree(bad.root, "ABC-1");
  ASSERT_FALSE(broken.ok());
  // The parser's own explanation follows the colon and is left out of the comparison.
  EXPECT_TRUE(broken.message().starts_with("Failed to parse " + (bad.root / "Cargo.toml").string() + ": "))
      << broken.message();
  EXPECT_TRUE(fs::exists(cw::worktree_path(bad.root, "ABC-1") / ".git"));
  ASSERT_TRUE(base::atomic_file::write_file_atomic(alpha / "Cargo.toml", "not toml [").ok());
  OriginFixture::commit_file(bad.root, "Cargo.toml", "[dependencies]\na = { path = \"../alpha\" }\n", "fixed");
  EXPECT_TRUE(cw::ensure_sibling_path_dep_links(bad.root).ok());
  fs::remove(bad.root / "Cargo.toml");
  // A directory named Cargo.toml exists but cannot be read as a file. That forces a read error
  // even for root, who would get past removed permissions.
  fs::create_directory(bad.root / "Cargo.toml");
  auto unreadable = cw::cargo_sibling_path_dep_links(bad.root);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_TRUE(unreadable.message().starts_with("Failed to read " + (bad.root / "Cargo.toml").string() + ": "))
      << unreadable.message();
}

// The commit depends on two values taken earlier: the tree id returned by staging and the parent
// commit. If the index no longer gives that tree, or HEAD no longer stands at that parent, nothing
// is committed and the branch stays where it is.
TEST(ClaimsWorktreeStaging, CommitsExactlyTheValidatedTreeOntoTheExpectedParent) {
  OriginFixture f(false);
  const std::string parent = f.head(f.root);
  auto tree = cw::stage_worktree_all(f.root);
  ASSERT_TRUE(tree.ok()) << tree.message();
  // Nothing was changed, so the staged tree equals the parent's tree. The answer is a successful
  // false, with no empty commit.
  auto none = cw::commit_worktree_staged(f.root, "noop", *tree, parent);
  ASSERT_TRUE(none.ok()) << none.message();
  EXPECT_FALSE(*none);
  EXPECT_EQ(f.head(f.root), parent);

  f.place.write("work/b.txt", "b\n");
  auto validated = cw::stage_worktree_all(f.root);
  ASSERT_TRUE(validated.ok());
  f.place.write("work/c.txt", "late\n");
  // c.txt enters the index after validation, standing for another process that stages a file
  // between the two calls.
  git(f.root, {"add", "c.txt"});
  // The id of the tree that the index holds now, which the refusal must give as the one found.
  const std::string found = git(f.root, {"write-tree"});
  auto late = cw::commit_worktree_staged(f.root, "msg", *validated, parent);
  EXPECT_EQ(late.message(),
            "staged tree changed after validation (expected " + *validated + ", found " + found + ")");
  EXPECT_EQ(f.head(f.root), parent);

  // Empties the index of b.txt and c.txt but keeps the files. Otherwise c.txt would still be
  // staged when b.txt is added again below.
  git(f.root, {"reset", "-q"});
  const std::string moved = OriginFixture::commit_file(f.root, "d.txt", "d\n", "someone else");
  git(f.root, {"add", "b.txt"});
  // This tree was written after the other commit, so it matches the index and passes the tree
  // check. The stale parent is the one thing wrong with the next call.
  auto raced_tree = git(f.root, {"write-tree"});
  auto raced = cw::commit_worktree_staged(f.root, "msg", raced_tree, parent);
  ASSERT_FALSE(raced.ok());
  // HEAD is moved by an update-ref that carries the expected old value. git refuses when HEAD
  // holds something else, so a commit made in the meantime is not lost.
  EXPECT_TRUE(raced.message().starts_with("git update-ref failed: ")) << raced.message();
  EXPECT_EQ(f.head(f.root), moved) << "HEAD stays where it moved";

  // The same tree with the current parent goes through, and true says that a commit was made.
  auto made = cw::commit_worktree_staged(f.root, "add b", raced_tree, moved);
  ASSERT_TRUE(made.ok()) << made.message();
  EXPECT_TRUE(*made);
  // The new commit's parent is the other commit, so d.txt's history is kept, and its tree is
  // exactly the one that was passed in.
  EXPECT_EQ(git(f.root, {"rev-parse", "HEAD^"}), moved);
  EXPECT_EQ(git(f.root, {"rev-parse", "HEAD^{tree}"}), raced_tree);
  EXPECT_EQ(git(f.root, {"symbolic-ref", "--short", "HEAD"}), "main") << "the branch moved, not a detached HEAD";
  EXPECT_EQ(cw::commit_worktree_staged(f.root, "m", raced_tree, "0000000000000000000000000000000000000000").message(),
            "could not resolve expected parent 0000000000000000000000000000000000000000");
}

TEST(ClaimsWorktreeStaging, HotfixOperations) {
  OriginFixture f(false);
  // b.txt has to be committed first, so that deleting it below is a change to a tracked file.
  OriginFixture::commit_file(f.root, "b.txt", "b\n", "b");
  EXPECT_EQ(cw::current_branch_name(f.root), "main");
  EXPECT_EQ(cw::stage_exact_tracked_paths(f.root, {}).message(), "hotfix requires at least one dirty tracked file");
  f.place.write("work/a.txt", "changed\n");
  fs::remove(f.root / "b.txt");
  f.place.write("work/new.txt", "untracked\n");
  auto dirty = cw::dirty_tracked_paths(f.root);
  ASSERT_TRUE(dirty.ok()) << dirty.message();
  // The edited and the deleted file are listed; new.txt is not, as git does not track it.
  EXPECT_EQ(*dirty, (std::vector<std::string>{"a.txt", "b.txt"}));
  // Taken before staging. It is a tree id of the index, so restoring it undoes the staging without
  // touching files on disk.
  auto snapshot = cw::index_tree(f.root);
  ASSERT_TRUE(snapshot.ok());
  auto staged = cw::stage_exact_tracked_paths(f.root, *dirty);
  ASSERT_TRUE(staged.ok()) << staged.message();
  // The removal of b.txt is staged as well, although there is no file left to add.
  EXPECT_EQ(git(f.root, {"diff", "--cached", "--name-only"}), "a.txt\nb.txt");
  ASSERT_TRUE(cw::restore_index_tree(f.root, *snapshot).ok());
  // The index is back at the snapshot, which equalled HEAD, so there is no staged difference.
  EXPECT_EQ(git(f.root, {"diff", "--cached", "--name-only"}), "");
  EXPECT_FALSE(cw::restore_index_tree(f.root, "nonsense").ok());
  git(f.root, {"checkout", "-q", "--detach"});
  // A detached HEAD is on no branch, which gives nullopt and not an error.
  EXPECT_EQ(cw::current_branch_name(f.root), std::nullopt);
}

TEST(ClaimsWorktreeStaging, PathListsFromGitOutput) {
  using V = std::vector<std::string>;
  using namespace std::string_view_literals;
  // The sv suffix keeps the embedded NULs; as a plain literal the text would stop after "b". Of
  // the five items the blank one is dropped and the repeated "b" appears once. The rest come out
  // sorted, with the backslash turned into a slash and the bad byte replaced.
  EXPECT_EQ(cw::parse_z_path_list("b\0a\\x\0\0b\0bad\xff\0"sv), (V{"a/x", "b", "bad\xEF\xBF\xBD"}));
  EXPECT_EQ(cw::parse_z_path_list(""), V{});
  // An item is two status letters, a space and the path. A rename is followed by its source as an
  // item of its own, which has to be skipped: read as an entry, "from.txt" would lose its first
  // three characters. The lone "M" is too short to hold a path and is dropped, and the order of
  // the input is kept.
  EXPECT_EQ(cw::parse_porcelain_z_paths("?? new.txt\0R  to.txt\0from.txt\0 M a b\0M\0 D gone\0"sv),
            (V{"new.txt", "to.txt", "a b", "gone"}));
  // The input ends before the rename's source, and the new path is still returned.
  EXPECT_EQ(cw::parse_porcelain_z_paths("RM x\0"sv), (V{"x"})) << "a truncated rename";
}

TEST(ClaimsWorktreeTeardown, RefusesWhatHoldsWorkAndRemovesTheRest) {
  OriginFixture f(false);
  // The per-issue build directory lies outside the worktree, so removing the worktree does not
  // take it along; teardown deletes it separately.
  const fs::path build = cw::issue_target_path(f.root, "ABC-1");
  fs::create_directories(build / "debug");
  // The last argument makes teardown refuse when the worktree still holds uncommitted work.
  auto gone = cw::remove_worktree(f.root, "ABC-1", true);
  ASSERT_TRUE(gone.ok()) << gone.message();
  EXPECT_EQ(*gone, Teardown{Teardown::Removed{}});
  EXPECT_FALSE(fs::exists(build)) << "a leftover build directory goes even without a worktree";

  auto wt = cw::create_worktree(f.root, "ABC-1");
  ASSERT_TRUE(wt.ok());
  f.place.write("work/.olvet/worktrees/ABC-1/note.txt", "work\n");
  auto refused = cw::remove_worktree(f.root, "ABC-1", true);
  ASSERT_TRUE(refused.ok());
  // A refusal is a successful result that carries the path and the files, so callers must look at
  // the value and not just at ok().
  EXPECT_EQ(*refused, (Teardown{Teardown::Refused{*wt, {"note.txt"}}}));
  EXPECT_EQ(refused->refusal_reason("ABC-1"),
            "refusing to delete the ABC-1 worktree: git reports it still holds 1 file(s) of work (note.txt) that no "
            "commit contains. Try `olvet finish ABC-1` (MCP: `olvet_stop`), which commits uncommitted work onto the "
            "execution branch, or commit/move it yourself. Worktree: " +
                wt->string());
  EXPECT_EQ(file_text(*wt / "note.txt"), "work\n");

  git(*wt, {"mv", "a.txt", "renamed.txt"});
  // With note.txt and renamed.txt from before, these four bring the list to six.
  for (const char* name : {"p1", "p2", "p3", "p4"}) f.place.write(std::string("work/.olvet/worktrees/ABC-1/") + name, "x");
  auto five = cw::remove_worktree(f.root, "ABC-1", true);
  ASSERT_TRUE(five.ok());
  // git mv staged the rename, so git reports one entry with two paths. Listing the source too
  // would count one piece of work twice.
  const auto& listed = std::get<Teardown::Refused>(five->value).uncommitted;
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "renamed.txt"), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "a.txt"), 0) << "the rename's source is not listed";
  EXPECT_EQ(listed.size(), 6u);
  // The text names the first three files and then an ellipsis, but the number in front is the full
  // six.
  EXPECT_NE(five->refusal_reason("ABC-1")->find("6 file(s) of work (" + listed[0] + ", " + listed[1] + ", " +
                                                listed[2] + ", \xE2\x80\xA6)"),
            std::string::npos);
  // With no files to name, the count and the bracket are left out. Finding the phrase at exactly
  // the length of the opening words shows that nothing stands between them.
  EXPECT_EQ((Teardown{Teardown::Refused{"/w", {}}}).refusal_reason("X-1")->find("still holds work that"),
            std::string("refusing to delete the X-1 worktree: git reports it ").size());
  EXPECT_EQ((Teardown{Teardown::Removed{}}).refusal_reason("X-1"), std::nullopt);

  fs::create_directories(cw::issue_target_path(f.root, "ABC-1"));
  // Without the refusal flag the worktree goes with its six uncommitted changes, so a caller must
  // preserve them first.
  auto forced = cw::remove_worktree(f.root, "ABC-1", false);
  ASSERT_TRUE(forced.ok());
  EXPECT_EQ(*forced, Teardown{Teardown::Removed{}});
  EXPECT_FALSE(fs::exists(*wt));
  EXPECT_FALSE(fs::exists(cw::issue_target_path(f.root, "ABC-1")));
  // git's own record of the worktree has to go too; a stale one would still claim the branch and
  // block a later add.
  EXPECT_EQ(git(f.root, {"worktree", "list", "--porcelain"}).find("ABC-1"), std::string::npos);
  EXPECT_TRUE(git_outcome(f.root, {"rev-parse", "--verify", "olvet/ABC-1"}).success()) << "the branch stays";

  // Works on the branch that the forced removal left behind. Nothing is uncommitted in it, so the
  // next teardown passes even with refusal on.
  auto clean = cw::create_worktree(f.root, "ABC-1");
  ASSERT_TRUE(clean.ok());
  auto removed = cw::remove_worktree(f.root, "ABC-1", true);
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(*removed, Teardown{Teardown::Removed{}});
  EXPECT_FALSE(fs::exists(*clean));
}

TEST(ClaimsWorktreeTeardown, PlainDirectoriesAndLinksAreNeverTakenForWorktrees) {
  OriginFixture f(false);
  // Bait: git run in a plain directory below the repository answers for the main checkout. Taken
  // for a worktree, that directory would be reported with this file as its work.
  f.place.write("work/dirty.txt", "the main checkout's\n");
  const fs::path outside = f.place.root / "outside";
  fs::create_directories(outside);
  ASSERT_TRUE(base::atomic_file::write_file_atomic(outside / "keep.txt", "theirs\n").ok());
  const fs::path dir = cw::worktree_path(f.root, "ABC-1");

  fs::create_directories(dir);
  // An empty plain directory holds nothing to lose, so it is removed even with refusal on.
  auto empty = cw::remove_worktree(f.root, "ABC-1", true);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, Teardown{Teardown::Removed{}});
  EXPECT_FALSE(fs::exists(dir));

  f.place.write("work/.olvet/worktrees/ABC-1/file.txt", "plain\n");
  auto full = cw::remove_worktree(f.root, "ABC-1", true);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(*full, (Teardown{Teardown::Refused{dir, {}}})) << "the main checkout's dirty file is not listed";
  EXPECT_EQ(file_text(dir / "file.txt"), "plain\n");
  // Clears the path, since the loop below puts a link in the same place.
  fs::remove_all(dir);

  for (bool refuse : {true, false}) {
    // Made again in each round, because the removal in the round before took the link away.
    fs::create_directory_symlink(outside, dir);
    auto link = cw::remove_worktree(f.root, "ABC-1", refuse);
    ASSERT_TRUE(link.ok()) << link.message();
    EXPECT_EQ(*link, Teardown{Teardown::Removed{}});
    // is_symlink looks at the entry itself, whereas exists() would follow the link to outside. The
    // link must be gone while its target keeps the file.
    EXPECT_FALSE(fs::is_symlink(dir));
    EXPECT_EQ(file_text(outside / "keep.txt"), "theirs\n") << refuse;
  }
  // A directory that is already missing counts as removed, so teardown can be repeated.
  EXPECT_TRUE(cw::remove_dir_all_retrying(f.place.root / "never-there"));
}

TEST(ClaimsWorktreeTeardown, IdsThatAreNotOneIssueIdAreRefusedBeforeAnything) {
  OriginFixture f(false);
  // A real worktree with uncommitted work gives a wrongly accepted id something to destroy.
  ASSERT_TRUE(cw::create_worktree(f.root, "ABC-9").ok());
  // The canaries lie where a bad id could lead. From .olvet/worktrees, ".." is the store itself
  // and an empty id or "." is the directory that holds the worktrees.
  f.place.write("canary.txt", "beside the repository\n");
  f.place.write("work/.olvet/canary.txt", "in the store\n");
  f.place.write("work/.olvet/worktrees/ABC-9/work.txt", "another issue's work\n");
  // The id must match as a whole: no trimming, so " ABC-1" and "ABC-1\n" fail, and no change of
  // case, so "abc-1" fails too.
  const std::vector<std::string> ids = {"", ".", "..", "../x", "/tmp/x", "a/b", " ABC-1", "ABC-1\n", "abc-1"};
  for (const auto& id : ids) {
    EXPECT_EQ(cw::create_worktree(f.root, id).message(), invalid_id_message(id)) << id;
    // Removal without the refusal flag is the most destructive call, so the id check has to come
    // before it touches the disk.
    EXPECT_EQ(cw::remove_worktree(f.root, id, false).message(), invalid_id_message(id)) << id;
    EXPECT_EQ(cw::remove_worktree(f.root, id, true).message(), invalid_id_message(id)) << id;
    EXPECT_EQ(cw::preserve_uncommitted_worktree_state(f.root, id).message(), invalid_id_message(id)) << id;
  }
  EXPECT_EQ(file_text(f.place.root / "canary.txt"), "beside the repository\n");
  EXPECT_EQ(file_text(f.root / ".olvet/canary.txt"), "in the store\n");
  EXPECT_EQ(file_text(f.root / ".olvet/worktrees/ABC-9/work.txt"), "another issue's work\n");
  // A bare number is accepted as well, and the number may reach 4294967295, the largest unsigned
  // 32-bit value.
  for (const char* id : {"ABC-12", "ABCD-4294967295", "12"}) EXPECT_TRUE(cw::is_worktree_issue_id(id)) << id;
}

TEST(ClaimsWorktreePreserveLongTest, CommitsWorkOntoTheBranchOrBesideIt) {
  OriginFixture f(false);
  auto wt = cw::create_worktree(f.root, "ABC-1");
  ASSERT_TRUE(wt.ok());
  auto nothing = cw::preserve_uncommitted_worktree_state(f.root, "ABC-1");
  ASSERT_TRUE(nothing.ok()) << nothing.message();
  // A clean worktree gives success with no value, and the count of one below shows that no empty
  // commit was added.
  EXPECT_EQ(*nothing, std::nullopt);
  EXPECT_EQ(git(*wt, {"rev-list", "--count", "HEAD"}), "1");
  // An issue without a worktree gets the same answer, so a caller can ask without checking first.
  auto absent = cw::preserve_uncommitted_worktree_state(f.root, "ABC-7");
  ASSERT_TRUE(absent.ok());
  EXPECT_EQ(*absent, std::nullopt);

  f.place.write("work/.olvet/worktrees/ABC-1/b.txt", "b\n");
  // A new file and a changed tracked one, so both kinds have to end up in the commit.
  f.place.write("work/.olvet/worktrees/ABC-1/a.txt", "changed\n");
  auto saved = cw::preserve_uncommitted_worktree_state(f.root, "ABC-1");
  ASSERT_TRUE(saved.ok()) << saved.message();
  ASSERT_TRUE(saved->has_value());
  const std::string commit = git(*wt, {"rev-parse", "HEAD"});
  // b.txt was written first but a.txt leads the list. The commit is the worktree's new HEAD, and
  // as the branch is checked out there it moves along.
  EXPECT_EQ(**saved, (cw::PreservedWork{"olvet/ABC-1", commit, {"a.txt", "b.txt"}, "olvet start ABC-1"}));
  EXPECT_EQ(git(f.root, {"rev-parse", "olvet/ABC-1"}), commit);
  EXPECT_EQ(git(*wt, {"log", "-1", "--format=%B"}),
            "wip(ABC-1): preserve uncommitted work at stop\n\nOlvet committed 2 uncommitted file(s) from the ABC-1 "
            "execution worktree before tearing it down, so stopping could not destroy work (SAFE-10, DEC-114). "
            "Resume with `olvet start ABC-1`.");
  // file_count is derived from the list, as PreservedWork holds no such value here, and the keys
  // come out in alphabetical order.
  EXPECT_EQ(base::json::dump_compact(cw::to_json(**saved)),
            "{\"branch\":\"olvet/ABC-1\",\"commit\":\"" + commit +
                "\",\"file_count\":2,\"files\":[\"a.txt\",\"b.txt\"],\"recover_with\":\"olvet start ABC-1\"}");

  // Detached, with the execution branch moved on elsewhere: saved beside it.
  git(*wt, {"checkout", "-q", "--detach"});
  // Builds a commit on top of the main checkout's HEAD without touching files. The worktree's HEAD
  // is the saved commit on that same parent, so neither of the two contains the other.
  const std::string diverged = git(f.root, {"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-m", "elsewhere"});
  // Points the branch at that commit. The worktree is detached, so its own HEAD does not follow.
  git(f.root, {"update-ref", "refs/heads/olvet/ABC-1", diverged});
  f.place.write("work/.olvet/worktrees/ABC-1/c.txt", "c\n");
  auto beside = cw::preserve_uncommitted_worktree_state(f.root, "ABC-1");
  ASSERT_TRUE(beside.ok()) << beside.message();
  ASSERT_TRUE(beside->has_value());
  // The work is committed on the detached HEAD. Moving the branch there would drop the commit made
  // elsewhere, so a ref of its own keeps the new one reachable.
  const std::string detached_commit = git(*wt, {"rev-parse", "HEAD"});
  EXPECT_EQ((*beside)->branch, "refs/olvet/preserved/ABC-1");
  // `olvet start` would check out the execution branch, which lacks this work, so the advice names
  // the commit itself.
  EXPECT_EQ((*beside)->recover_with,
            "git -C " + f.root.string() + " switch -c recover-ABC-1 " + detached_commit);
  EXPECT_EQ(git(f.root, {"rev-parse", "refs/olvet/preserved/ABC-1"}), detached_commit);
  EXPECT_EQ(git(f.root, {"rev-parse", "olvet/ABC-1"}), diverged) << "the execution branch is left as it was";

  // Detached with the branch behind: a fast-forward under its old value.
  git(f.root, {"update-ref", "refs/heads/olvet/ABC-1", git(*wt, {"rev-parse", "HEAD"})});
  // The branch was just set to the worktree's HEAD, so the commit that saves d.txt is its direct
  // child and the branch can move forward without losing anything.
  f.place.write("work/.olvet/worktrees/ABC-1/d.txt", "d\n");
  auto forward = cw::preserve_uncommitted_worktree_state(f.root, "ABC-1");
  ASSERT_TRUE(forward.ok() && forward->has_value());
  // HEAD is still detached, yet the execution branch is reported, because the work could be put on
  // it.
  EXPECT_EQ((*forward)->branch, "olvet/ABC-1");
  EXPECT_EQ(git(f.root, {"rev-parse", "olvet/ABC-1"}), git(*wt, {"rev-parse", "HEAD"}));
}
