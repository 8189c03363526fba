// Subsystems from Cargo workspace members and from the packages of several Go modules.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "morvex/src/subsystem/detect.hpp"
#include "tests/morvex/src/subsystem/index_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace detect = morvex::subsystem::detect;
namespace fs = std::filesystem;
using morvex::index::FileEntry;
using morvex::index::SubsystemIndex;
using morvex_test::file;
using tarnwick::file_context::FileContextKind;

namespace {

// Keeps the order and the duplicates of the list, so a comparison with Names also pins how
// detection sorts and how many subsystems share a name.
std::vector<std::string> names_of(const std::vector<SubsystemIndex>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.name);
  return out;
}

using Names = std::vector<std::string>;

// `package` is raw TOML put below the [package] header. An empty string gives a crate without a
// name, and a caller may pass further keys, or broken text as for crates/bad below.
void crate(const morvex_test::TempRepo& repo, const std::string& dir, const std::string& package) {
  repo.write(dir + "/Cargo.toml", "[package]\n" + package);
}

}  // namespace

// ----- Cargo --------------------------------------------------------------------------

TEST(CargoWorkspace, NormalizeMember) {
  // Doubled and trailing slashes collapse, and a member that comes down to nothing ("" or ".") has
  // no value. A leading "./" stays and "/" is left as it is, so "./crates/core" and "crates/core"
  // remain two different strings after this step.
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {{"crates/core/", "crates/core"}, {"crates//core", "crates/core"}, {".", std::nullopt},
               {"", std::nullopt},              {"./crates/core", "./crates/core"}, {"/", "/"}};
  for (const Case& c : cases) EXPECT_EQ(detect::normalize_member(c.in), c.out) << c.in;
}

TEST(CargoWorkspace, RootManifestsWithoutMembers) {
  // The first four parse but hold no array of members: no workspace table, no members key, a
  // string in place of the array, a number in place of the table. The last two aren't valid TOML,
  // through an unclosed header and a byte that isn't UTF-8.
  const char* manifests[] = {
      "[package]\nname = \"x\"\n",
      "[workspace]\nresolver = \"2\"\n",
      "[workspace]\nmembers = \"crates/a\"\n",
      "workspace = 1\n",
      "[workspace\nmembers = [\"crates/a\"]\n",
      "[workspace]\nmembers = [\"crates/a\"]\n\xff = 1\n",
  };
  for (const char* manifest : manifests) {
    morvex_test::TempRepo repo;
    repo.write("Cargo.toml", manifest);
    // The crate and its source are really there for each manifest, so an empty answer comes from
    // the root manifest and not from a member that couldn't be found.
    crate(repo, "crates/a", "name = \"a\"\n");
    repo.write("crates/a/src/lib.rs", "");
    EXPECT_EQ(detect::read_workspace(repo.root), Names{}) << manifest;
    EXPECT_TRUE(detect::cargo_workspace_subsystems(repo.root, {file("crates/a/src/lib.rs")}).empty()) << manifest;
  }
}

TEST(CargoWorkspace, TooDeepAManifestIsNoWorkspace) {
  morvex_test::TempRepo repo;
  // The brackets balance and the members array before them is well formed. The expected empty list
  // shows that nesting 5000 deep discards the whole manifest, including the keys already read.
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"a\"]\nx = " + std::string(5000, '[') + std::string(5000, ']') +
                               "\n");
  EXPECT_EQ(detect::read_workspace(repo.root), Names{});
}

TEST(CargoWorkspace, ReadsTheTextMembersInOrder) {
  morvex_test::TempRepo repo;
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"b\", 1, \"a\", [\"c\"], \"crates/*\"]\nexclude = [\"b\"]\n");
  EXPECT_EQ(detect::read_workspace(repo.root), (Names{"b", "a", "crates/*"}));
}

