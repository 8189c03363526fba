#include "base/src/repo_paths.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/src/temp_dir.hpp"

namespace fs = std::filesystem;
namespace rp = base::repo_paths;

namespace {

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x\n";
}

}  // namespace

TEST(RepoPaths, FindsTheNearestWorkingTreeUpwards) {
  base_test::TempDir tmp;
  const fs::path& t = tmp.path;
  touch(t / "repo/.git/HEAD");
  fs::create_directories(t / "repo/a/b");
  touch(t / "repo/wt/.git");  // a linked worktree or submodule: ".git" is a file
  fs::create_directories(t / "repo/wt/src");
  fs::create_directories(t / "repo/fake/.git/objects");  // no HEAD: not a repository
  fs::create_directories(t / "plain/x");
  fs::create_directory_symlink(t / "repo", t / "link");

  struct Case {
    fs::path start;
    std::optional<fs::path> root;
  } cases[] = {
      {t / "repo", t / "repo"},
      {t / "repo/a/b", t / "repo"},
      {t / "repo/./a//b/", t / "repo"},
      {t / "repo/.git", t / "repo"},
      {t / "repo/wt/src", t / "repo/wt"},
      {t / "repo/fake", t / "repo"},
      {t / "link/a", t / "link"},  // as reached, not resolved
      {t / "plain/x", std::nullopt},
      {t / "missing/y", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rp::find_git_root(c.start), c.root) << c.start;

  // A relative start goes up from the current directory, with no "." left at the end.
  const fs::path saved = fs::current_path();
  fs::current_path(t / "repo/a/b");
  const auto from_dot = rp::find_git_root(".");
  fs::current_path(t / "repo");
  const auto at_root = rp::find_git_root(".");
  fs::current_path(t / "plain");
  const auto outside = rp::find_git_root("x");
  fs::current_path(saved);
  EXPECT_EQ(from_dot, t / "repo");
  EXPECT_EQ(at_root, t / "repo");
  EXPECT_EQ(outside, std::nullopt);
}

TEST(RepoPaths, RelativePathsStayInside) {
  using namespace std::string_literals;
  struct Case {
    std::string path;
    bool inside;
  } cases[] = {
      {"a", true},      {"a/b/c.txt", true}, {"./a", true}, {"a..b/..c", true}, {"a/.git", true},
      {"", false},      {"/a", false},       {"..", false}, {"../a", false},    {"a/../b", false},
      {"a/..", false},  {"a/b\0c"s, false},  {"\0"s, false},
  };
  for (const auto& c : cases) EXPECT_EQ(rp::stays_inside(c.path), c.inside) << c.path;
}
