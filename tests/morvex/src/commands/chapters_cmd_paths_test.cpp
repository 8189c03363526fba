/*
 * Tables and a temporary repo pin three free functions of chapters_cmd: telling test paths from
 * others, cutting the first paragraph out of a text, and loading a manifest with its digest. The
 * first two work on strings alone, so their cases never touch the disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/temp_repo.hpp"

namespace ch = morvex::commands::chapters_cmd;
using morvex_test::TempRepo;

TEST(TestPath, WholeDirectoryNamesAndMarkers) {
  // A directory must match as a whole component in lower case, so "src/mytest/b.go" and
  // "Tests/a.rs" fail. The last component is taken as a file name, which is why a bare "tests" is
  // false.
  const std::pair<const char*, bool> cases[] = {
      {"tests/a.rs", true},       {"src/test/b.go", true},     {"web/app.test.ts", true},
      {"ui/button.spec.js", true}, {"test/x.py", true},        {"a/b/tests/c.rs", true},
      {"Tests/a.rs", false},      {"src/mytest/b.go", false},  {"src/testing/c.py", false},
      {"src/tests.rs", false},    {"tests", false},            {"atests/b.rs", false},
      {"src/x.TEST.ts", false},   {"", false},
  };
  for (const auto& [path, test] : cases) EXPECT_EQ(ch::is_test_path(path), test) << path;
}

TEST(FirstParagraph, TrimmedLinesUpToTheFirstBlankLine) {
  // Leading blank lines are skipped, and a line of white space alone ends the paragraph:
  // "a\r\nb\r\n \r\nc" gives "a b".
  const std::pair<const char*, const char*> cases[] = {
      {"\n  \n  First line  \n\tsecond line\r\n\nlater text\n", "First line second line"},
      {"  one line  ", "one line"},
      {"\n \n\t\n", ""},
      {"", ""},
      {"a\r\nb\r\n \r\nc", "a b"},
      {"only\n", "only"},
      {"a\u00a0\nb", "a b"},  // Unicode white space is trimmed too
  };
  for (const auto& [text, paragraph] : cases) EXPECT_EQ(ch::first_paragraph(text), paragraph) << text;
}

TEST(ManifestContent, TextAndDigestOfRegularUtf8FilesOnly) {
  TempRepo repo;
  repo.write("Cargo.toml", "[package]\n");
  repo.write("empty.json", "");
  repo.write("bad.toml", "name = \"\xff\"\n");
  // Reading this device never reaches an end, so the file type has to be checked before the
  // content is read.
  std::filesystem::create_symlink("/dev/zero", repo.root / "zero.toml");
  std::filesystem::create_directory(repo.root / "dir.toml");

  const auto cargo = ch::manifest_content(repo.root, "Cargo.toml");
  ASSERT_TRUE(cargo.has_value());
  EXPECT_EQ(cargo->text, "[package]\n");
  EXPECT_EQ(cargo->digest, "8a3cd5a81b3f9a621aa493d90c45f42ab571d4e42b8ae5aff351cb0a02d06d82");
  const auto empty = ch::manifest_content(repo.root, "empty.json");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->text, "");
  EXPECT_EQ(empty->digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  for (const char* rel : {"missing.toml", "bad.toml", "zero.toml", "dir.toml"}) {
    EXPECT_FALSE(ch::manifest_content(repo.root, rel).has_value()) << rel;
  }
}