TEST(CargoWorkspace, GlobKeepsDirectoriesWithAManifest) {
  morvex_test::TempRepo repo;
  crate(repo, "crates/a", "");
  repo.mkdir("crates/b");
  repo.write("crates/c.txt", "");
  crate(repo, "elsewhere/d", "");
  // The link leads to a directory with a manifest, so its absence from the expected names shows
  // that linked directories are passed over. Only the directory entry itself is held to this; the
  // manifest inside may be a link, as the next case has it.
  fs::create_directory_symlink(repo.root / "elsewhere/d", repo.root / "crates/linked");
  // A directory (not a link) whose manifest is a link to one counts.
  repo.mkdir("crates/e");
  fs::create_symlink(repo.root / "crates/a/Cargo.toml", repo.root / "crates/e/Cargo.toml");
  EXPECT_EQ(detect::expand_one_level_members(repo.root, "crates"), (Names{"crates/a", "crates/e"}));
  // The trailing slash must not reach the results, where "crates//a" would no longer equal the
  // path that the index records use.
  EXPECT_EQ(detect::expand_one_level_members(repo.root, "crates/"), (Names{"crates/a", "crates/e"}));
  EXPECT_EQ(detect::expand_one_level_members(repo.root, "missing"), Names{});
  EXPECT_EQ(detect::expand_one_level_members(repo.root, "."), Names{});
  EXPECT_EQ(detect::expand_one_level_members(repo.root, "crates/c.txt"), Names{});
  EXPECT_EQ(detect::expand_one_level_members(repo.root / "crates", ".."), Names{});
  // The absolute path names the same directory that gave two crates above, so the empty answer
  // comes from how the path is written, not from what the directory holds.
  EXPECT_EQ(detect::expand_one_level_members(repo.root, (repo.root / "crates").string()), Names{});
}

TEST(CargoWorkspace, GlobEntryNamesThatAreNotUtf8) {
  morvex_test::TempRepo repo;
  crate(repo, "crates/\xff", "");
  // The name is not UTF-8 and turns into U+FFFD when it becomes text. No directory of that
  // converted name exists yet, so no manifest is found through it and the entry drops out.
  EXPECT_EQ(detect::expand_one_level_members(repo.root, "crates"), Names{});
  // Now a directory really is called U+FFFD. Both entries convert to the same text and both find
  // this manifest, which is why the expected list holds one path twice. Removing duplicates is
  // left to the caller.
  crate(repo, "crates/\xef\xbf\xbd", "");
  EXPECT_EQ(detect::expand_one_level_members(repo.root, "crates"),
            (Names{"crates/\xef\xbf\xbd", "crates/\xef\xbf\xbd"}));
}

