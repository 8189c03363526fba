/*
 * Runs the override cat command in temporary repositories and compares what it prints, the error
 * it returns and the lines it leaves in .morvex/session-audit.jsonl. Reads of a few configuration
 * file types at the root leave no trace, while other text files add one JSON line naming the
 * resolved path. The audit line has to be in place before any content is printed, so a failed
 * audit yields an error and no output. The last test checks the timestamp and line formatting
 * directly, without files.
 */
#include "morvex/src/commands/override_cmd.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/src/json.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace {

namespace fs = std::filesystem;
using base_test::printed;
using morvex::commands::override_cmd::audit_line;
using morvex::commands::override_cmd::audit_timestamp;
using morvex::commands::override_cmd::AuditEntry;
using morvex::commands::override_cmd::override_cat_cmd;

// A missing log makes the stream fail at once and gives an empty list, so tests can count zero
// audited reads without checking for the file first.
std::vector<std::string> audit_lines(const morvex_test::TempRepo& repo) {
  std::ifstream in(repo.root / ".morvex/session-audit.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string audited_file(const std::string& line) {
  auto value = base::json::parse(line);
  return value.ok() ? (*value)["file"].get<std::string>() : "(not JSON)";
}

TEST(OverrideCat, AutoAllowedReadsAndAuditedOnes) {
  // The exemption depends on both place and extension. "sub/inner.toml" is audited because it is
  // not at the root, "DATA.JSON" because case matters, and ".json" because a leading dot makes it
  // a file name without an extension.
  struct Case {
    const char* file;
    bool audited;
  } cases[] = {
      {"settings.toml", false}, {"package.json", false},  {"Cargo.lock", false}, {"a.yml", false},
      {"a.yaml", false},        {"sub/inner.toml", true}, {"README.md", true},   {"DATA.JSON", true},
      {".json", true},          {"noext", true},          {"a.", true},
  };
  for (const auto& c : cases) {
    // A fresh repository for each case keeps the line count and the existence of .morvex tied to
    // this one read.
    morvex_test::TempRepo repo;
    repo.write(c.file, std::string("content of ") + c.file);
    const auto p = printed([&] { return override_cat_cmd(repo.root, c.file); });
    EXPECT_EQ(p.error, "") << c.file;
    EXPECT_EQ(p.out, std::string("content of ") + c.file);
    const auto lines = audit_lines(repo);
    ASSERT_EQ(lines.size(), c.audited ? 1u : 0u) << c.file;
    if (c.audited) {
      EXPECT_EQ(audited_file(lines[0]), c.file);
    }
    // An exempt read must not even create the audit directory.
    EXPECT_EQ(fs::exists(repo.root / ".morvex"), c.audited) << c.file;
  }
}

TEST(OverrideCat, BinaryMarkerEmptyFilesAndBytesUnchanged) {
  morvex_test::TempRepo repo;
  std::string at512(600, 'a');
  at512[511] = '\0';  // the 512th byte
  std::string at513(600, 'b');
  at513[512] = '\0';  // the 513th byte: not looked at
  repo.write("bin.md", at512);
  repo.write("late.md", at513);
  repo.write("empty.md", "");
  // Mixes CRLF with a byte that is not valid UTF-8, so any newline translation or re-encoding on
  // the way out would show.
  repo.write("crlf.md", "a\r\nb\xff\n");
  auto p = printed([&] { return override_cat_cmd(repo.root, "bin.md"); });
  EXPECT_EQ(p.out, "[BINARY: cannot display]\n");
  EXPECT_TRUE(audit_lines(repo).empty());  // a binary file is never audited
  p = printed([&] { return override_cat_cmd(repo.root, "late.md"); });
  EXPECT_EQ(p.out, at513);
  p = printed([&] { return override_cat_cmd(repo.root, "empty.md"); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out, "");
  p = printed([&] { return override_cat_cmd(repo.root, "crlf.md"); });
  EXPECT_EQ(p.out, "a\r\nb\xff\n");
  const auto lines = audit_lines(repo);
  // Three of the four reads are logged, the empty file among them, because reading nothing is
  // still a successful read.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(audited_file(lines[0]), "late.md");
  EXPECT_EQ(audited_file(lines[1]), "empty.md");
}

TEST(OverrideCat, PathsInsideAndOutsideTheRootAsAudited) {
  morvex_test::TempRepo repo;
  // The last case reaches this directory as "../<name>/far.txt", which works only while both
  // temporary roots share a parent.
  morvex_test::TempRepo outside;
  repo.write("src/lib.rs", "inside");
  outside.write("far.txt", "outside");
  fs::create_directory_symlink(repo.root / "src", repo.root / "linked");
  // Paths outside the root are audited in full with links resolved, so the expected value has to
  // be canonical too.
  const fs::path far = fs::canonical(outside.root / "far.txt");
  struct Case {
    std::string file;
    std::string out;
    std::string audited;
  } cases[] = {
      {(repo.root / "src/lib.rs").string(), "inside", "src/lib.rs"},
      {"linked/lib.rs", "inside", "src/lib.rs"},
      {(repo.root / "sub/../src/lib.rs").string(), "inside", "src/lib.rs"},
      {far.string(), "outside", far.string()},
      {"../" + outside.root.filename().string() + "/far.txt", "outside", far.string()},
  };
  for (const auto& c : cases) {
    // "sub/../src/lib.rs" passes through sub, which must exist for the system to walk that path.
    repo.mkdir("sub");
    const auto p = printed([&] { return override_cat_cmd(repo.root, c.file); });
    EXPECT_EQ(p.error, "") << c.file;
    EXPECT_EQ(p.out, c.out);
    // The log grows over the loop, so the last line belongs to the read just made.
    EXPECT_EQ(audited_file(audit_lines(repo).back()), c.audited) << c.file;
  }
  // Two reads, two lines, each a compact object with its keys in order.
  const auto lines = audit_lines(repo);
  ASSERT_EQ(lines.size(), std::size(cases));
  const std::regex shape(
      R"(\{"timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ","command":"override cat","file":"[^"]+"\})");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST(OverrideCat, FailuresPrintNothingAndAuditNothing) {
  morvex_test::TempRepo repo;
  repo.write("notes.md", "secret");
  // Opening a FIFO for reading normally blocks until a writer appears, so without the refusal this
  // test would hang.
  ASSERT_EQ(::mkfifo((repo.root / "pipe.md").c_str(), 0600), 0);
  auto p = printed([&] { return override_cat_cmd(repo.root, "missing.md"); });
  EXPECT_EQ(p.error, "Failed to read " + (repo.root / "missing.md").string() + ": No such file or directory");
  // A FIFO is refused at once.
  p = printed([&] { return override_cat_cmd(repo.root, "pipe.md"); });
  EXPECT_EQ(p.error, "Failed to read " + (repo.root / "pipe.md").string() + ": not a regular file");
  // Neither failed read may leave an audit directory behind.
  EXPECT_FALSE(fs::exists(repo.root / ".morvex"));

  // A link planted at the audit file is refused, not written through.
  repo.write("victim.txt", "untouched");
  repo.mkdir(".morvex");
  fs::create_symlink(repo.root / "victim.txt", repo.root / ".morvex/session-audit.jsonl");
  p = printed([&] { return override_cat_cmd(repo.root, "notes.md"); });
  EXPECT_EQ(p.error, "Failed to open " + (repo.root / ".morvex/session-audit.jsonl").string() +
                         ": Too many levels of symbolic links");
  // notes.md itself is readable. Empty output shows that the audit line is written before the
  // content is printed.
  EXPECT_EQ(p.out, "");
  std::ifstream victim(repo.root / "victim.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "untouched");

  // A plain file where the audit directory would go.
  morvex_test::TempRepo blocked;
  blocked.write(".morvex", "a file");
  blocked.write("notes.md", "x");
  p = printed([&] { return override_cat_cmd(blocked.root, "notes.md"); });
  // Only the start is compared, leaving the system's own error text open.
  EXPECT_TRUE(p.error.starts_with("Failed to create " + (blocked.root / ".morvex").string() + ": ")) << p.error;
  EXPECT_EQ(p.out, "");
}

TEST(OverrideCat, TimestampsAndTheLineForm) {
  EXPECT_EQ(audit_timestamp(0), "1970-01-01T00:00:00Z");
  // One second apart across midnight into 29 February 2000, a leap day that exists because 2000 is
  // divisible by 400.
  EXPECT_EQ(audit_timestamp(951782399), "2000-02-28T23:59:59Z");
  EXPECT_EQ(audit_timestamp(951782400), "2000-02-29T00:00:00Z");
  // The first second of year 10000: the year grows to five digits and is not cut to four.
  EXPECT_EQ(audit_timestamp(253402300800), "10000-01-01T00:00:00Z");
  EXPECT_EQ(audit_line(AuditEntry{"1970-01-01T00:00:00Z", "override cat", "a \"b\"\\c"}),
            R"({"timestamp":"1970-01-01T00:00:00Z","command":"override cat","file":"a \"b\"\\c"})");
  // A name that is not UTF-8 is written with the replacement character.
  EXPECT_EQ(audit_line(AuditEntry{"t", "override cat", "\xff"}),
            "{\"timestamp\":\"t\",\"command\":\"override cat\",\"file\":\"\xef\xbf\xbd\"}");
}

}  // namespace
