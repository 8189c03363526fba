// The hub-free parts of enabling: snapshots put back exactly, the Codex user check and
// its refusal texts, and the removal of the product's instruction blocks.
#include "src/model/adapters/repo_enable.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "src/model/adapters/snapshot.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace ad = olvet::model::adapters;
namespace th = toolhost::adapters;

std::string read(const fs::path& p) { return base::atomic_file::read_file(p).value_or("<none>"); }
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(p, text).ok());
}

TEST(AdapterSnapshots, PutBackExactly) {
  base_test::TempDir tmp;
  const fs::path present = tmp.path / "present", absent = tmp.path / "absent", dir = tmp.path / "dir";
  write(present, "old");
  fs::create_directories(dir);
  // The three kinds side by side: a file with its content, a path where nothing exists, and a
  // folder, which cannot be read as a file and so counts as Unreadable. All are taken before
  // anything changes, and the same list serves each restore below.
  const ad::SnapshotList snaps = {{present, ad::snapshot_file(present)}, {absent, ad::snapshot_file(absent)},
                                  {dir, ad::snapshot_file(dir)}};
  EXPECT_EQ(snaps[0].second, (ad::Snapshot{ad::Snapshot::Kind::Present, "old"}));
  EXPECT_EQ(snaps[1].second.kind, ad::Snapshot::Kind::Absent);
  EXPECT_EQ(snaps[2].second.kind, ad::Snapshot::Kind::Unreadable);

  // Unchanged content is not rewritten (the inode stays).
  struct stat before {};
  ASSERT_EQ(::stat(present.c_str(), &before), 0);
  EXPECT_TRUE(ad::restore_files(snaps).empty());
  struct stat after {};
  ASSERT_EQ(::stat(present.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);

  // Both paths now differ from their snapshots, in opposite ways: the first needs its old content
  // written back, and the second has to be deleted, since Absent means that nothing was there.
  write(present, "new");
  write(absent, "created meanwhile");
  EXPECT_TRUE(ad::restore_files(snaps).empty());
  EXPECT_EQ(read(present), "old");
  EXPECT_FALSE(fs::exists(absent));
  EXPECT_TRUE(fs::is_directory(dir)) << "an unreadable file is left alone";

  // A restore that fails still lets the next one run, and names only itself.
  const fs::path under_file = tmp.path / "present" / "x";
  write(absent, "again");
  // The first path lies below a regular file, so it cannot be written. It is placed ahead of the
  // good one on purpose: were the restore to stop at the first failure, the file made just above
  // would still exist.
  const auto failures = ad::restore_files({{under_file, {ad::Snapshot::Kind::Present, "x"}}, {absent, snaps[1].second}});
  ASSERT_EQ(failures.size(), 1u);
  // A search from the end limited to position 0 matches only a prefix. The system's own reason
  // follows the colon and is not compared.
  EXPECT_EQ(failures[0].rfind("cannot restore " + under_file.string() + ": ", 0), 0u) << failures[0];
  EXPECT_FALSE(fs::exists(absent));
}

TEST(AdapterCodexCheck, TheUserRegistrationMustBeTheManagedHub) {
  base_test::TempDir tmp;
  const fs::path codex = tmp.path / "config.toml";
  const std::vector<std::pair<std::string, std::string>> expected = {{"olvet", "http://127.0.0.1:7977/mcp"}};
  // Each call replaces the whole file, so no case sees the text of another.
  auto check = [&](const std::string& text) {
    write(codex, text);
    return ad::check_codex_user_registration(codex, expected);
  };
  // The accepted form: the exact URL, no stdio keys, and a bearer header in a table of its own.
  const std::string good = "[mcp_servers.olvet]\nurl = \"http://127.0.0.1:7977/mcp\"\n[mcp_servers.olvet.http_headers]\n"
                           "Authorization = \"Bearer x\"\n";
  EXPECT_TRUE(check(good));
  auto conflict = [&](const std::string& detail) { return ad::codex_transport_conflict("olvet", codex, detail); };
  // Each case breaks one rule. An olvet that is not a table counts as absent. The URL must match
  // exactly, so one pinned with ?root=/r is refused. An args key counts as stdio even when its
  // list is empty. The scheme is case-sensitive: "bearer x" is treated like a missing header.
  struct Case {
    std::string text, detail;
  } cases[] = {
      {"[mcp_servers]\n", "registration is absent"},
      {"[mcp_servers]\nolvet = 1\n", "registration is absent"},
      {"[mcp_servers.olvet]\nurl = \"http://127.0.0.1:7977/mcp?root=/r\"\n",
       "expected url \"http://127.0.0.1:7977/mcp\", found Some(\"http://127.0.0.1:7977/mcp?root=/r\")"},
      {"[mcp_servers.olvet]\ncommand = \"olvet\"\n", "expected url \"http://127.0.0.1:7977/mcp\", found None"},
      {"[mcp_servers.olvet]\ncommand = \"olvet\"\n" + good.substr(good.find("url")), "both HTTP and stdio transport keys remain"},
      {"[mcp_servers.olvet]\nurl = \"http://127.0.0.1:7977/mcp\"\nargs = []\n", "both HTTP and stdio transport keys remain"},
      {"[mcp_servers.olvet]\nurl = \"http://127.0.0.1:7977/mcp\"\n", "HTTP registration has no bearer Authorization header"},
      {"[mcp_servers.olvet]\nurl = \"http://127.0.0.1:7977/mcp\"\nhttp_headers = { Authorization = \"bearer x\" }\n",
       "HTTP registration has no bearer Authorization header"},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.text).message(), conflict(c.detail)) << c.text;
  // The loop builds its expected text with the same function as the product, so it cannot notice a
  // change in the wording. This check spells the sentence out once.
  EXPECT_EQ(conflict("registration is absent"),
            "refusing to write repository mcp_servers.olvet: Codex merges MCP scopes per-key, and the user/global "
            "registration at " + codex.string() + " is not the managed HTTP hub (registration is absent). Repair or "
            "remove that global entry, then rerun `olvet enable`.");
  // The file parses but has no mcp_servers table, which gets a message of its own; with an empty
  // table the answer above was "registration is absent".
  EXPECT_EQ(check("x = 1\n").message(), "Codex user config at " + codex.string() + " has no mcp_servers table after enable");
  // Only the start is compared, because the rest is the TOML parser's own description of the
  // error.
  EXPECT_EQ(check("[x\n").message().rfind("cannot verify Codex user MCP registration at " + codex.string() + ": invalid TOML: ", 0), 0u);
  fs::remove(codex);
  // Called directly and not through the lambda, which would write the file again before checking
  // it.
  EXPECT_EQ(ad::check_codex_user_registration(codex, expected).message(),
            "cannot verify Codex user MCP registration at " + codex.string() + ": No such file or directory");
}