TEST(CargoWorkspace, MembersBecomeSubsystems) {
  morvex_test::TempRepo repo;
  // crates/a is reached through the glob and again as "crates/a/" and "crates//a", yet must give
  // one subsystem. The root package itself, listed as ".", and the members that are absolute or
  // lead upward must give none.
  repo.write("Cargo.toml",
             "[package]\nname = \"root\"\n[workspace]\nmembers = [\"z\", \"crates/*\", \"crates/a/\", \"crates//a\", "
             "\".\", \"crates/a*\", \"*\", \"/abs\", \"../outside\"]\n");
  repo.write("src/main.rs", "");
  crate(repo, "crates/a", "name = \"alpha\"\ndescription = \"The first crate\"\n");
  crate(repo, "crates/nameless", "version = \"1\"\n");
  // `publish = false` takes a crate out of the result, while a list of registries, as in the next
  // crate, leaves it in. Testing merely for the presence of the key would lose "registry".
  crate(repo, "crates/private", "name = \"private\"\npublish = false\n");
  crate(repo, "crates/registry", "name = \"registry\"\npublish = [\"mine\"]\n");
  crate(repo, "crates/libonly", "name = \"libonly\"\n");
  crate(repo, "crates/tests", "name = \"tests\"\n");
  // `description.workspace = true` makes the description a table and not a string, so there is no
  // text to use and the purpose falls back to the crate's name.
  crate(repo, "crates/inherits", "name = \"inherits\"\ndescription.workspace = true\n");
  // This manifest has no [package] table, so z is no crate of its own although the root names it
  // and it has a production source.
  repo.write("z/Cargo.toml", "[workspace]\nmembers = []\n");
  crate(repo, "../outside", "name = \"outside\"\n");
  const std::vector<FileEntry> files = {
      file("src/main.rs"),
      file("crates/a/src/lib.rs", FileContextKind::Production, true),
      file("crates/a/src/x_test.rs", FileContextKind::Test),
      file("crates/a/Cargo.toml"),
      file("crates/a/srcx/y.rs"),
      file("crates/a/src/b.rs", FileContextKind::Production, true),
      file("crates/nameless/src/lib.rs"),
      file("crates/private/src/lib.rs"),
      file("crates/registry/src/lib.rs"),
      file("crates/libonly/lib/lib.rs"),
      file("crates/tests/src/t.rs", FileContextKind::Test),
      file("crates/inherits/src/lib.rs"),
      file("../outside/src/lib.rs"),
      file("z/src/lib.rs"),
  };
  const auto list = detect::cargo_workspace_subsystems(repo.root, files);
  EXPECT_EQ(names_of(list), (Names{"alpha", "inherits", "nameless", "registry"}));
  ASSERT_EQ(list.size(), 4u);
  SubsystemIndex alpha;
  alpha.name = "alpha";
  alpha.purpose = "The first crate";
  alpha.files = {"crates/a/src/b.rs", "crates/a/src/lib.rs", "crates/a/src/x_test.rs"};
  // The files are sorted, but the hotspots keep the order of the records: lib.rs comes before b.rs
  // here because it was passed in first. Sorting both lists would break this comparison.
  alpha.hotspot_files = {"crates/a/src/lib.rs", "crates/a/src/b.rs"};
  EXPECT_EQ(list[0], alpha);
  EXPECT_EQ(list[1].purpose, "inherits");
  // Without a name in the manifest, the last part of the directory stands in for it, and that name
  // then serves as the purpose too.
  EXPECT_EQ(list[2].purpose, "nameless");
  EXPECT_EQ(list[2].files, Names{"crates/nameless/src/lib.rs"});
}

TEST(CargoWorkspace, MembersOutsideTheRepositoryAreDropped) {
  morvex_test::TempRepo repo;
  crate(repo, "w/inner", "name = \"inner\"\n");
  const fs::path root = repo.root / "w";
  // The records are spelled like two of the members tried below, the one with "../" and the
  // absolute one. Those refusals therefore can't be put down to a lack of matching files.
  const std::vector<FileEntry> files = {file("../w/inner/src/lib.rs"), file((repo.root / "w/inner/src/lib.rs").string())};
  EXPECT_EQ(detect::subsystem_for_member(root, "inner/../inner", files), std::nullopt);
  EXPECT_EQ(detect::subsystem_for_member(root, (root / "inner").string(), files), std::nullopt);
  EXPECT_EQ(detect::subsystem_for_member(root, "../w/inner", files), std::nullopt);
  // The same crate under its plain relative path is accepted, which shows that the manifest is
  // good and that the refusals above depend on the spelling of the member.
  EXPECT_NE(detect::subsystem_for_member(root, "inner", {file("inner/src/lib.rs")}), std::nullopt);
}

TEST(CargoWorkspace, UnreadableManifestsAndFifos) {
  morvex_test::TempRepo repo;
  repo.mkdir("crates/fifo");
  // Opening a FIFO for reading blocks until a writer comes, and none ever does here. Detection has
  // to look at the file type before it reads, or this test would hang instead of failing.
  ASSERT_EQ(::mkfifo((repo.root / "crates/fifo/Cargo.toml").c_str(), 0600), 0);
  repo.mkdir("crates/dir/Cargo.toml");
  // The string is never closed, so this manifest doesn't parse. One unreadable member must cost
  // only itself: the glob also finds crates/good, which still has to come out.
  crate(repo, "crates/bad", "name = \"bad\n");
  crate(repo, "crates/good", "name = \"good\"\n");
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  const std::vector<FileEntry> files = {file("crates/fifo/src/lib.rs"), file("crates/dir/src/lib.rs"),
                                        file("crates/bad/src/lib.rs"), file("crates/good/src/lib.rs")};
  EXPECT_EQ(names_of(detect::cargo_workspace_subsystems(repo.root, files)), Names{"good"});
}

