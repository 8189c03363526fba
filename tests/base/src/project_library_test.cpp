/*
 * Exercises the stored list of projects: where its file lives, how paths are named and compared,
 * and how entries are added, merged, listed and removed. The path tests steer the lookup through
 * environment variables, while the fixture tests point it at a temporary directory and then check
 * both the parsed registry and the exact text on disk. Loading turns unreadable content into an
 * empty list, whereas registering and unregistering report an error for it and leave the file
 * alone.
 */
#include "base/src/project_library.hpp"

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "base/src/temp_dir.hpp"
#include "base/src/env_guard.hpp"

namespace base::project_library {
namespace {

namespace fs = std::filesystem;
using base_test::EnvGuard;

class ProjectLibrary : public ::testing::Test {
 protected:
  fs::path data() const { return dir_.path / "data"; }
  fs::path file() const { return data() / "projects.toml"; }
  // Returns the canonical form, because registration resolves links and the expected paths must
  // match even if the temporary directory is itself reached through one.
  fs::path folder(const std::string& name) const {
    fs::create_directories(dir_.path / name);
    return fs::canonical(dir_.path / name);
  }
  // A failed ASSERT leaves only this helper, so the calling test would carry on with the old file.
  void write_library(const std::string& text) const {
    fs::create_directories(data());
    ASSERT_TRUE(base::atomic_file::write_file_atomic(file(), text).ok());
  }
  // The placeholder keeps an absent or unreadable file distinct from an empty one in comparisons.
  std::string read_library() const {
    auto text = base::atomic_file::read_file(file());
    return text ? *text : std::string("<missing>");
  }