TEST(AdapterManagedRemoval, OnlyTheProductsBlockGoes) {
  base_test::TempDir tmp;
  const fs::path repo = tmp.path / "repo";
  fs::create_directories(repo / ".git");
  std::ofstream(repo / ".git" / "HEAD") << "ref: refs/heads/main\n";
  fs::create_directories(repo / "sub");
  // Removal is started from a subfolder, so each run also has to find the root. The check is an
  // EXPECT because an ASSERT cannot be used in a function that returns a value.
  auto run = [&] {
    auto report = ad::remove_repo_managed_markdown(repo / "sub");
    EXPECT_TRUE(report) << report.message();
    return report ? report->actions : th::ActionList{};
  };
  // Neither file: both skipped.
  EXPECT_EQ(run(), (th::ActionList{{"CLAUDE.md", th::AdapterAction::skipped("no file after write")},
                                   {"AGENTS.md", th::AdapterAction::skipped("no file after write")}}));
  write(repo / "CLAUDE.md", "\n<!-- olvet:begin -->\nbody\n<!-- olvet:end -->\n\n\n");
  // The block goes together with its \r\n ending, and one blank line is left between "# Mine" and
  // "after", so the user's text is not run together.
  write(repo / "AGENTS.md", "# Mine\n\n<!-- olvet:begin -->\nbody\n<!-- olvet:end -->\r\n\nafter\n");
  EXPECT_EQ(run(), (th::ActionList{{"CLAUDE.md", th::AdapterAction::updated()}, {"AGENTS.md", th::AdapterAction::updated()}}));
  EXPECT_FALSE(fs::exists(repo / "CLAUDE.md")) << "only the block and blank lines: deleted";
  EXPECT_EQ(read(repo / "AGENTS.md"), "# Mine\n\nafter\n");
  // Both markers are present, but no end follows the begin, so there is no block to cut and the
  // file must stay as it is. Index 1 is AGENTS.md, since CLAUDE.md is reported first.
  write(repo / "AGENTS.md", "<!-- olvet:end -->\nx\n<!-- olvet:begin -->\n");
  EXPECT_EQ(run()[1].second, th::AdapterAction::unchanged()) << "end marker first";
  // The markers form a complete block here, so only the encoding stops the removal: the byte E9
  // opens a three-byte sequence in UTF-8, and the space after it cannot continue one.
  write(repo / "AGENTS.md", "caf\xE9 <!-- olvet:begin --><!-- olvet:end -->");
  EXPECT_EQ(run()[1].second, th::AdapterAction::unchanged()) << "not UTF-8";
  // The repository lies below this folder, and the search goes only upwards, so it is not found.
  EXPECT_EQ(ad::remove_repo_managed_markdown(tmp.path).message(),
            "not inside a git repository; run `olvet enable --remove` from a repo");
}

}  // namespace