TEST(CargoWorkspace, SharedNamesAreNumberedByDetection) {
  morvex_test::TempRepo repo;
  // Two members take "util" from their directory and the third from its manifest, so the clash
  // covers both sources of a name.
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"b/util\", \"a/util\", \"c\"]\n");
  crate(repo, "a/util", "");
  crate(repo, "b/util", "");
  crate(repo, "c", "name = \"util\"\n");
  const std::vector<FileEntry> files = {file("a/util/src/lib.rs"), file("b/util/src/lib.rs"), file("c/src/lib.rs")};
  // The strategy itself leaves the equal names alone. Numbering happens in detect_subsystems,
  // where the first keeps its name and the later ones get -2 and -3, so code that calls a strategy
  // directly can't use the name as a key.
  EXPECT_EQ(names_of(detect::cargo_workspace_subsystems(repo.root, files)), (Names{"util", "util", "util"}));
  const auto found = detect::detect_subsystems(repo.root, files, {});
  EXPECT_EQ(names_of(found.subsystems), (Names{"util", "util-2", "util-3"}));
  EXPECT_EQ(found.flat_repo_note, std::nullopt);
}

// ----- Go -----------------------------------------------------------------------------

TEST(GoPackages, ModuleDirsFromRecords) {
  // The file name must be exactly go.mod, which rules out "x/go.modx" and "ago.mod". The root's
  // module is the empty string, and the order is that of the records: "x" comes before "a/b".
  EXPECT_EQ(detect::go_module_dirs_from_files({file("go.mod"), file("x/go.mod"), file("x/go.modx"), file("ago.mod"),
                                               file("a/b/go.mod")}),
            (Names{"", "x", "a/b"}));
}

TEST(GoPackages, TheWalkSkipsFourDirectoryNamesAndModuleManifests) {
  morvex_test::TempRepo repo;
  // The walk leaves out vendor, target, node_modules and .git. Names are compared whole, so
  // vendorx is entered, and a leading dot alone is no reason to skip, so .hidden is found.
  for (const char* dir : {"", "a/", ".hidden/", "vendor/v/", "target/", "node_modules/n/", ".git/", "x/vendorx/"}) {
    repo.write(std::string(dir) + "go.mod", "module m\n");
  }
  // A directory called go.mod makes dirmod count as a module, but the walk doesn't go down into
  // it: dirmod/go.mod/inner has a manifest of its own and is absent from the expected list.
  repo.mkdir("dirmod/go.mod/inner");
  repo.write("dirmod/go.mod/inner/go.mod", "");
  repo.write("\xff/go.mod", "");
  repo.mkdir("elsewhere/deep");
  repo.write("elsewhere/deep/go.mod", "");
  fs::create_directory_symlink(repo.root / "elsewhere", repo.root / "link");
  // This link points back at the root, so a walk that followed links would go round in it. The
  // link to elsewhere is ignored for the same reason, and elsewhere/deep is listed once, by its
  // real path.
  fs::create_directory_symlink(repo.root, repo.root / "a/loop");
  std::vector<std::string> list;
  detect::discover_go_module_dirs_inner(repo.root, repo.root, list);
  // Directory iteration has no fixed order, so the list is sorted before it is compared.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (Names{"", ".hidden", "a", "dirmod", "elsewhere/deep", "x/vendorx", "\xef\xbf\xbd"}));
}

