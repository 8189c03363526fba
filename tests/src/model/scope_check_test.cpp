// Measuring a change in real repositories: the effective base, the measured-file rule,
// the Rust test-only rule and the pure text walks it rests on.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "src/model/project_store/container.hpp"
#include "src/model/scope_check.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace fs = std::filesystem;
namespace sc = olvet::model::scope_check;
using git_test::git;

namespace {

// Limits far above anything these tests change, so that only the list of measured files matters.
const sc::ScopeLimits kWide{100, 100, 100, 100};

// A repository on main whose first commit holds a Rust file with a test module.
struct ScopeRepo : git_test::GitRepo {
  static constexpr const char* kLib =
      "pub fn a() {}\n"
      "\n"
      "#[cfg(test)]\n"
      "mod tests {\n"
      "    #[test]\n"
      "    fn t() {}\n"
      "}\n";
  // The id of the first commit, taken before a test changes anything; it serves as the recorded
  // base.
  std::string base;
  ScopeRepo() : GitRepo({{"src/lib.rs", kLib}, {"src/keep.go", "package x\n"}, {"README.md", "r\n"}}) {
    base = head();
  }
  std::string head() const { return git(root, {"rev-parse", "HEAD"}); }
  // Stages the whole working tree, so other files a test has written or removed by then go into
  // the same commit.
  void commit(const std::string& path, const std::string& text, const std::string& message = "change") const {
    write(path, text);
    git(root, {"add", "-A"});
    git(root, {"commit", "-q", "-m", message});
  }
  std::vector<std::string> committed(const std::string& recorded) const {
    return sc::check_scope_with(root, recorded, kWide).files;
  }
};

}  // namespace

TEST(ScopeCheck, MeasuresTheIssuesOwnCommittedChange) {
  // Each case gets a fresh repository, so no change leaks into the next one. An empty list means
  // that the change must not be measured at all.
  struct Case {
    const char* name;
    void (*change)(ScopeRepo&);
    std::vector<std::string> files;
  } cases[] = {
      {"docs and test paths are never measured",
       [](ScopeRepo& r) {
         // Three separate reasons for being left out: a document, a file under a tests directory,
         // and a name ending in _test.go.
         r.commit("README.md", "changed\n");
         r.commit("tests/it.rs", "fn x() {}\n");
         r.commit("src/util_test.go", "package x\n");
       },
       {}},
      {"a change inside the test module only",
       [](ScopeRepo& r) {
         std::string text = ScopeRepo::kLib;
         // The helper holds a closing brace inside a string, which must not be counted when
         // looking for the end of the module.
         text.insert(text.find("    fn t"), "    fn helper() { let s = \"}\"; }\n");
         r.commit("src/lib.rs", text);
       },
       {}},
      {"the same with one line outside",
       [](ScopeRepo& r) {
         std::string text = ScopeRepo::kLib;
         text.insert(text.find("    fn t"), "    fn helper() {}\n");
         // One added line outside the module is enough to have the whole file measured, even with
         // the other change inside it.
         text.insert(0, "pub fn b() {}\n");
         r.commit("src/lib.rs", text);
       },
       {"src/lib.rs"}},
      {"a mode-only change",
       [](ScopeRepo& r) {
         // A changed mode gives a diff without added or removed lines, so nothing shows the change
         // to be confined to tests and the file stays measured.
         fs::permissions(r.root / "src/lib.rs", fs::perms::owner_exec, fs::perm_options::add);
         git(r.root, {"commit", "-q", "-am", "mode"});
       },
       {"src/lib.rs"}},
      {"a deleted file",
       [](ScopeRepo& r) {
         git(r.root, {"rm", "-q", "src/keep.go"});
         git(r.root, {"commit", "-q", "-m", "rm"});
       },
       {"src/keep.go"}},
      {"a whitespace-only change",
       [](ScopeRepo& r) { r.commit("src/keep.go", "package  x\n"); },
       {"src/keep.go"}},
      {"a name that git would quote",
       [](ScopeRepo& r) { r.commit("src/\xc3\xa9.rs", "pub fn e() {}\n"); },
       {"src/\xc3\xa9.rs"}},
  };
  for (const auto& c : cases) {
    ScopeRepo repo;
    c.change(repo);
    EXPECT_EQ(repo.committed(repo.base), c.files) << c.name;
  }
}

