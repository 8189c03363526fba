/*
 * Checks a map of layers and files against a repository, first through the validator and then
 * through the command around it. The validator returns a list of issues; the command reads and
 * parses the map file, prints those issues and turns errors, or warnings in strict mode, into a
 * failure. A map that cannot be read or parsed fails before any issue is printed.
 */
#include "morvex/src/commands/validate_cmd.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "morvex/src/parser.hpp"
#include "morvex/src/temp_repo.hpp"
#include "morvex/src/validator.hpp"
#include "tests/base/src/printed.hpp"

namespace types = morvex::types;
using morvex::error::Severity;
using morvex::error::ValidationIssue;

TEST(MapValidator, DescriptionsAndFiles) {
  morvex_test::TempRepo repo;
  repo.write("src/a.rs", "");
  repo.mkdir("src/dir");
  std::filesystem::create_symlink(repo.root / "gone", repo.root / "dangling.rs");
  types::MorvexFile map;
  auto entry = [](std::string path, std::string description) {
    types::FileEntry e;
    e.path = std::move(path);
    e.description = std::move(description);
    return e;
  };
  // A description needs three characters after trimming: " ab " leaves two and warns, abc passes.
  // A directory counts as found, a path ending in a slash is not checked, and a dangling link
  // counts as missing.
  map.layers.push_back(types::Layer{1, "Core", {entry("src/a.rs", " ab "), entry("src/dir", "A directory"),
                                               entry("missing/", "not checked"), entry("dangling.rs", "abc")}});
  // Neither empty description in layer 4 brings a warning, though a missing file there is still an
  // error.
  map.layers.push_back(types::Layer{4, "Tests", {entry("src/a.rs", ""), entry("t/missing.rs", "")}});
  const auto with_root = morvex::validator::validate(map, repo.root);
  const std::vector<ValidationIssue> expected = {
      {Severity::Warning, "Add module doc comment", "src/a.rs", std::nullopt, 1},
      {Severity::Error, "File not found: dangling.rs", "dangling.rs", std::nullopt, 1},
      {Severity::Error, "File not found: t/missing.rs", "t/missing.rs", std::nullopt, 4},
  };
  EXPECT_EQ(with_root.issues, expected);
  // Without a root there is nothing to look paths up in, so the warning alone remains.
  const auto without_root = morvex::validator::validate(map, std::nullopt);
  ASSERT_EQ(without_root.issues.size(), 1u);
  EXPECT_EQ(without_root.issues[0].message, "Add module doc comment");
}

TEST(ValidateCommand, ReportsAndResults) {
  morvex_test::TempRepo repo;
  repo.write("src/a.rs", "");
  // Strict mode changes the result, not the issue line: the same warning ends in the valid message
  // or in a failure with counts. A failed run does not print the valid line.
  struct Case {
    const char* map;  // null: no file
    bool strict;
    const char* out;
    const char* error;
  } cases[] = {
      {"# P -- morvex\n## Layer 1 -- Core\n`src/a.rs`\nDoes things\n", false, "* MORVEX is valid\n", ""},
      {"# P -- morvex\n## Layer 1 -- Core\n`src/a.rs`\n", false, "! [src/a.rs] Add module doc comment\n\n* MORVEX is valid\n",
       ""},
      {"# P -- morvex\n## Layer 1 -- Core\n`src/a.rs`\n", true, "! [src/a.rs] Add module doc comment\n\n",
       "0 errors, 1 warnings"},
      {"# P -- morvex\n## Layer 1 -- Core\n`src/b.rs`\nDoes things\n", false, "X [src/b.rs] File not found: src/b.rs\n\n",
       "1 errors, 0 warnings"},
      {"## Layer 1 -- Core\n", false, "", "Parse error: Parse error at line 1: Missing project title (# name - morvex)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    repo.write("MORVEX.md", c.map);
    const auto p = base_test::printed([&] { return morvex::commands::validate_cmd::validate(repo.root / "MORVEX.md", repo.root, c.strict); });
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.error, c.error);
  }
  const auto missing = base_test::printed([&] { return morvex::commands::validate_cmd::validate(repo.root / "none.md", repo.root, false); });
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(missing.error.starts_with("Failed to read " + (repo.root / "none.md").string() + ": ")) << missing.error;
  // A FIFO is refused, not waited on.
  ASSERT_EQ(::mkfifo((repo.root / "fifo.md").c_str(), 0600), 0);
  // Nothing opens the other end, so a plain blocking open would hang here.
  const auto fifo = base_test::printed([&] { return morvex::commands::validate_cmd::validate(repo.root / "fifo.md", repo.root, false); });
  EXPECT_TRUE(fifo.error.starts_with("Failed to read ")) << fifo.error;
}