TEST(GoPackages, WhenTheStrategyApplies) {
  // These are records only. A block that doesn't write main.go leaves detection without a package
  // clause to read, and the package at the root is then called "root".
  const std::vector<FileEntry> files = {file("main.go"), file("tools/t.go")};
  {
    // One module of two packages (cobra and cobra/doc): the packages, the root one by its
    // package clause.
    morvex_test::TempRepo repo;
    repo.write("go.mod", "module github.com/spf13/cobra\n");
    repo.write("main.go", "// Package cobra is a commander.\npackage cobra\n");
    EXPECT_EQ(names_of(detect::go_package_subsystems(repo.root, files)), (Names{"cobra", "tools"}));
    // The module is still there, but the records now form a single package, and one package isn't
    // worth splitting. The next case has two directories, of which tools holds only a test and so
    // doesn't count.
    EXPECT_TRUE(detect::go_package_subsystems(repo.root, {file("main.go"), file("main_test.go")}).empty());
    EXPECT_TRUE(detect::go_package_subsystems(
                    repo.root, {file("main.go"), file("tools/t_test.go", FileContextKind::Test)})
                    .empty());
  }
  {
    morvex_test::TempRepo plain;  // no module at all
    EXPECT_TRUE(detect::go_package_subsystems(plain.root, files).empty());
  }
  {
    morvex_test::TempRepo repo;
    repo.write("go.mod", "module m\n");
    repo.mkdir("go.work");
    EXPECT_EQ(names_of(detect::go_package_subsystems(repo.root, files)), (Names{"root", "tools"}));
  }
  {
    morvex_test::TempRepo repo;
    auto with_work = files;
    // No go.work exists on disk here. Its record in the index is enough to turn the strategy on,
    // without any go.mod.
    with_work.push_back(file("go.work"));
    EXPECT_EQ(names_of(detect::go_package_subsystems(repo.root, with_work)), (Names{"root", "tools"}));
  }
  {
    morvex_test::TempRepo repo;
    // The walk skips vendor, which leaves the single module in a/, where none of the records lie,
    // so the strategy stays off. Once a record names vendor/x/go.mod it applies: paths taken from
    // the index aren't held to the walk's list of skipped directories.
    repo.write("vendor/x/go.mod", "");
    repo.write("a/go.mod", "");
    EXPECT_TRUE(detect::go_package_subsystems(repo.root, files).empty());
    auto named = files;
    named.push_back(file("vendor/x/go.mod"));
    EXPECT_EQ(names_of(detect::go_package_subsystems(repo.root, named)), (Names{"root", "tools"}));
  }
}

TEST(GoPackages, PackagesOfTwoModules) {
  morvex_test::TempRepo repo;
  repo.write("services/a/go.mod", "module a\r\n");
  repo.write("services/b/go.mod", "module b\r\n");
  repo.write("services/a/api/api.go", "package api\n");
  // Only the test file of this package has a package comment, so the purpose asserted below has to
  // come from it.
  repo.write("services/a/api/api_test.go", "// Package api serves the public calls.\npackage api\n");
  repo.write("lib/util/util.go", "// Package util holds helpers.\npackage util\n");
  repo.write("services/b/util/u.go", "\xff\npackage util\n");
  const std::vector<FileEntry> files = {
      file("services/a/api/api_test.go", FileContextKind::Test),
      file("services/a/api/api.go", FileContextKind::Production, true),
      file("services/a/api/api.s"),
      file("services/a/onlytests/x_test.go", FileContextKind::Test),
      file("lib/util/util.go"),
      file("services/b/util/u.go"),
      file("main.go"),
      file("../escape/e.go"),
  };
  const auto list = detect::go_package_subsystems(repo.root, files);
  // The order is that of the directories, not the names: "", "../escape", "lib/util",
  // "services/a/api", "services/b/util". That is why the two util packages stand apart, and why
  // the one in services/b is the one numbered util-2 below.
  EXPECT_EQ(names_of(list), (Names{"root", "escape", "util", "api", "util"}));
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].purpose, "root");
  EXPECT_EQ(list[1].purpose, "escape");
  EXPECT_EQ(list[2].purpose, "Package util holds helpers.");
  EXPECT_EQ(list[3].files, (Names{"services/a/api/api.go", "services/a/api/api_test.go"}));
  EXPECT_EQ(list[3].hotspot_files, Names{"services/a/api/api.go"});
  EXPECT_EQ(list[3].purpose, "Package api serves the public calls.");
  EXPECT_EQ(list[4].purpose, "util");
  const auto found = detect::detect_subsystems(repo.root, files, {});
  EXPECT_EQ(names_of(found.subsystems), (Names{"root", "escape", "util", "api", "util-2"}));
  EXPECT_EQ(found.flat_repo_note, std::nullopt);
}

