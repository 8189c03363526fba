/*
 * Exercises the path rules around a project store on real folders: whether a store is present,
 * which root a start folder belongs to, what key a folder name gives, and where exports go. It
 * also covers the upkeep of .gitignore and .gitattributes in the surrounding git repository, and
 * store creation, which saves the store first and adds those lines afterwards. Most tests build
 * their folder tree inside a temporary folder owned by the fixture; the creation tests use a git
 * repository fixture instead.
 */
#include "src/model/model_paths.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "base/src/atomic_file.hpp"
#include "src/model/project_store/container.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace fs = std::filesystem;
namespace paths = olvet::model::model_paths;

namespace {

// Gives each test its own temporary folder and helpers that take paths relative to it. gtest
// constructs a new fixture object for each test, so no files carry over from one test to the next.
class ModelPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The process id and a random number keep parallel runs, and tests within one run, from
    // sharing a folder.
    dir_ = fs::temp_directory_path() / ("olvet_model_paths_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    fs::remove_all(dir_, ec);
  }

  fs::path at(const std::string& rel) const { return dir_ / rel; }

  // Creates the parent folders first, because an ofstream does not. An existing file is replaced,
  // and the stream is closed at the end of the statement, so the text is on disk before the next
  // call reads it.
  void touch(const std::string& rel, const std::string& text = "") const {
    fs::create_directories(at(rel).parent_path());
    std::ofstream(at(rel), std::ios::binary) << text;
  }

  // An empty store.meta is enough for a folder to count as a store root. An empty rel puts the
  // store into the temporary folder itself.
  void make_store(const std::string& rel) const { touch(rel.empty() ? ".olvet/store.meta" : rel + "/.olvet/store.meta"); }

  // A read failure becomes the marker "<missing>", so a comparison fails with a readable value and
  // no missing result is dereferenced.
  std::string read(const std::string& rel) const {
    auto text = base::atomic_file::read_file(at(rel));
    return text ? *text : std::string("<missing>");
  }

  fs::path dir_;
};

// The order matters as much as the words: tests compare whole files, and missing lines are
// expected in this order.
constexpr const char* kAllIgnoreLines = ".olvet/\n**/.olvet/*.local.toml\n**/.olvet/cache/\n**/.olvet/worktrees/\n";
constexpr const char* kAllAttributeLines = "*.olvet binary\n.olvet/** binary\n";

}  // namespace

// Either project.olvet or store.meta inside .olvet marks a store, and store.meta counts even when
// it is a folder. A bare .olvet folder does not, nor does a root that is itself a file.
TEST_F(ModelPaths, StorePresence) {
  touch("single/.olvet/project.olvet");
  fs::create_directories(at("metadir/.olvet/store.meta"));
  make_store("sharded");
  fs::create_directories(at("bare/.olvet"));
  touch("file-root");

  struct Case {
    const char* rel;
    bool present;
    bool workspace;
  } cases[] = {
      {"single", true, true}, {"metadir", true, true}, {"sharded", true, true},
      {"bare", false, false}, {"missing", false, false}, {"file-root", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::store_present(at(c.rel)), c.present) << c.rel;
    EXPECT_EQ(paths::workspace_exists(at(c.rel)), c.workspace) << c.rel;
  }
}

// A store in the start folder or above it wins; only then do the candidate subfolders count, also
// those of an ancestor, so repo/src/deep leads to repo/docs/issues. When nothing matches, the
// start comes back unchanged, even if it does not exist.
TEST_F(ModelPaths, DiscoversTheRoot) {
  make_store("proj");
  make_store("proj/sub/docs");  // an ancestor's store wins over a candidate below the start
  fs::create_directories(at("proj/a/b"));
  make_store("repo/docs/issues");
  fs::create_directories(at("repo/src/deep"));
  make_store("single/olvet");
  make_store("dotted/.issues");
  fs::create_directories(at("none/x"));

  struct Case {
    std::string start;
    std::string root;
  } cases[] = {
      {"proj", "proj"},
      {"proj/a/b", "proj"},
      {"proj/a/b/", "proj"},
      {"proj/a/./b/.", "proj"},
      {"proj/sub", "proj"},
      {"repo", "repo/docs/issues"},
      {"repo/src/deep", "repo/docs/issues"},
      {"repo/docs/issues", "repo/docs/issues"},
      {"single", "single/olvet"},
      {"dotted", "dotted/.issues"},
      {"none/x", "none/x"},
      {"does/not/exist", "does/not/exist"},
  };
  for (const auto& c : cases) {
    // With a single match nothing may be written to stderr. gtest allows one stderr capture at a
    // time, so each round ends its own before the next begins.
    testing::internal::CaptureStderr();
    const fs::path got = paths::discover_root(at(c.start));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, at(c.root)) << c.start;
    EXPECT_EQ(err, "") << c.start;
  }
}