  base_test::TempDir dir_;
  // Must stay below dir_: members are initialised in declaration order, and this one reads
  // dir_.path.
  EnvGuard data_env_{"OLVET_DATA_DIR", (dir_.path / "data").c_str()};
};

TEST(ProjectLibraryPaths, DataDirChoice) {
  base_test::TempDir home;
  EnvGuard h("HOME", home.path.c_str());
  {
    EnvGuard d("OLVET_DATA_DIR", "rel/data");
    EnvGuard x("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(data_dir(), fs::path("rel/data"));  // as it is, nothing appended
  }
  {
    // An empty variable counts as unset, so the choice falls through to XDG_DATA_HOME, this time
    // with a subdirectory appended.
    EnvGuard d("OLVET_DATA_DIR", "");
    EnvGuard x("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(data_dir(), fs::path("/xdg/olvet"));
    EXPECT_EQ(library_file(), fs::path("/xdg/olvet/projects.toml"));
  }
  {
    EnvGuard d("OLVET_DATA_DIR", nullptr);
    EnvGuard x("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(data_dir(), home.path / ".local/share/olvet");
  }
  {
    EnvGuard d("OLVET_DATA_DIR", nullptr);
    EnvGuard x("XDG_DATA_HOME", nullptr);
    EnvGuard nh("HOME", nullptr);
    EXPECT_EQ(data_dir(), std::nullopt);
    // With no data directory to be found, registering succeeds without storing anything, and
    // unregistering succeeds with false.
    EXPECT_TRUE(register_project("/anywhere").ok());
    auto removed = unregister_project("/anywhere");
    ASSERT_TRUE(removed.ok());
    EXPECT_FALSE(*removed);
  }
}

TEST(ProjectLibraryPaths, NamesAndPathForms) {
  struct Case {
    fs::path path;
    std::string name;
  };
  // A trailing separator leaves path::filename() empty, yet the name must still be "project"; the
  // root has no last component and names itself. The byte 0xff is not valid UTF-8 and becomes
  // U+FFFD, encoded as EF BF BD.
  for (const Case& c : std::vector<Case>{{"/a/b/project", "project"},
                                         {"/a/b/project/", "project"},
                                         {"/", "/"},
                                         {"rel", "rel"},
                                         {fs::path(std::string("/x/bad\xff")), "bad\xEF\xBF\xBD"}}) {
    EXPECT_EQ(derive_name(c.path), c.name) << c.path;
  }
  EXPECT_EQ(simplify_verbatim_path("\\\\?\\C:\\work"), fs::path("C:\\work"));
  // Only the drive form loses its prefix; cutting it here would leave "UNC\server\share", which no
  // longer denotes the network share.
  EXPECT_EQ(simplify_verbatim_path("\\\\?\\UNC\\server\\share"), fs::path("\\\\?\\UNC\\server\\share"));
  EXPECT_EQ(simplify_verbatim_path("/plain/path"), fs::path("/plain/path"));
  EXPECT_TRUE(paths_equal("/a/b/", "/a/b"));
  EXPECT_FALSE(paths_equal("/a/B", "/a/b"));
  EXPECT_FALSE(paths_equal("a/b", "/a/b"));
  // A path that cannot be resolved comes back as given, trailing separator included.
  EXPECT_EQ(canonicalize_best_effort("/no/such/folder/"), fs::path("/no/such/folder/"));
}

TEST_F(ProjectLibrary, RegisterTwiceKeepsOneEntryAndItsName) {
  const fs::path p = folder("proj");
  ASSERT_TRUE(register_project(p).ok());
  auto first = ProjectRegistry::load(file());
  ASSERT_EQ(first.projects.size(), 1u);
  EXPECT_EQ(first.projects[0].name, "proj");
  EXPECT_GT(first.projects[0].last_opened, 0);
  EXPECT_EQ(read_library(), "[[projects]]\npath = \"" + p.string() + "\"\nname = \"proj\"\nlast_opened = " +
                                std::to_string(first.projects[0].last_opened) + "\n");

  // The name differs from the folder's and the time is tiny, so the checks below can tell a kept
  // name from a derived one and a refreshed time from the stored 3.
  write_library("[[projects]]\npath = \"" + p.string() + "\"\nname = \"Kept\"\nlast_opened = 3\n");
  ASSERT_TRUE(register_project(p.string() + "/").ok());  // trailing separator: same folder
  fs::create_directory_symlink(p, dir_.path / "link");
  ASSERT_TRUE(register_project(dir_.path / "link").ok());  // through a link: same folder
  auto again = ProjectRegistry::load(file());
  ASSERT_EQ(again.projects.size(), 1u);
  EXPECT_EQ(again.projects[0].name, "Kept");
  EXPECT_GT(again.projects[0].last_opened, 3);

  ASSERT_TRUE(register_project(dir_.path / "gone").ok());  // no longer exists: stored as given
  auto with_gone = ProjectRegistry::load(file());
  ASSERT_EQ(with_gone.projects.size(), 2u);
  EXPECT_EQ(with_gone.projects[1].path, dir_.path / "gone");
  EXPECT_EQ(with_gone.projects[1].name, "gone");
}

TEST_F(ProjectLibrary, LoadMergesFillsAndRefuses) {
  const fs::path a = folder("a");
  const fs::path b = folder("b");
  const std::string pa = a.string();
  const std::string pb = b.string();
  struct Case {
    std::string text;
    std::vector<ProjectEntry> expected;
  };
  // Entries with equal paths merge into the position of the first, and the later last_opened wins:
  // times 5 and 9 give "y" at 9, still ahead of b. On a tie the later entry wins. An empty name is
  // filled from the path, a missing last_opened becomes 0 and unknown keys are ignored. A missing
  // path or name, a repeated key or a wrongly typed value rejects the whole file, so the valid
  // entry for b is dropped too.
  const std::vector<Case> cases = {
      {"[[projects]]\npath = \"" + pa + "\"\nname = \"x\"\nlast_opened = 5\n"
       "[[projects]]\npath = \"" + pb + "\"\nname = \"b\"\nlast_opened = 7\n"
       "[[projects]]\npath = \"" + pa + "/\"\nname = \"y\"\nlast_opened = 9\n",
       {{a, "y", 9}, {b, "b", 7}}},
      {"[[projects]]\npath = \"" + pa + "\"\nname = \"x\"\nlast_opened = 9\n"
       "[[projects]]\npath = \"" + pa + "\"\nname = \"y\"\nlast_opened = 5\n",
       {{a, "x", 9}}},
      {"[[projects]]\npath = \"" + pa + "\"\nname = \"x\"\nlast_opened = 4\n"
       "[[projects]]\npath = \"" + pa + "\"\nname = \"tie\"\nlast_opened = 4\n",
       {{a, "tie", 4}}},
      {"[[projects]]\npath = \"" + pa + "\"\nname = \"\"\nextra = 1\n", {{a, "a", 0}}},
      {"top = true\n", {}},
      {"[[projects]]\nname = \"no path\"\n[[projects]]\npath = \"" + pb + "\"\nname = \"b\"\n", {}},
      {"[[projects]]\npath = \"" + pa + "\"\n", {}},
      {"[[projects]]\npath = \"" + pa + "\"\nname = \"a\"\nname = \"again\"\n", {}},
      {"[[projects]\nbroken", {}},
      {"[[projects]]\npath = \"" + pa + "\"\nname = \"a\"\nlast_opened = \"soon\"\n", {}},
  };
  for (const Case& c : cases) {
    write_library(c.text);
    EXPECT_EQ(ProjectRegistry::load(file()).projects, c.expected) << c.text;
  }
  write_library("name = \"\xff\"\n");
  EXPECT_TRUE(ProjectRegistry::load(file()).projects.empty());
  EXPECT_TRUE(ProjectRegistry::load(dir_.path / "missing.toml").projects.empty());
}

TEST_F(ProjectLibrary, ListIsNewestFirstAndStable) {
  // Two entries share the time 30, so "one" before "three" shows that ties keep their stored
  // order.
  ProjectRegistry r{{{"/p/one", "one", 30}, {"/p/two", "two", 10}, {"/p/three", "three", 30}}};
  const auto listed = r.list();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].name, "one");
  EXPECT_EQ(listed[1].name, "three");
  EXPECT_EQ(listed[2].name, "two");
  EXPECT_EQ(r.projects[1].name, "two");  // the registry itself is unchanged
  r.remove("/p/two/");
  EXPECT_EQ(r.projects.size(), 2u);
}

TEST_F(ProjectLibrary, UnregisterAndBrokenFiles) {
  const fs::path p = folder("proj");
  const std::string text = "[[projects]]\npath = \"" + p.string() + "\"\nname = \"proj\"\nlast_opened = 8\n";
  write_library(text);
  auto missing = unregister_project(folder("other"));
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(*missing);
  EXPECT_EQ(read_library(), text);  // untouched
  auto removed = unregister_project(p.string() + "/");
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(*removed);
  // Removing the last entry keeps the file and writes an explicit empty array.
  EXPECT_EQ(read_library(), "projects = []\n");

  // A library that exists but does not read is never replaced by the new entry alone.
  write_library("[[projects]\ntorn");
  auto refused = register_project(p);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find(file().string()), std::string::npos) << refused.message();
  EXPECT_EQ(read_library(), "[[projects]\ntorn");
  EXPECT_FALSE(unregister_project(p).ok());

  // A directory where the file should be: the write fails, naming the place.
  fs::remove(file());
  // The regular file has to be gone first, since create_directories throws when the path exists
  // and is not a directory.
  fs::create_directories(file());
  EXPECT_FALSE(register_project(p).ok());
}

}  // namespace
}  // namespace base::project_library