TEST(GoPackages, PurposeOrder) {
  morvex_test::TempRepo repo;
  repo.write("p/b.go", "// Package p is from b.\npackage p\n");
  repo.write("p/a_test.go", "// Package p is from a test.\npackage p\n");
  repo.write("p/c.go", "package p\n");
  // The test file stands first both here and by name, and its record has the default production
  // kind. For b.go to win, the _test.go ending must be what puts a file behind the others.
  std::vector<FileEntry> files = {file("p/a_test.go"), file("p/c.go"), file("p/b.go")};
  // The group holds pointers into `files`, so that vector must not grow or go away while the group
  // is in use. The manifests and comments are read from disk on each call, which lets the rewrites
  // below change the answer.
  std::vector<const FileEntry*> group;
  for (const auto& f : files) group.push_back(&f);
  EXPECT_EQ(detect::go_package_purpose(repo.root, group), "Package p is from b.");
  repo.write("p/b.go", "package p\n");
  EXPECT_EQ(detect::go_package_purpose(repo.root, group), "Package p is from a test.");
  repo.write("p/a_test.go", "package p\n");
  EXPECT_EQ(detect::go_package_purpose(repo.root, group), std::nullopt);
  EXPECT_EQ(detect::go_subsystem_for_package(repo.root, "p", {}), std::nullopt);
}

// ----- strategy order -------------------------------------------------------------------

TEST(SubsystemStrategies, CargoBeforeGoBeforeClusters) {
  morvex_test::TempRepo repo;
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  crate(repo, "crates/a", "name = \"a\"\n");
  repo.write("go.work", "go 1.22\n");
  const std::vector<FileEntry> files = {file("crates/a/src/lib.rs"), file("cmd/tool/main.go")};
  // Both strategies could answer. Cargo's result is taken as it is and not merged with Go's, so
  // cmd/tool appears in no subsystem.
  EXPECT_EQ(names_of(detect::detect_subsystems(repo.root, files, {}).subsystems), Names{"a"});
  // With only a test in the crate, Cargo finds the workspace but no subsystem, and an empty result
  // passes the turn on. Under go.work a single package is enough for Go, unlike the lone module
  // tested above.
  const std::vector<FileEntry> tests_only = {file("crates/a/src/lib.rs", FileContextKind::Test),
                                             file("cmd/tool/main.go")};
  EXPECT_EQ(names_of(detect::detect_subsystems(repo.root, tests_only, {}).subsystems), Names{"tool"});
  fs::remove(repo.root / "go.work");
  const auto fallback = detect::detect_subsystems(repo.root, tests_only, {});
  // No strategy is left to answer once go.work is gone, and the note tells that the repository is
  // treated as flat.
  EXPECT_NE(fallback.flat_repo_note, std::nullopt);
}

// ----- JavaScript and TypeScript workspaces, Python projects ------------------------------

TEST(PackageWorkspaces, WorkspaceGlobs) {
  struct Case {
    const char* pattern;
    const char* dir;
    bool match;
  } cases[] = {
      {"packages/*", "packages/ui", true},       {"packages/*", "packages/ui/x", false},
      {"packages/**", "packages/ui/x", true},    {"packages/**", "packages", true},
      {"apps/web", "apps/web", true},            {"./apps/web", "apps/web", true},
      {"apps/web-*", "apps/web-admin", true},    {"apps/web-*", "apps/site", false},
      {"**/pkg", "a/b/pkg", true},               {"p*", "pk", true},
      {"packages/*", "tools/x", false},          {"packages/*/", "packages/ui", true},
  };
  for (const Case& c : cases) EXPECT_EQ(detect::workspace_glob_matches(c.pattern, c.dir), c.match) << c.pattern << " " << c.dir;
}

