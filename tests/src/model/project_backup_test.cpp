// Bundle backups and restores on real repositories the tests make: with and without a
// store ref, without commits, outside any repository, from a linked worktree, and with
// relative paths given from a sub-folder of the working directory.
#include "src/model/project_backup.hpp"

#include <gtest/gtest.h>

#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/project_store/container.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace olvet::model::project_backup {
namespace {

namespace fs = std::filesystem;
using git_test::git;
using git_test::GitRepo;

// Keeps git from reading the global and system configuration, so settings of the machine, such as
// commit signing or hooks, cannot change what the tests see. It has to exist before the first git
// command.
struct Hermetic {
  morvex_test::EnvGuard global{"GIT_CONFIG_GLOBAL", "/dev/null"};
  morvex_test::EnvGuard nosystem{"GIT_CONFIG_NOSYSTEM", "1"};
};

// The working directory belongs to the whole process, so it must be put back before another test
// runs. The old path is saved by the member initializer, which runs before the constructor body
// changes directory. Copying is disabled because each copy would restore the directory again.
struct InDirectory {
  fs::path saved = fs::current_path();
  explicit InDirectory(const fs::path& dir) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(saved); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
};

// A repository named "work" with two commits and, when asked, a real store committed on
// the store ref; `place` holds it and whatever the test writes beside it.
struct Project {
  // The order of members matters: the git environment is set before anything else is made and is
  // the last to go, and the root is computed from the temporary folder, which must therefore exist
  // already.
  Hermetic hermetic;
  morvex_test::TempRepo place;
  fs::path root = place.root / "work";

  explicit Project(bool with_store) {
    fs::create_directories(root / "src");
    GitRepo::init(root);
    place.write("work/src/main.c", "int main(void) { return 0; }\n");
    git(root, {"add", "-A"});
    git(root, {"commit", "-q", "-m", "first"});
    place.write("work/README", "readme\n");
    git(root, {"add", "-A"});
    git(root, {"commit", "-q", "-m", "second"});
    if (with_store) {
      // The store is first written to the project and then committed to its ref; the commit needs
      // the saved data. The final check makes sure that later tests really start with a store ref.
      // EXPECT is used because ASSERT does not compile in a constructor.
      EXPECT_TRUE(project_store::container::save_raw(workspace_test::demo_store(3), root).ok());
      auto done = git_remote::store::commit_store_mutation_inner_with_timeout(root, "store", false,
                                                                              std::chrono::milliseconds(30000));
      EXPECT_TRUE(done.ok()) << done.message();
      EXPECT_TRUE(store_ref_exists(root));
    }
  }
  std::string head() const { return git(root, {"rev-parse", "HEAD"}); }
};

// Only the last folder of the path enters the name, so the parent used here is arbitrary.
std::string expected_name(const std::string& folder, std::optional<int> n = std::nullopt) {
  return bundle_file_name(fs::path("/x") / folder, bundle_date(), n);
}

TEST(ProjectBackupNames, FolderDateAndCounter) {
  struct Case {
    fs::path root;
    std::optional<int> n;
    std::string name;
  };
  // A trailing slash is ignored and a space is kept. A path that ends in no usable folder name
  // ("/", ".." or empty) falls back to "project". The byte e9 is not valid UTF-8 on its own and
  // becomes the replacement character, written ef bf bd.
  const Case cases[] = {
      {"/home/ann/work", std::nullopt, "work-2026-03-04.bundle"},
      {"/home/ann/work/", 2, "work-2026-03-04-2.bundle"},
      {"/home/ann/my project", 999, "my project-2026-03-04-999.bundle"},
      {"/", std::nullopt, "project-2026-03-04.bundle"},
      {"/home/ann/..", 3, "project-2026-03-04-3.bundle"},
      {"", std::nullopt, "project-2026-03-04.bundle"},
      {"/home/caf\xe9", std::nullopt, "caf\xef\xbf\xbd-2026-03-04.bundle"},
  };
  for (const Case& c : cases) EXPECT_EQ(bundle_file_name(c.root, "2026-03-04", c.n), c.name) << c.root;

  const std::string date = bundle_date();
  // Must stop the test on failure, since the lines below index up to position 9.
  ASSERT_EQ(date.size(), 10u);
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[7], '-');
}

