// Naming measured files by code-map subsystem and judging the counts.
#include <gtest/gtest.h>

#include <filesystem>

#include "src/model/scope_check.hpp"
#include "tests/src/model/code_map_fixture.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace fs = std::filesystem;
namespace sc = olvet::model::scope_check;

using code_map_test::write_index;

TEST(ScopePathPrefix, NamesFromDirectories) {
  // The file name is dropped and the first two directories are joined with a hyphen. One leading
  // src, lib, crates or packages is skipped first, in any letter case, so crates/foo/src/lib.rs
  // gives foo-src with its later src kept. It must match a whole directory name, as srcx shows.
  // Backslashes separate like slashes, empty parts are ignored, and a path with no directory left
  // becomes root.
  const std::pair<const char*, const char*> cases[] = {
      {"src/main.rs", "root"},
      {"build.rs", "root"},
      {"src/model/scope_check.rs", "model"},
      {"src/model/git_remote/store.rs", "model-git_remote"},
      {"crates/foo/src/lib.rs", "foo-src"},
      {"tools/gen.py", "tools"},
      {"Src/Util/x.go", "Util"},
      {"lib/x.go", "root"},
      {"PACKAGES/a/b/c/d.ts", "a-b"},
      {"a\\b\\c.go", "a-b"},
      {"//a///b.go", "a"},
      {"", "root"},
      {"/", "root"},
      {"srcx/a/b.rs", "srcx-a"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(sc::path_prefix_subsystem(path), name) << path;
}

TEST(ScopeVerdict, LimitsAreInclusive) {
  // Either count alone is enough: 3 subsystems or 5 files warn, 5 subsystems or 8 files block.
  // Reaching a limit already counts, and the stricter verdict wins, as with 5 and 5.
  const sc::ScopeLimits limits{3, 5, 5, 8};
  struct Case {
    std::uint64_t subsystems, files;
    sc::ScopeVerdict verdict;
  } cases[] = {
      {3, 3, sc::ScopeVerdict::Warn},  {2, 4, sc::ScopeVerdict::Pass}, {1, 8, sc::ScopeVerdict::Block},
      {5, 5, sc::ScopeVerdict::Block}, {2, 5, sc::ScopeVerdict::Warn}, {0, 0, sc::ScopeVerdict::Pass},
      {4, 7, sc::ScopeVerdict::Warn},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sc::scope_verdict(c.subsystems, c.files, limits), c.verdict) << c.subsystems << " " << c.files;
  }
}

TEST(ScopeClassify, NamesByCodeMapElseByPath) {
  git_test::GitRepo repo;
  const sc::ScopeLimits limits{3, 5, 5, 8};
  // Without an index every file is named from its path.
  auto plain = sc::classify_measured_files(repo.root, {"src/a/x.rs", "src/b/y.rs", "src/a/z.rs"}, limits);
  // The two files under src/a share one name, so three files give two subsystems.
  EXPECT_EQ(plain.subsystems, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(plain.file_count, 3u);
  EXPECT_EQ(plain.verdict, sc::ScopeVerdict::Pass);

  write_index(repo.root, {"Src/Core/A.rs", "src/core/b.rs", "src/blank.rs"},
              {{"core", {"Src/Core/A.rs", "src/core/b.rs"}}, {" ", {"src/blank.rs"}}});
  // The second path differs from the indexed one in letter case and slashes, yet must still be
  // found as core.
  const std::vector<std::string> files = {"src/core/b.rs", "src\\core\\a.rs", "tools/gen.py", "src/blank.rs"};
  auto result = sc::classify_measured_files(repo.root, files, limits);
  // The files come back in the order and spelling they were given, backslashes included.
  EXPECT_EQ(result.files, files);
  EXPECT_EQ(result.file_count, 4u);
  // Two files of core, one named from its path, and the blank-named subsystem's file from its path.
  EXPECT_EQ(result.subsystems, (std::vector<std::string>{"core", "root", "tools"}));
  EXPECT_EQ(result.subsystem_count, 3u);
  // Four files stay below the file limit; the three subsystems cause the warning.
  EXPECT_EQ(result.verdict, sc::ScopeVerdict::Warn);

  // A linked worktree without an index of its own borrows the main worktree's.
  const fs::path linked = repo.root.parent_path() / (repo.root.filename().string() + "-wt");
  git_test::git(repo.root, {"worktree", "add", "-q", "-b", "side", linked.string()});
  auto borrowed = sc::classify_measured_files(linked, {"src/core/b.rs"}, limits);
  EXPECT_EQ(borrowed.subsystems, (std::vector<std::string>{"core"}));
  // The worktree lies beside the repository directory, not inside it, so it is removed explicitly.
  git_test::git(repo.root, {"worktree", "remove", "--force", linked.string()});
}