TEST(ScopeCheck, EffectiveBaseFollowsNewerIntegrationWork) {
  ScopeRepo repo;
  git(repo.root, {"checkout", "-q", "-b", "olvet/ISS-1"});
  repo.commit("src/issue.go", "package x\n");
  git(repo.root, {"checkout", "-q", "main"});
  repo.commit("src/mainline.go", "package x\n");
  git(repo.root, {"checkout", "-q", "olvet/ISS-1"});
  git(repo.root, {"merge", "-q", "--no-edit", "main"});
  // After the merge the common ancestor is the tip of main, which is newer than the recorded base.
  // Measuring from there leaves out src/mainline.go, while the recorded base would bring it in.
  const std::string merge_base = git(repo.root, {"merge-base", "main", "HEAD"});
  EXPECT_EQ(sc::effective_scope_base(repo.root, repo.base), merge_base);
  // Work that came in from main is not the issue's change.
  EXPECT_EQ(repo.committed(repo.base), (std::vector<std::string>{"src/issue.go"}));

  // A recorded base that is not an ancestor of the merge-base (rewritten history) is used as it is.
  git(repo.root, {"checkout", "-q", "-b", "rewritten", repo.base});
  // This commit sits on a side branch that is never merged, so it cannot be an ancestor of the
  // merge-base.
  repo.commit("src/discarded.go", "package x\n");
  const std::string rewritten = repo.head();
  git(repo.root, {"checkout", "-q", "olvet/ISS-1"});
  EXPECT_EQ(sc::effective_scope_base(repo.root, rewritten), rewritten);

  // HEAD on the integration branch itself: the recorded base.
  git(repo.root, {"checkout", "-q", "main"});
  // On main itself the merge-base with main is HEAD, and measuring from there would show no change
  // at all. Keeping the recorded base lets src/mainline.go appear below.
  EXPECT_EQ(sc::effective_scope_base(repo.root, repo.base), repo.base);
  EXPECT_EQ(repo.committed(repo.base), (std::vector<std::string>{"src/mainline.go"}));
}

TEST(ScopeCheck, HostileOrUnknownBasesGetNoAnswer) {
  ScopeRepo repo;
  // There is a real change to find, so a count of 0 below means that the base was refused and not
  // that nothing differed.
  repo.commit("src/keep.go", "package y\n");
  const fs::path out = repo.root / "written-by-git";
  // A well-formed id that names no commit, two texts that git could read as options, and an empty
  // base. If the second reached git diff as an option, git would create the file that is checked
  // for after the loop.
  for (const std::string& base : {std::string("0123456789abcdef0123456789abcdef01234567"), "--output=" + out.string(),
                                 std::string("-p"), std::string()}) {
    const auto result = sc::check_scope_with(repo.root, base, kWide);
    EXPECT_EQ(result.file_count, 0u) << base;
    EXPECT_TRUE(sc::changed_source_files(repo.root, base, std::nullopt).empty()) << base;
    // Without a usable answer from git, the base is handed back as it was given.
    EXPECT_EQ(sc::effective_scope_base(repo.root, base), base);
  }
  EXPECT_FALSE(fs::exists(out));
  // Outside any repository: no answer, no failure.
  morvex_test::TempRepo none;
  none.write("src/a.go", "package x\n");
  EXPECT_EQ(sc::check_scope_working_tree_with(none.root, "HEAD", kWide).file_count, 0u);
}

TEST(ScopeCheck, WorkingTreeAndTreeForms) {
  ScopeRepo repo;
  repo.write(".gitignore", "ignored.go\n");
  git(repo.root, {"add", ".gitignore"});
  git(repo.root, {"commit", "-q", "-m", "ignore"});
  repo.write("src/new.rs", "#[cfg(test)]\nmod t {}\n");  // untracked Rust counts, its diff is empty
  repo.write("ignored.go", "package x\n");
  repo.write("src/keep.go", "package z\n");
  // The ignored file is left out though it is on disk. The .gitignore itself was committed after
  // the base, yet it is not measured either.
  EXPECT_EQ(sc::check_scope_working_tree_with(repo.root, repo.base, kWide).files,
            (std::vector<std::string>{"src/keep.go", "src/new.rs"}));

  // Staged into a tree: only tracked changes count, against that tree.
  git(repo.root, {"add", "src/keep.go"});
  // write-tree stores the index as a tree without making a commit. src/new.rs was never staged, so
  // the tree does not hold it.
  const std::string tree = git(repo.root, {"write-tree"});
  const auto staged = sc::check_scope_tree_with(repo.root, repo.base, tree, kWide);
  EXPECT_EQ(staged.files, (std::vector<std::string>{"src/keep.go"}));
  // The only directory of src/keep.go is the skipped src, which leaves the name root.
  EXPECT_EQ(staged.subsystems, (std::vector<std::string>{"root"}));

  // A working-tree change confined to the test module of a tracked Rust file is read from disk.
  std::string text = ScopeRepo::kLib;
  text.insert(text.find("    fn t"), "    fn extra() {}\n");
  repo.write("src/lib.rs", text);
  // The list is the same as before the edit: src/lib.rs has changed, but only inside its test
  // module.
  EXPECT_EQ(sc::check_scope_working_tree_with(repo.root, repo.base, kWide).files,
            (std::vector<std::string>{"src/keep.go", "src/new.rs"}));
  // A link to a device in its place counts as empty text: the change is then measured.
  fs::remove(repo.root / "src/lib.rs");
  // Reading /dev/zero never reaches an end, so the link must not be followed like an ordinary
  // file. Empty text has no test module that could excuse the change.
  fs::create_symlink("/dev/zero", repo.root / "src/lib.rs");
  EXPECT_EQ(sc::check_scope_working_tree_with(repo.root, repo.base, kWide).files,
            (std::vector<std::string>{"src/keep.go", "src/lib.rs", "src/new.rs"}));
}

