// The advisories of a change over real repositories, with the real extractors, doc linker
// and morvex.toml reader: new undocumented public symbols, white-space-only files outside
// the declared ones, and architecture chapters the change makes stale.
#include <gtest/gtest.h>

#include <filesystem>

#include "src/model/scope_check.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace fs = std::filesystem;
namespace sc = olvet::model::scope_check;
using git_test::git;

namespace {

struct Repo : git_test::GitRepo {
  std::string base;
  explicit Repo(const std::vector<std::pair<std::string, std::string>>& files) : GitRepo(files) {
    base = git(root, {"rev-parse", "HEAD"});
  }
  void commit_all() const {
    git(root, {"add", "-A"});
    git(root, {"commit", "-q", "-m", "change"});
  }
  std::vector<std::string> findings(std::optional<std::string_view> target = "HEAD") const {
    std::vector<std::string> out;
    for (const auto& f : sc::new_undocumented_public_symbols(root, base, target)) out.push_back(f.path + " " + f.name);
    return out;
  }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(ScopeAdvisories, NewUndocumentedPublicSymbols) {
  Repo repo({{"src/lib.rs", "/// Documented.\npub fn kept() {}\n\npub fn bare() {\n    let _ = 1;\n}\n\nfn hidden() {}\n"},
             {"src/mod.ts", "/** Documented. */\nexport function kept(): void {}\n\nfunction inner(): void {}\n"},
             {"pkg/util.py", "def _private():\n    pass\n\n\ndef bare():\n    return 1\n"},
             {"src/gone.rs", "pub fn old() {}\n"},
             {"src/tested.rs", "pub fn f() {}\n\n#[cfg(test)]\nmod tests {\n}\n"}});
  // A new public function without a doc comment; a changed body of an old undocumented one;
  // a private function made public; in three languages.
  repo.write("src/lib.rs",
             "/// Documented.\npub fn kept() {}\n\npub fn bare() {\n    let _ = 2;\n}\n\npub fn hidden() {}\n\n"
             "pub fn added() {}\n\n/// Has its doc.\npub fn documented_new() {}\n");
  repo.write("src/mod.ts",
             "/** Documented. */\nexport function kept(): void {}\n\nexport function inner(): void {}\n\n"
             "export function Added(): void {}\n");
  repo.write("pkg/util.py", "def _private():\n    pass\n\n\ndef bare():\n    return 2\n\n\ndef fresh():\n    return 3\n");
  // A new file: every undocumented public symbol; a deleted file: nothing, no failure.
  repo.write("src/New.rs", "pub fn one() {}\npub struct Two;\n");
  fs::remove(repo.root / "src/gone.rs");
  // A change inside the test module only: the file is not examined.
  repo.write("src/tested.rs", "pub fn f() {}\n\n#[cfg(test)]\nmod tests {\n    pub fn undocumented() {}\n}\n");
  const Lines expected = {"pkg/util.py fresh", "src/New.rs Two",     "src/New.rs one",    "src/lib.rs added",
                          "src/lib.rs hidden", "src/mod.ts Added",   "src/mod.ts inner"};
  // The working-tree form reads the files from disk; after a commit, the same from HEAD.
  EXPECT_EQ(repo.findings(std::nullopt), expected);
  repo.commit_all();
  EXPECT_EQ(repo.findings(), expected);
  // An unknown base: nothing is measured, nothing is found.
  EXPECT_TRUE(sc::new_undocumented_public_symbols(repo.root, "not-a-revision", "HEAD").empty());
}

TEST(ScopeAdvisories, WhitespaceOnlyFilesOutsideTheDeclaredOnes) {
  Repo repo({{"src/a.go", "package a\nfunc A() {}\n"},
             {"src/b.go", "package b\nfunc B() {}\n"},
             {"src/a_test.go", "package a\nfunc T() {}\n"},
             {"README.md", "# R\ntext\n"},
             {"src/c.go", "package c\nfunc C() {}\n"}});
  repo.write("src/a.go", "package a\n  func  A() {}\n");
  repo.write("src/b.go", "package b\n\tfunc B() {}\n");
  repo.write("src/a_test.go", "package a\n    func T() {}\n");
  repo.write("README.md", "# R\n  text\n");
  repo.write("src/c.go", "package c\nfunc C() { return }\n");
  repo.commit_all();
  EXPECT_EQ(sc::whitespace_only_paths_outside_files_at(repo.root, repo.base, "HEAD", {"src/b.go", "src/c.go"}),
            (Lines{"src/a.go", "src/a_test.go"}));
  EXPECT_TRUE(sc::file_change_is_whitespace_only(repo.root, repo.base, "HEAD", "src/b.go"));
  EXPECT_FALSE(sc::file_change_is_whitespace_only(repo.root, repo.base, "HEAD", "src/c.go"));
  // A pathspec is taken literally: the pattern names no file, so nothing differs (as a pattern it
  // would take in src/c.go and its real change).
  EXPECT_TRUE(sc::file_change_is_whitespace_only(repo.root, repo.base, "HEAD", "src/*.go"));
  EXPECT_TRUE(sc::whitespace_only_paths_outside_files_at(repo.root, "--output=x", "HEAD", {}).empty());
  EXPECT_FALSE(fs::exists(repo.root / "x"));
}

TEST(ScopeAdvisories, StaleChaptersOfDeclaredSubsystems) {
  const std::string toml =
      "[subsystem.core]\nfiles = [\"src/core/**\"]\n\n[subsystem.cli]\nfiles = [\"src/cli/**\"]\n\n"
      "[subsystem.docs]\nfiles = [\"src/docs/**\"]\n\n[subsystem.tests]\nfiles = [\"src/tests/**\"]\n";
  Repo repo({{"morvex.toml", toml},
             {"src/core/a.rs", "pub fn a() {}\n"},
             {"src/cli/b.rs", "pub fn b() {}\n"},
             {"src/docs/c.rs", "pub fn c() {}\n"},
             {"src/tests/d.rs", "pub fn d() {}\n"}});
  // No chapter directory yet.
  repo.write("src/core/a.rs", "pub fn a2() {}\n");
  repo.write("src/cli/b.rs", "pub fn b2() {}\n");
  repo.write("src/tests/d.rs", "pub fn d2() {}\n");
  repo.commit_all();
  EXPECT_TRUE(sc::stale_chapter_subsystems_at(repo.root, repo.base, "HEAD").empty());
  // Chapters for core, docs and tests; cli has none; docs' files did not change; tests' only
  // changed file is a test file, never measured.
  for (const char* page : {"core", "docs", "tests"}) repo.write(std::string("docs/architecture/") + page + ".md", "# c\n");
  EXPECT_EQ(sc::stale_chapter_subsystems_at(repo.root, repo.base, "HEAD"), (Lines{"core"}));
  // The working-tree form measures what is on disk now.
  repo.write("src/docs/c.rs", "pub fn c2() {}\n");
  EXPECT_EQ(sc::stale_chapter_subsystems_at(repo.root, repo.base, std::nullopt), (Lines{"core", "docs"}));
  // Without morvex.toml: nothing.
  fs::remove(repo.root / "morvex.toml");
  EXPECT_TRUE(sc::stale_chapter_subsystems_at(repo.root, repo.base, std::nullopt).empty());
}
