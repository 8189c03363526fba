// The Go readers of project metadata: the module name of go.mod and the package
// documentation of the root's Go files.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "morvex/src/generator.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace gen = morvex::generator;
using Text = std::optional<std::string>;

// Walks the path from its end past the version pieces: "a/v2/v3" drops v3 and v2 and gives "a".
// When nothing else is left, as in "module v2", the version itself is the name. A trailing slash
// leaves an empty last piece and gives nothing, and an indented module line is not recognized.
// "v+3" counts as a version, while a number too big for 64 bits does not.
TEST(GoModuleName, LastPieceThatIsNoVersion) {
  struct Case {
    const char* text;
    Text name;
  } cases[] = {
      {"module example.com/org/tool\n", "tool"},
      {"module example.com/org/tool/v2\n", "tool"},
      {"module example.com/org/tool/v+3\r\n", "tool"},
      {"module tool\n", "tool"},
      {"module v2\n", "v2"},
      {"module a/v2/v3\n", "a"},
      {"module example.com/org/tool/\n", std::nullopt},
      {"module  spaced/name  \n", "name"},
      {"module example.com/v18446744073709551616\n", "v18446744073709551616"},  // beyond 64 bits
      {"module example.com/v\n", "v"},
      {"module example.com/vX2\n", "vX2"},
      {"// comment\nmodule first\nmodule second\n", "first"},
      {" module indented\n", std::nullopt},
      {"go 1.22\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(gen::parse_go_module_name(c.text), c.name) << c.text;
}

TEST(GoPackageDescription, FirstDocumentedSourceByName) {
  morvex_test::TempRepo repo;
  repo.write("b.go", "// Package tool runs the second file's jobs.\npackage tool\n");
  // By name this file comes before b.go, so it would be chosen if test files were not left out.
  repo.write("a_test.go", "// Package tool is tested by this file.\npackage tool\n");
  EXPECT_EQ(gen::read_go_package_description(repo.root), std::nullopt);  // no go.mod
  repo.write("go.mod", "module tool\n");
  EXPECT_EQ(gen::read_go_package_description(repo.root), Text("Package tool runs the second file's jobs."));
  // Now sorts ahead of b.go and takes over, although it was written later.
  repo.write("a.go", "// Package tool schedules the first file's jobs.\npackage tool\n");
  EXPECT_EQ(gen::read_go_package_description(repo.root), Text("Package tool schedules the first file's jobs."));
  // A file that cannot be read is passed over, a subdirectory's files are not read.
  std::filesystem::rename(repo.root / "a.go", repo.root / "keep");
  // The FIFO keeps the first place in name order, so the reader must get past it without blocking
  // and go on to b.go.
  ASSERT_EQ(::mkfifo((repo.root / "a.go").c_str(), 0600), 0);
  // The digit sorts this folder before the files, so a reader that went into folders would meet it
  // first.
  repo.write("0sub/c.go", "// Package sub is below the root.\npackage sub\n");
  EXPECT_EQ(gen::read_go_package_description(repo.root), Text("Package tool runs the second file's jobs."));
  // The first source has no package comment, so the search moves on to the second instead of
  // giving up.
  EXPECT_EQ(gen::parse_go_package_description({"package x\n", "// Package y is documented.\npackage y\n"}),
            Text("Package y is documented."));
  EXPECT_EQ(gen::parse_go_package_description({}), std::nullopt);
}

TEST(GoPackageDescription, OnlyTestSourcesGiveNothing) {
  morvex_test::TempRepo repo;
  repo.write("go.mod", "module tool\n");
  repo.write("x_test.go", "// Package tool is tested here.\npackage tool\n");
  // A go.mod is present, so the empty result comes from having nothing but a test file. The module
  // name below does not depend on the sources.
  EXPECT_EQ(gen::read_go_package_description(repo.root), std::nullopt);
  EXPECT_EQ(gen::read_go_module_name(repo.root), Text("tool"));
  std::filesystem::remove(repo.root / "go.mod");
  // The link exists but leads to an endless device, so the name reader must refuse it rather than
  // wait for the end.
  std::filesystem::create_symlink("/dev/zero", repo.root / "go.mod");
  EXPECT_EQ(gen::read_go_module_name(repo.root), std::nullopt);
}