TEST(ProjectBackupLongTest, WithAStoreRefAndItsRestore) {
  Project p(true);
  const fs::path dest = p.place.root / "cloud" / "backups";  // made with its parents
  // The backup is asked for from inside "src", yet the file is named after "work": the repository
  // root is looked up first.
  auto report = back_up_project(p.root / "src", dest);
  ASSERT_TRUE(report.ok()) << report.message();
  EXPECT_EQ(report->path, dest / expected_name("work"));
  EXPECT_TRUE(fs::is_regular_file(report->path));
  EXPECT_EQ(report->size, fs::file_size(report->path));
  EXPECT_TRUE(report->includes_store);
  EXPECT_TRUE(report->verified) << report->verify_detail;
  EXPECT_NE(report->verify_detail.find("okay"), std::string::npos) << report->verify_detail;
  EXPECT_NE(std::find(report->refs.begin(), report->refs.end(), "refs/heads/main"), report->refs.end());
  EXPECT_NE(std::find(report->refs.begin(), report->refs.end(), "refs/olvet/store"), report->refs.end());

  // A second and a third backup on the same day are numbered.
  auto second = back_up_project(p.root, dest);
  auto third = back_up_project(p.root, dest);
  ASSERT_TRUE(second.ok() && third.ok());
  EXPECT_EQ(second->path.filename(), expected_name("work", 2));
  EXPECT_EQ(third->path.filename(), expected_name("work", 3));

  const fs::path into = p.place.root / "new" / "parents" / "restored";
  auto restored = restore_project(report->path, into);
  ASSERT_TRUE(restored.ok()) << restored.message();
  EXPECT_EQ(restored->into, into);
  EXPECT_EQ(restored->head, p.head());
  EXPECT_TRUE(restored->store_ref);
  EXPECT_TRUE(restored->store_readable);
  EXPECT_TRUE(restored->verified);
  // The store ref lies outside refs/heads, and a plain clone does not bring such refs along, so a
  // restore has to fetch it as well. Comparing the commits shows that it arrived unchanged.
  EXPECT_EQ(git(into, {"rev-parse", "refs/olvet/store"}), git(p.root, {"rev-parse", "refs/olvet/store"}));
  EXPECT_EQ(git(into, {"remote"}), "");  // nothing points back at the bundle
  EXPECT_EQ(git_test::file_text(into / "README"), "readme\n");
  // Loading goes further than the ref check: the three issues that the demo store was made with
  // must be readable in the restored folder.
  auto store = project_store::container::load(into);
  ASSERT_TRUE(store.ok()) << store.message();
  EXPECT_EQ(store->issues.entries.size(), 3u);
}

TEST(ProjectBackup, WithoutAStoreRefNothingFails) {
  Project p(false);
  auto report = back_up_project(p.root, p.place.root / "out");
  ASSERT_TRUE(report.ok()) << report.message();
  // A project without a store is a normal case: the flags say that there is none, while the backup
  // and the restore still count as verified.
  EXPECT_FALSE(report->includes_store);
  EXPECT_TRUE(report->verified) << report->verify_detail;
  auto restored = restore_project(report->path, p.place.root / "restored");
  ASSERT_TRUE(restored.ok()) << restored.message();
  EXPECT_FALSE(restored->store_ref);
  EXPECT_FALSE(restored->store_readable);
  EXPECT_TRUE(restored->verified);
  EXPECT_EQ(restored->head, p.head());
  EXPECT_EQ(git_test::file_text(p.place.root / "restored" / "src" / "main.c"), "int main(void) { return 0; }\n");
}

TEST(ProjectBackup, NoRepositoryOrNoCommitsWriteNothing) {
  // This test makes no Project, which would bring its own, so the environment is set here before
  // any repository is created.
  Hermetic hermetic;
  morvex_test::TempRepo outside;
  // A precondition of the test: git searches the parent folders too, so a temporary folder inside
  // some repository would not count as outside.
  ASSERT_FALSE(git_remote::runtime::find_git_root(outside.root).has_value()) << "temporary folder inside git";
  auto none = back_up_project(outside.root, outside.root / "dest");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.message(), "This project is not a git repository yet, so there is no history to back up.");

  GitRepo empty(std::vector<std::pair<std::string, std::string>>{});
  auto nothing = back_up_project(empty.root, outside.root / "dest");
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(nothing.message(), "This project has no commits yet, so there is nothing to put in a backup.");
  // Both refused calls named this folder. It must not exist, which shows that the repository is
  // checked before the destination is created.
  EXPECT_FALSE(fs::exists(outside.root / "dest"));
}

TEST(ProjectBackup, DestinationThatCannotBeAFolder) {
  Project p(false);
  p.place.write("taken", "a file\n");
  auto report = back_up_project(p.root, p.place.root / "taken");
  ASSERT_FALSE(report.ok());
  // A search from the end limited to position 0 is a test for a prefix. What follows the colon is
  // the reason for the failure and is left open.
  EXPECT_EQ(report.message().rfind("Could not use " + (p.place.root / "taken").string() + ": ", 0), 0u)
      << report.message();
}

