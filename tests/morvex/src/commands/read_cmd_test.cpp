/*
 * Checks how a symbol's source is printed from the file as it is on disk. The file argument is
 * first resolved through the index's file list, if there is a usable one; the file is then read
 * and parsed, and the symbol's lines follow a header of path and line range. The resolving and the
 * printing steps are also tested on their own, through resolve_file_arg and print_span.
 */
#include "morvex/src/commands/read_cmd.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"

namespace {

namespace fs = std::filesystem;
using morvex::commands::read_cmd::print_span;
using morvex::commands::read_cmd::read_cmd;
using morvex::commands::read_cmd::resolve_file_arg;
using morvex::index::FileEntry;
using morvex_test::file_entry;
using morvex_test::printed;

constexpr std::string_view kMain =
    "use std::io;\n"
    "\n"
    "pub struct Config {\n"
    "    name: String,\n"
    "}\n"
    "\n"
    "pub fn main() {\n"
    "    println!(\"hi\");\n"
    "}\n"
    "\n"
    "fn Config() {}\n";

TEST(ReadCmd, WithoutAnIndexTheArgumentIsReadAsTyped) {
  morvex_test::TempRepo repo;
  repo.write("src/main.rs", kMain);
  const auto p = printed([&] { return read_cmd(repo.root, "src/main.rs", "main"); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out, "// src/main.rs:7-9\npub fn main() {\n    println!(\"hi\");\n}\n");
  // Reading must not leave an index directory behind.
  EXPECT_FALSE(fs::exists(repo.root / ".morvex"));
}

// Matching ignores case, takes a backslash for a slash and accepts a tail of the path. A name that
// matches nothing is no error at this stage: it comes back as typed and fails later, when the file
// is opened. Only a name that fits several files is refused here.
TEST(ReadCmd, TheIndexResolvesCaseAndSlashesOrSaysTheArgumentIsAmbiguous) {
  morvex_test::QueryIndex idx;
  idx.put("files.json",
          std::vector<FileEntry>{file_entry("a/mod.rs"), file_entry("src/main.rs"), file_entry("b/mod.rs")});
  idx.write("src/main.rs", kMain);
  idx.write("a/mod.rs", "pub fn a() {}\n");
  struct Case {
    const char* file;
    const char* resolved;  // "" for the error
    const char* error;
  } cases[] = {
      {"SRC\\Main.RS", "src/main.rs", ""},
      {"main.rs", "src/main.rs", ""},
      {"a/MOD.rs", "a/mod.rs", ""},
      {"mod.rs", "", "file 'mod.rs' is ambiguous in index: a/mod.rs, b/mod.rs"},
      // The suffix starts at a "/": "ain.rs" names no indexed file and is read as typed.
      {"ain.rs", "ain.rs", ""},
      {"/abs/elsewhere.rs", "/abs/elsewhere.rs", ""},
  };
  for (const auto& c : cases) {
    const auto r = resolve_file_arg(idx.root, c.file);
    if (*c.error != '\0') {
      ASSERT_FALSE(r.ok()) << c.file;
      EXPECT_EQ(r.message(), c.error);
      continue;
    }
    // Has to stop the test on failure, because the next check dereferences the result.
    ASSERT_TRUE(r.ok()) << c.file << ": " << r.message();
    EXPECT_EQ(*r, c.resolved);
  }
  // The header shows the resolved path, not the argument as typed.
  auto p = printed([&] { return read_cmd(idx.root, "SRC\\Main.RS", "Config"); });
  EXPECT_EQ(p.error, "");
  // A function and a type of one name: the function.
  EXPECT_EQ(p.out, "// src/main.rs:11-11\nfn Config() {}\n");
  p = printed([&] { return read_cmd(idx.root, "mod.rs", "a"); });
  EXPECT_EQ(p.error, "file 'mod.rs' is ambiguous in index: a/mod.rs, b/mod.rs");
  EXPECT_EQ(p.out, "");
  // The unresolved name is joined to the root, and the error carries that full path.
  p = printed([&] { return read_cmd(idx.root, "ain.rs", "main"); });
  EXPECT_EQ(p.error, "cannot read " + (idx.root / "ain.rs").string() + ": No such file or directory");
}

TEST(ReadCmd, AnUndecodableFileListCountsAsNoIndex) {
  morvex_test::QueryIndex idx;
  // project.json is present, so only this list is broken; the name is then used as typed.
  idx.write(".morvex/files.json", "{not json");
  idx.write("lib.rs", "pub fn run() {}\n");
  const auto p = printed([&] { return read_cmd(idx.root, "lib.rs", "run"); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out, "// lib.rs:1-1\npub fn run() {}\n");
}

TEST(ReadCmd, TypesUnsupportedLanguagesAndFilesThatCannotBeRead) {
  morvex_test::TempRepo repo;
  repo.write("src/main.rs", kMain);
  repo.write("notes.txt", "fn main() {}\n");
  // The byte 0xff cannot occur in UTF-8, so the file is refused before any parsing.
  repo.write("bad.rs", "pub fn bad() { \"\xff\" }\n");
  ASSERT_EQ(::mkfifo((repo.root / "pipe.rs").c_str(), 0600), 0);
  struct Case {
    const char* file;
    const char* symbol;
    std::string out;
    std::string error;
  } cases[] = {
      {"src/main.rs", "Config", "// src/main.rs:11-11\nfn Config() {}\n", ""},
      {"src/main.rs", "config", "",
       "symbol 'config' not found in live parse of src/main.rs. Available: main, Config, Config"},
      {"notes.txt", "main", "", "symbol 'main' not found in live parse of notes.txt. Available: "},
      {"bad.rs", "bad", "", "cannot read " + (repo.root / "bad.rs").string() + ": stream did not contain valid UTF-8"},
      // A FIFO is refused at once instead of waiting for a writer.
      {"pipe.rs", "x", "", "cannot read " + (repo.root / "pipe.rs").string() + ": not a regular file"},
  };
  for (const auto& c : cases) {
    const auto p = printed([&] { return read_cmd(repo.root, c.file, c.symbol); });
    EXPECT_EQ(p.error, c.error) << c.file;
    EXPECT_EQ(p.out, c.out) << c.file;
  }
}

// A file is read only inside the root: "../", an absolute path and a link that leads out
// are refused with the root named; a link that stays inside is followed.
TEST(ReadCmd, ReadsNothingOutsideTheRoot) {
  const morvex_test::RepoWithAWayOut fixture;
  const morvex_test::TempRepo& repo = fixture.repo;
  repo.write("src/near.rs", "pub struct Near;\n");
  // The target is relative to the link's own directory, here the root. The header later shows the
  // link's name, in.rs, not the target's.
  fs::create_symlink("src/near.rs", repo.root / "in.rs");
  for (const std::string& file : {fixture.secret.string(), fixture.upward(), std::string("out"), std::string("outdir/secret")}) {
    const auto p = printed([&] { return read_cmd(repo.root, file, "Secret"); });
    // Joining an absolute path to the root yields that absolute path alone, so one expression
    // gives the expected text for all four rows.
    EXPECT_EQ(p.error, "cannot read " + (repo.root / file).string() + ": " + fixture.refusal()) << file;
    EXPECT_EQ(p.out, "") << file;
  }
  const auto p = printed([&] { return read_cmd(repo.root, "in.rs", "Near"); });
  EXPECT_EQ(p.out, "// in.rs:1-1\npub struct Near;\n");
}

TEST(ReadCmd, TheSpanIsClampedToTheFileAndDropsCarriageReturns) {
  struct Case {
    const char* content;
    std::uint64_t first, last;
    const char* out;
  } cases[] = {
      {"a\r\nb\r\nc\n", 2, 3, "// f.rs:2-3\nb\nc\n"},
      // A last line past the end of the file: the lines up to the end, the header as reported.
      {"a\nb\n", 2, 40, "// f.rs:2-40\nb\n"},
      {"a\nb", 1, 2, "// f.rs:1-2\na\nb\n"},
      {"a\n", 0, 1, "// f.rs:0-1\na\n"},
      {"a\n", 5, 3, "// f.rs:5-3\n"},
      {"", 1, 1, "// f.rs:1-1\n"},
  };
  for (const auto& c : cases) {
    const auto p = printed([&] { print_span("f.rs", c.content, c.first, c.last); });
    EXPECT_EQ(p.out, c.out) << c.content;
  }
}

}  // namespace