// The first candidate in a fixed order wins: docs, then issues, then .issues. The warning names
// the winner and then lists all the matches, the winner included, in that same order.
TEST_F(ModelPaths, WarnsWhenSeveralCandidatesQualify) {
  make_store("multi/docs");
  make_store("multi/issues");
  make_store("multi/.issues");
  touch("multi/olvet/.olvet/store.meta");
  fs::remove_all(at("multi/olvet"));
  touch("multi/olvet", "not a folder");  // a file never qualifies

  testing::internal::CaptureStderr();
  const fs::path got = paths::discover_root(at("multi"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(got, at("multi/docs"));
  EXPECT_EQ(err, "Warning: multiple issue roots found; using " + at("multi/docs").string() + "\n  - " +
                     at("multi/docs").string() + "\n  - " + at("multi/issues").string() + "\n  - " +
                     at("multi/.issues").string() + "\n");
}

// A relative start must give a relative root, "./docs", and not an absolute path.
TEST_F(ModelPaths, RelativeStartStaysInTheWorkingDirectory) {
  make_store("cwd/docs");
  const fs::path before = fs::current_path();
  fs::current_path(at("cwd"));
  const fs::path got = paths::discover_root(".");
  // The working directory belongs to the whole process, so it is restored before the check, and
  // before the teardown removes the folder it points into.
  fs::current_path(before);
  EXPECT_EQ(got, fs::path("./docs"));
}

// Each character other than an ASCII letter or digit becomes a hyphen, then hyphens at both ends
// are cut while inner runs stay, so "--a--b--" gives "a--b". A path without a folder name, or with
// a name that is not UTF-8, gives "project"; a name made only of separators, such as "___", gives
// an empty key.
TEST_F(ModelPaths, ProjectKeysFromFolderNames) {
  struct Case {
    fs::path root;
    const char* key;
  } cases[] = {
      {"/x/My App_2.0", "My-App-2-0"},
      {"/x/.cache", "cache"},
      {"/x/___", ""},
      {"/", "project"},
      {".", "project"},
      {"a/..", "project"},
      {"", "project"},
      {"/x/web/", "web"},
      {"/x/web/.", "web"},
      {"/.", "project"},
      {"h\xc3\xa9llo", "h-llo"},  // one hyphen per character, not per byte
      {"bad\xff", "project"},
      {"--a--b--", "a--b"},
  };
  for (const auto& c : cases) EXPECT_EQ(paths::dir_to_project_key(c.root), c.key) << c.root;
}

TEST_F(ModelPaths, AppendsMissingIgnoreLines) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nothing: no .gitignore yet
    std::string after;
  } cases[] = {
      {"missing", std::nullopt, kAllIgnoreLines},
      {"empty", "", kAllIgnoreLines},
      {"no final line feed", "node_modules", std::string("node_modules\n") + kAllIgnoreLines},
      {"short forms", ".olvet/\n.olvet/*.local.toml\n",
       ".olvet/\n.olvet/*.local.toml\n**/.olvet/cache/\n**/.olvet/worktrees/\n"},
      {"globbed store folder is not the store line", "**/.olvet/\n",
       std::string("**/.olvet/\n") + kAllIgnoreLines},
      {"crlf and spaces", "  .olvet/ \r\n**/.olvet/*.local.toml\r\n\t.olvet/cache/\r\n.olvet/worktrees/\r\n",
       "  .olvet/ \r\n**/.olvet/*.local.toml\r\n\t.olvet/cache/\r\n.olvet/worktrees/\r\n"},
      {"comment does not count", "# .olvet/\n", std::string("# .olvet/\n") + kAllIgnoreLines},
  };
  for (const auto& c : cases) {
    // Each row starts from a new repository, since lines left by the row before would count as
    // present. The .git folder made next is what marks the place for the files.
    fs::remove_all(at("repo"));
    touch("repo/.git/HEAD", "ref: refs/heads/main\n");
    if (c.before) touch("repo/.gitignore", *c.before);
    EXPECT_TRUE(paths::ensure_olvet_gitignore(at("repo")).ok()) << c.name;
    EXPECT_EQ(read("repo/.gitignore"), c.after) << c.name;
    EXPECT_EQ(read("repo/.gitattributes"), kAllAttributeLines) << c.name;
  }
}