TEST(ProjectBackup, FromALinkedWorktreeTheMainCheckoutIsBackedUp) {
  Project p(true);
  const fs::path wt = p.place.root / "wt";
  // Makes a second checkout named "wt" on a new branch. Linked worktrees share their refs with the
  // main checkout, so the bundle holds "side" too, but the file is still named after "work".
  git(p.root, {"worktree", "add", "-q", "-b", "side", wt.string()});
  auto report = back_up_project(wt, p.place.root / "out");
  ASSERT_TRUE(report.ok()) << report.message();
  EXPECT_EQ(report->path.filename(), expected_name("work"));
  EXPECT_NE(std::find(report->refs.begin(), report->refs.end(), "refs/heads/side"), report->refs.end());
  EXPECT_TRUE(report->includes_store);
}

TEST(ProjectRestore, OnlyIntoAMissingOrEmptyFolder) {
  Project p(false);
  auto report = back_up_project(p.root, p.place.root / "out");
  ASSERT_TRUE(report.ok()) << report.message();
  p.place.mkdir("empty");
  p.place.mkdir("full");
  p.place.write("full/one", "1");
  p.place.write("file", "1");
  // A link to nothing counts as missing when a check follows it. The restore must look at the link
  // itself and refuse the target.
  fs::create_symlink(p.place.root / "nowhere", p.place.root / "dangling");
  struct Case {
    std::string target;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"empty", true}, {"full", false}, {"file", false}, {"dangling", false}}) {
    const fs::path target = p.place.root / c.target;
    auto restored = restore_project(report->path, target);
    EXPECT_EQ(restored.ok(), c.ok) << c.target << (restored.ok() ? "" : restored.message());
    // The message is read only from a failed result; a wrong outcome has already been reported by
    // the check above.
    if (!c.ok && !restored.ok()) {
      EXPECT_EQ(restored.message(), target.string() + " already has something in it. Restore into a new, empty folder.");
    }
  }
  EXPECT_EQ(git_test::file_text(p.place.root / "full" / "one"), "1");
  EXPECT_TRUE(fs::exists(p.place.root / "empty" / "README"));

  // The target "x" does not exist in this and the next two cases, so the refusal can only come
  // from the backup file. A folder given as the backup gets the same message as a missing file.
  auto missing = restore_project(p.place.root / "no.bundle", p.place.root / "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "No backup file at " + (p.place.root / "no.bundle").string());
  auto dir = restore_project(p.place.root / "empty", p.place.root / "x");
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.message(), "No backup file at " + (p.place.root / "empty").string());

  p.place.write("junk.bundle", "not a bundle\n");
  auto junk = restore_project(p.place.root / "junk.bundle", p.place.root / "x");
  ASSERT_FALSE(junk.ok());
  const std::string prefix = (p.place.root / "junk.bundle").string() + " is not a usable backup: ";
  EXPECT_EQ(junk.message().rfind(prefix, 0), 0u) << junk.message();
  // The detail after the prefix is not fixed, but there must be some, so that the user learns why
  // the file was rejected.
  EXPECT_GT(junk.message().size(), prefix.size());
}

TEST(ProjectBackupLongTest, RelativePathsFromASubFolderOfTheWorkingDirectory) {
  Project p(true);
  {
    // From inside the repository: the folder is ".", the destination beside it.
    InDirectory in(p.root / "src");
    // Both paths count from "src", so "../../out" is the folder beside "work". Resolved from the
    // repository root instead, it would land one level too high. The report gives the path back in
    // the relative form it was given.
    auto report = back_up_project(".", "../../out");
    ASSERT_TRUE(report.ok()) << report.message();
    EXPECT_EQ(report->path, fs::path("../../out") / expected_name("work"));
    EXPECT_TRUE(fs::is_regular_file(p.place.root / "out" / expected_name("work")));
  }
  // The first guard ended with the block above, so the directory is already back where it began.
  // This one is declared after the project and is destroyed before it, so the process leaves the
  // temporary folder before that is cleaned up.
  InDirectory in(p.place.root);
  const fs::path bundle = fs::path("out") / expected_name("work");
  auto restored = restore_project(bundle, "restores/one");
  ASSERT_TRUE(restored.ok()) << restored.message();
  EXPECT_EQ(restored->into, fs::path("restores/one"));
  EXPECT_TRUE(restored->store_ref);
  EXPECT_TRUE(restored->store_readable);
  EXPECT_TRUE(restored->verified);
  EXPECT_EQ(restored->head, p.head());
  // Reads the head again through an absolute path, which shows that the relative target was
  // created under the working directory and not elsewhere.
  EXPECT_EQ(git(p.place.root / "restores" / "one", {"rev-parse", "HEAD"}), p.head());
}

}  // namespace
}  // namespace olvet::model::project_backup