TEST(PackageWorkspaces, JavaScriptWorkspaceMembersAreSubsystems) {
  // The same members are declared once in the pnpm file and once in package.json, and the
  // expectations are shared, so the two sources can't drift apart.
  for (const bool pnpm : {true, false}) {
    morvex_test::TempRepo repo;
    if (pnpm) {
      repo.write("pnpm-workspace.yaml", "packages:\n  - packages/*\n  - apps/web\n  - '!packages/private'\n");
      repo.write("package.json", "{\"name\": \"root\"}\n");
    } else {
      repo.write("package.json",
                 "{\"name\": \"root\", \"workspaces\": {\"packages\": [\"packages/*\", \"apps/web\", \"!packages/private\"]}}\n");
    }
    repo.write("packages/ui/package.json", "{\n  \"name\": \"@acme/ui\",\n  \"description\": \"Buttons and forms.\"\n}\n");
    repo.write("packages/core/package.json", "{\n  \"name\": \"@acme/core\"\n}\n");
    repo.write("packages/private/package.json", "{\"name\": \"@acme/private\"}\n");
    repo.write("packages/tests-only/package.json", "{\"name\": \"@acme/tests-only\"}\n");
    repo.write("apps/web/package.json", "{}\n");
    const std::vector<FileEntry> records = {
        file("package.json", FileContextKind::Script),
        file("packages/ui/package.json", FileContextKind::Script),
        file("packages/ui/src/button.tsx", FileContextKind::Production, true),
        file("packages/ui/src/button.test.tsx", FileContextKind::Test),
        file("packages/core/package.json", FileContextKind::Script),
        file("packages/core/lib/index.ts"),
        file("packages/private/package.json", FileContextKind::Script),
        file("packages/private/src/x.ts"),
        file("packages/tests-only/package.json", FileContextKind::Script),
        file("packages/tests-only/a.test.ts", FileContextKind::Test),
        file("apps/web/package.json", FileContextKind::Script),
        file("apps/web/app/page.tsx"),
        file("scripts/release.ts", FileContextKind::Script),
    };
    const auto list = detect::js_workspace_subsystems(repo.root, records);
    // The order follows the directories, apps/web before packages/core and packages/ui. web has an
    // empty package.json and takes its directory's name. The "!" pattern removes packages/private
    // after the glob has matched it, and tests-only drops out for want of production code.
    ASSERT_EQ(names_of(list), (Names{"web", "@acme/core", "@acme/ui"})) << pnpm;
    EXPECT_EQ(list[0].purpose, "web");
    EXPECT_EQ(list[2].purpose, "Buttons and forms.");
    // Unlike a Cargo crate, a JavaScript member owns its whole directory, manifest included.
    EXPECT_EQ(list[2].files, (std::vector<std::string>{"packages/ui/package.json", "packages/ui/src/button.test.tsx",
                                                       "packages/ui/src/button.tsx"}));
    EXPECT_EQ(list[2].hotspot_files, (std::vector<std::string>{"packages/ui/src/button.tsx"}));
    // The strategy answers before the dependency clusters.
    const auto found = detect::detect_subsystems(repo.root, records, {});
    EXPECT_EQ(found.subsystems.size(), 3u);
    EXPECT_FALSE(found.flat_repo_note.has_value());
  }
  // No workspace: nothing.
  morvex_test::TempRepo plain;
  // A number under "workspaces" is no list of patterns, so it counts as no workspace at all, even
  // though packages/ui has a manifest.
  plain.write("package.json", "{\"name\": \"solo\", \"workspaces\": 3}\n");
  plain.write("packages/ui/package.json", "{}\n");
  EXPECT_TRUE(detect::js_workspace_subsystems(plain.root, {file("packages/ui/package.json"), file("packages/ui/a.ts")})
                  .empty());
}