TEST_F(ModelPaths, AppendsMissingAttributeLines) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {std::nullopt, kAllAttributeLines},
      {"*.png binary", "*.png binary\n*.olvet binary\n.olvet/** binary\n"},
      {"  *.olvet binary  \r\n", "  *.olvet binary  \r\n.olvet/** binary\n"},
      {".olvet/** binary\n", ".olvet/** binary\n*.olvet binary\n"},
      {"*.olvet binary\n.olvet/** binary\n", "*.olvet binary\n.olvet/** binary\n"},
  };
  for (const auto& c : cases) {
    fs::remove_all(at("repo"));
    touch("repo/.git/HEAD", "ref: refs/heads/main\n");
    if (c.before) touch("repo/.gitattributes", *c.before);
    EXPECT_TRUE(paths::ensure_olvet_gitignore(at("repo")).ok());
    EXPECT_EQ(read("repo/.gitattributes"), c.after) << c.before.value_or("<missing>");
  }
}

TEST_F(ModelPaths, UpToDateFilesAreNotRewritten) {
  touch("repo/.git/HEAD", "ref: refs/heads/main\n");
  touch("repo/.gitignore", kAllIgnoreLines);
  touch("repo/.gitattributes", kAllAttributeLines);
  // Setting the times two days back makes a rewrite visible even when it would produce the same
  // bytes.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(at("repo/.gitignore"), old_time);
  fs::last_write_time(at("repo/.gitattributes"), old_time);
  EXPECT_TRUE(paths::ensure_olvet_gitignore(at("repo")).ok());
  EXPECT_EQ(fs::last_write_time(at("repo/.gitignore")), old_time);
  EXPECT_EQ(fs::last_write_time(at("repo/.gitattributes")), old_time);
}

// Both files belong beside the nearest .git, here two levels above the store, and not beside the
// store itself.
TEST_F(ModelPaths, UsesTheNearestRepositoryAbove) {
  touch("outer/.git", "gitdir: elsewhere\n");  // a worktree's .git is a file
  make_store("outer/nested/project");
  EXPECT_TRUE(paths::ensure_olvet_gitignore(at("outer/nested/project")).ok());
  EXPECT_EQ(read("outer/.gitignore"), kAllIgnoreLines);
  EXPECT_EQ(read("outer/.gitattributes"), kAllAttributeLines);
  EXPECT_FALSE(fs::exists(at("outer/nested/project/.gitignore")));
}

TEST_F(ModelPaths, WithoutARepositoryNothingIsWritten) {
  make_store("plain");
  // The walk goes above the temporary folder too; only run where nothing above holds a .git.
  for (fs::path p = dir_; ; p = p.parent_path()) {
    if (fs::exists(p / ".git")) GTEST_SKIP() << "a .git above " << dir_;
    // The root folder is its own parent, which is how the walk knows it has reached the top.
    if (p == p.parent_path()) break;
  }
  // Having no repository counts as success, not as an error.
  EXPECT_TRUE(paths::ensure_olvet_gitignore(at("plain")).ok());
  EXPECT_FALSE(fs::exists(at("plain/.gitignore")));
  EXPECT_FALSE(fs::exists(at("plain/.gitattributes")));
}

// The two files are handled independently: a failure on either one is reported with its path,
// while the other is still completed. The test tries it in both directions.
TEST_F(ModelPaths, LeavesUnreadableOrNonUtf8FilesAlone) {
  touch("repo/.git/HEAD", "ref: refs/heads/main\n");
  // The byte E9 followed by a slash is not a valid UTF-8 sequence. The file must come through
  // unchanged, because rewriting it could damage its text.
  const std::string latin1 = "build/\ncaf\xe9/\n";
  touch("repo/.gitignore", latin1);
  auto result = paths::ensure_olvet_gitignore(at("repo"));
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.message().find(at("repo/.gitignore").string()), std::string::npos) << result.message();
  EXPECT_NE(result.message().find("not valid UTF-8"), std::string::npos) << result.message();
  EXPECT_EQ(read("repo/.gitignore"), latin1);
  // The other file is still brought up to date.
  EXPECT_EQ(read("repo/.gitattributes"), kAllAttributeLines);

  fs::remove(at("repo/.gitignore"));
  fs::remove(at("repo/.gitattributes"));
  fs::create_directories(at("repo/.gitattributes"));  // exists, but cannot be read as a file
  result = paths::ensure_olvet_gitignore(at("repo"));
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.message().find(at("repo/.gitattributes").string()), std::string::npos) << result.message();
  EXPECT_TRUE(fs::is_directory(at("repo/.gitattributes")));
  EXPECT_EQ(read("repo/.gitignore"), kAllIgnoreLines);
}