TEST(ScopeCheck, WorkStyleFromTheStoreMetadata) {
  git_test::GitRepo repo;
  // No store exists yet, and asking for the style must still give an answer.
  EXPECT_EQ(sc::current_work_style(repo.root), sc::WorkStyle::Balanced);
  auto store = workspace_test::demo_store(0);
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(store, repo.root).ok());
  EXPECT_EQ(sc::current_work_style(repo.root), sc::WorkStyle::Balanced);
  // A value other than the default, so that the next check shows the style really is read from the
  // saved store.
  store.work_style = sc::WorkStyle::Tight;
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(store, repo.root).ok());
  EXPECT_EQ(sc::current_work_style(repo.root), sc::WorkStyle::Tight);
  // Metadata that cannot be read: balanced.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / ".olvet/store.meta", "not a store").ok());
  EXPECT_EQ(sc::current_work_style(repo.root), sc::WorkStyle::Balanced);
}

TEST(ScopeCfgTestRanges, ItemsAfterTheAttribute) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<sc::TestRange> ranges;
  } cases[] = {
      {"module with a block", "fn a() {}\n#[cfg(test)]\nmod tests {\n  fn t() {}\n}\nfn b() {}\n", {{2, 5}}},
      {"blank, attribute and comment lines first",
       "#[cfg(test)]\n\n   \n#[allow(dead_code)]\n// note\nmod tests {\n}\n", {{1, 7}}},
      {"declaration ending in a semicolon", "  #[cfg(test)]\nmod tests;\nfn x() {}\n", {{1, 2}}},
      {"braces in strings, characters and comments",
       "#[cfg(test)]\nmod t {\n let s = \"}\\\"}\"; let c = '}'; let e = '\\n';\n /* } */ // }\n}\n", {{1, 5}}},
      {"a block comment across lines", "#[cfg(test)]\nmod t { /* }\n } */\n}\n", {{1, 4}}},
      {"CRLF line ends", "#[cfg(test)]\r\nmod t {\r\n}\r\n", {{1, 3}}},
      {"two items", "#[cfg(test)]\nfn a() {}\n#[cfg(test)]\nfn b() {\n}\n", {{1, 2}, {3, 5}}},
      {"a closing brace first", "#[cfg(test)]\n}\nmod t {}\n", {}},
      {"nothing after the attribute", "#[cfg(test)]\n\n// only comments\n", {}},
      {"an unterminated string", "#[cfg(test)]\nmod t { \"}\n", {}},
      {"an unterminated block comment", "#[cfg(test)]\nmod t { /* }\n", {}},
      {"a character literal at the very end", "#[cfg(test)]\nmod t { '\\", {}},
      {"a single quote at the end", "#[cfg(test)]\nmod t { '", {}},
      {"an unterminated item yields none, a later one its own", "#[cfg(test)]\nmod a {\n#[cfg(test)]\nfn b() {}\n",
       {{3, 4}}},
      {"not at the start of the line", "x #[cfg(test)]\nmod t {}\n", {}},
      {"the item on the attribute line is not scanned", "#[cfg(test)] mod t {\n}\nfn x() {}\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sc::cfg_test_ranges(c.text), c.ranges) << c.name;
}

TEST(ScopeHunkWalk, AddedAndRemovedLinesAgainstRanges) {
  // Removed lines are checked against the old ranges by their old numbers, added lines against the
  // new ranges by their new numbers. The two ranges differ by 2, so mixing them up would show at
  // the edges.
  const std::vector<sc::TestRange> old_ranges = {{10, 20}};
  const std::vector<sc::TestRange> new_ranges = {{12, 22}};
  struct Case {
    const char* name;
    const char* diff;
    bool confined;
  } cases[] = {
      {"added inside", "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -11,0 +13,2 @@ fn\n+a\n+b\n", true},
      {"removed inside", "@@ -15 +16,0 @@\n-gone\n", true},
      {"added past the range", "@@ -20,0 +22,2 @@\n+a\n+b\n", false},
      {"removed outside", "@@ -9 +11,0 @@\n-gone\n", false},
      {"no change lines", "diff --git a/x b/x\nold mode 100644\nnew mode 100755\n", false},
      {"a malformed header keeps the counters", "@@ -x +y @@\n+a\n", false},
      {"a header without a new part", "@@ -15\n+a\n", false},
      {"leading plus signs and CRLF", "@@ -+15,1 ++16,1 @@\r\n-a\r\n+b\r\n", true},
      {"a count beyond 64 bits", "@@ -99999999999999999999 +13 @@\n+a\n", false},
      {"context lines advance both", "@@ -11 +13 @@\n a\n a\n+b\n", true},
      {"an added line that looks like a header", "@@ -11,0 +13 @@\n++++x\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sc::diff_confined_to_ranges(c.diff, old_ranges, new_ranges), c.confined) << c.name;
  }
}
