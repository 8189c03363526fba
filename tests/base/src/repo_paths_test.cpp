/*
 * Checks how the git root of a folder is found by going upwards, how a relative path is judged to
 * stay inside its folder, and which part of a path lies below a given folder. The root search runs
 * against a real tree built in a temporary directory; the other two tests work on path texts for
 * which nothing is created. Each is driven by a table in which an empty optional means no root, no
 * objection or not below.
 */
#include "base/src/repo_paths.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/src/temp_dir.hpp"

namespace fs = std::filesystem;
namespace rp = base::repo_paths;

namespace {

// The parent folders must come first, because an ofstream does not create them and would fail
// without a word.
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
  // The current directory is shared by the whole process, so the three results are collected first
  // and the saved directory is restored before any of them is checked.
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
  using rp::Outside;
  struct Case {
    // A std::string, unlike a C string, can hold the NUL bytes that some rows need.
    std::string path;
    // One reason is reported even when a path has two faults: "../\0" gives Parent, not Nul.
    std::optional<Outside> why;
  } cases[] = {
      {"a", std::nullopt},        {"a/b/c.txt", std::nullopt},  {"./a", std::nullopt},
      {"a..b/..c", std::nullopt}, {"a/.git", std::nullopt},     {"", Outside::Empty},
      {"/a", Outside::Absolute},  {"..", Outside::Parent},      {"../a", Outside::Parent},
      {"a/../b", Outside::Parent}, {"a/..", Outside::Parent},   {"a/b\0c"s, Outside::Nul},
      {"\0"s, Outside::Nul},      {"../\0"s, Outside::Parent},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rp::outside(c.path), c.why) << c.path;
    EXPECT_EQ(rp::stays_inside(c.path), !c.why) << c.path;
  }
}

// Part by part as written: a string prefix is not a folder, and a ".." climbs out.
TEST(RepoPaths, WhatLiesBelowAFolder) {
  struct Case {
    const char* path;
    const char* dir;
    // An empty text and no value differ: "/r" below "/r" is "", the folder itself, while "/rx/a"
    // is not below "/r" at all.
    std::optional<std::string> rest;
  } cases[] = {
      {"/r/a/b", "/r", "a/b"},
      {"/r//./a/", "/r/", "a"},
      {"/r", "/r", ""},
      {"/rx/a", "/r", std::nullopt},
      {"/r/../x", "/r", std::nullopt},
      {"/r/a/..", "/r", std::nullopt},
      {"/q/a", "/r", std::nullopt},
      {"/r", "/r/a", std::nullopt},
      {"r/a", "/r", std::nullopt},
      {"/r/a", "r", std::nullopt},
      {"a/b", ".", "a/b"},
      {"/a", ".", std::nullopt},
      {"../x/y", "../x", "y"},
  };
  for (const auto& c : cases) EXPECT_EQ(rp::below(c.path, c.dir), c.rest) << c.path << " below " << c.dir;
}