// Unreadable even for root: a directory stands where the file would be.
TEST_F(ModelPaths, LeavesAnUnreadableGitignoreAlone) {
  touch("repo/.git/HEAD", "ref: refs/heads/main\n");
  // Creating a file below repo/.gitignore turns .gitignore itself into a folder. The kept file
  // later shows that the folder was neither removed nor replaced.
  touch("repo/.gitignore/kept", "secret/\n");
  auto result = paths::ensure_olvet_gitignore(at("repo"));
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.message().find(at("repo/.gitignore").string()), std::string::npos) << result.message();
  EXPECT_EQ(read("repo/.gitignore/kept"), "secret/\n");
  EXPECT_EQ(read("repo/.gitattributes"), kAllAttributeLines);
}

// A root that already ends in docs/issues is its own export folder, and a folder without a store
// is returned as it is. Ending in issues alone is not enough, so other/issues gets docs/issues
// appended.
TEST_F(ModelPaths, MarkdownExportFolder) {
  make_store("proj");
  make_store("repo/docs/issues");
  fs::create_directories(at("bare"));
  make_store("other/issues");
  EXPECT_EQ(paths::default_markdown_export_dir(at("proj")), at("proj") / "docs" / "issues");
  EXPECT_EQ(paths::default_markdown_export_dir(at("repo/docs/issues")), at("repo/docs/issues"));
  EXPECT_EQ(paths::default_markdown_export_dir(at("bare")), at("bare"));
  EXPECT_EQ(paths::default_markdown_export_dir(at("other/issues")), at("other/issues") / "docs" / "issues");
}

// The title is the key made from the folder name, and the stored key is its lowercase form:
// "My-App-2-0" and "my-app-2-0". The ignore files go to the repository root, one level above the
// store.
TEST(InitProjectStore, CreatesTheStoreNamedAfterTheFolderThenTheIgnoreLines) {
  git_test::GitRepo repo;
  const fs::path root = repo.root / "My App_2.0";
  fs::create_directories(root);
  ASSERT_TRUE(paths::init_project_store(root).ok());
  auto store = olvet::model::project_store::container::load(root);
  ASSERT_TRUE(store.ok()) << store.message();
  EXPECT_EQ(store->project.key, "my-app-2-0");
  EXPECT_EQ(store->project.title, "My-App-2-0");
  EXPECT_TRUE(store->issues.entries.empty());
  EXPECT_EQ(git_test::file_text(repo.root / ".gitignore"), kAllIgnoreLines);
  EXPECT_EQ(git_test::file_text(repo.root / ".gitattributes"), kAllAttributeLines);

  // A second init is refused and touches neither the store nor the ignore files.
  fs::remove(repo.root / ".gitignore");
  const std::string meta = git_test::file_text(root / ".olvet/store.meta");
  // With .gitignore just deleted, its absence after the refused call shows that the check for an
  // existing store comes before any ignore line is written.
  EXPECT_EQ(paths::init_project_store(root).message(),
            "Project store already exists at " + (root / ".olvet").string());
  EXPECT_FALSE(fs::exists(repo.root / ".gitignore"));
  EXPECT_EQ(git_test::file_text(root / ".olvet/store.meta"), meta);
}

// An empty project.olvet is enough to refuse creation. The second half depends on the order of
// work: the store is saved first, so a failed save must leave no ignore file behind.
TEST(InitProjectStore, ALegacyStoreCountsAndAFailedSaveWritesNoIgnoreLine) {
  git_test::GitRepo repo;
  repo.write("legacy/.olvet/project.olvet", "");
  EXPECT_EQ(paths::init_project_store(repo.root / "legacy").message(),
            "Project store already exists at " + (repo.root / "legacy/.olvet").string());

  // A plain file named .olvet stops the store folder from being created, which forces the save to
  // fail.
  repo.write("blocked/.olvet", "a file where the store folder belongs");
  EXPECT_FALSE(paths::init_project_store(repo.root / "blocked").ok());
  EXPECT_FALSE(fs::exists(repo.root / ".gitignore"));
}