// pytest: one project whose code stands in the packages below src/ has them as its
// subsystems, each with what it holds; its tests' folders are none of them.
TEST(PackageWorkspaces, ThePackagesOfOnePythonProjectAreSubsystems) {
  morvex_test::TempRepo repo;
  repo.write("pyproject.toml", "[project]\nname = \"pytest\"\n");
  repo.write("src/_pytest/_code/__init__.py", "\"\"\"Python inspection/code generation API.\"\"\"\n");
  const std::vector<FileEntry> records = {
      file("pyproject.toml", FileContextKind::Script),
      file("src/_pytest/__init__.py"),
      file("src/_pytest/python.py", FileContextKind::Production, true),
      file("src/_pytest/_code/__init__.py"),
      file("src/_pytest/_code/code.py"),
      file("src/_pytest/assertion/__init__.py"),
      file("src/_pytest/assertion/data/plain.txt", FileContextKind::Generated),
      file("src/pytest/__init__.py"),
      file("testing/__init__.py", FileContextKind::Test),
      file("testing/test_code.py", FileContextKind::Test),
      file("scripts/release.py", FileContextKind::Script),
  };
  const auto list = detect::python_package_subsystems(repo.root, records);
  // Names are the dotted path below src/. A file goes to the nearest directory above it that has
  // an __init__.py, so _pytest keeps just its direct files, while assertion/data, which has none,
  // gives plain.txt to _pytest.assertion.
  ASSERT_EQ(names_of(list), (Names{"_pytest", "_pytest._code", "_pytest.assertion", "pytest"}));
  EXPECT_EQ(list[0].files, (Names{"src/_pytest/__init__.py", "src/_pytest/python.py"}));
  EXPECT_EQ(list[0].hotspot_files, (Names{"src/_pytest/python.py"}));
  EXPECT_EQ(list[1].purpose, "Python inspection/code generation API.");
  EXPECT_EQ(list[2].files, (Names{"src/_pytest/assertion/__init__.py", "src/_pytest/assertion/data/plain.txt"}));
  // One package, or no project at the root: nothing.
  EXPECT_TRUE(detect::python_package_subsystems(repo.root, {file("pyproject.toml"), file("src/a/__init__.py"),
                                                            file("src/a/x.py")})
                  .empty());
  // pyproject.toml is still on disk but is not among these records, so it is the index that
  // decides whether there is a project at the root.
  EXPECT_TRUE(detect::python_package_subsystems(repo.root, {file("src/a/__init__.py"), file("src/b/__init__.py")})
                  .empty());
}

TEST(PackageWorkspaces, SeveralPythonProjectsAreSubsystems) {
  morvex_test::TempRepo repo;
  repo.write("pyproject.toml", "[project]\nname = \"root\"\n");
  repo.write("libs/core/pyproject.toml", "[project]\nname = \"acme-core\"\ndescription = \"The core.\"\n");
  repo.write("libs/cli/setup.cfg", "[metadata]\nname = acme-cli\ndescription = The command line.\n");
  repo.write("libs/poet/pyproject.toml", "[tool.poetry]\nname = \"acme-poet\"\n");
  // This manifest only sets up a tool and names no project, so tools/bare gives no subsystem
  // although it holds production code. libs/poet fails the other way round: it has a name but only
  // a test beside its manifest.
  repo.write("tools/bare/pyproject.toml", "[tool.ruff]\nline-length = 100\n");
  const std::vector<FileEntry> records = {
      file("pyproject.toml", FileContextKind::Script),
      file("libs/core/pyproject.toml", FileContextKind::Script),
      file("libs/core/src/acme_core/__init__.py"),
      file("libs/cli/setup.cfg", FileContextKind::Script),
      file("libs/cli/acme_cli/main.py"),
      file("libs/poet/pyproject.toml", FileContextKind::Script),
      file("libs/poet/tests/test_x.py", FileContextKind::Test),
      file("tools/bare/pyproject.toml", FileContextKind::Script),
      file("tools/bare/x.py"),
  };
  const auto list = detect::python_project_subsystems(repo.root, records);
  // The project at the root is not listed beside the ones below it. Names and descriptions are
  // read from pyproject.toml for core and from the [metadata] section of setup.cfg for cli.
  ASSERT_EQ(names_of(list), (Names{"acme-cli", "acme-core"}));
  EXPECT_EQ(list[0].purpose, "The command line.");
  EXPECT_EQ(list[1].files, (std::vector<std::string>{"libs/core/pyproject.toml", "libs/core/src/acme_core/__init__.py"}));
  // One project below the root is no monorepo.
  EXPECT_TRUE(detect::python_project_subsystems(
                  repo.root, {file("libs/core/pyproject.toml"), file("libs/core/src/acme_core/__init__.py")})
                  .empty());
}
