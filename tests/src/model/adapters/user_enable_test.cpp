// The user-level registration's safety net: backup and snapshots before writing, the
// older stdio registration taken out, both files put back when it fails, a skipped file
// put back alone; and the removal, user level then every per-project entry in order.
#include "src/model/adapters/user_enable.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <variant>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace ad = olvet::model::adapters;
namespace th = toolhost::adapters;
namespace cb = olvet::model::config_backup;

std::string read(const fs::path& p) { return base::atomic_file::read_file(p).value_or("<none>"); }
// The parent folders are created first, so a test can write to a path whose folder does not exist
// yet. A failed ASSERT leaves this helper but not the calling test.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(p, text).ok());
}

// The folder must stay declared before the paths, which are built from it. The braces fill the
// paths by position: the Codex file, the Claude file, the two commands, the two tokens and the
// backup folder.
struct UserFiles {
  base_test::TempDir tmp;
  ad::UserAdapterPaths paths{tmp.path / "codex" / "config.toml", tmp.path / ".claude.json", "/opt/bin/olvet",
                             "/opt/bin/morvex", "tok-o", "tok-m", tmp.path / "backups"};
};

th::HostInstall hub_install() {
  return th::HostInstall("olvet")
      .server(th::HostServer::http("olvet", "http://127.0.0.1:7977/mcp").header("Authorization", "Bearer tok-o"))
      .server(th::HostServer::http("morvex", "http://127.0.0.1:7978/mcp").header("Authorization", "Bearer tok-m"));
}

// One server name is listed in several forms, so that an entry is recognised whichever way it was
// written: HTTP, stdio with "mcp", or stdio with "mcp --hub". The HTTP forms carry no header, yet
// entries registered with an Authorization header are still matched.
th::HostInstall removal_install(const ad::UserAdapterPaths& paths) {
  return th::HostInstall("olvet")
      .server(th::HostServer::http("olvet", "http://127.0.0.1:7977/mcp"))
      .server(th::HostServer::stdio("olvet", paths.olvet_command, {"mcp"}))
      .server(th::HostServer::stdio("olvet", paths.olvet_command, {"mcp", "--hub"}))
      .server(th::HostServer::stdio("morvex", paths.morvex_command, {"mcp"}))
      .server(th::HostServer::http("morvex", "http://127.0.0.1:7978/mcp"));
}

TEST(UserAdapters, RegisterIntoFreshFiles) {
  UserFiles f;
  auto report = ad::register_user_adapters(f.paths, hub_install());
  ASSERT_TRUE(report.ok()) << report.message();
  ASSERT_EQ(report->actions.size(), 2u);
  EXPECT_EQ(report->actions[0], (std::pair{f.paths.codex_config.string(), th::AdapterAction::created()}));
  EXPECT_EQ(report->actions[1], (std::pair{f.paths.claude_config.string(), th::AdapterAction::created()}));
  // A backup is reported even when there was nothing to copy; its list is then empty.
  ASSERT_TRUE(report->backup.has_value());
  EXPECT_TRUE(report->backup->saved().empty()) << "nothing existed to save";
  EXPECT_NE(read(f.paths.codex_config).find("url = \"http://127.0.0.1:7978/mcp\""), std::string::npos);
  EXPECT_NE(read(f.paths.claude_config).find("Bearer tok-o"), std::string::npos);
}

TEST(UserAdapters, TheOlderStdioRegistrationGoesAndExistingFilesAreSaved) {
  UserFiles f;
  write(f.paths.codex_config, "model = \"o3\"\n\n[mcp_servers.olvet]\ncommand = \"/opt/bin/olvet\"\nargs = [\"mcp\"]\n");
  // The olvet entry uses our own command and is replaced, while "other" has to survive the rewrite
  // of the same object.
  write(f.paths.claude_config,
        R"({"mcpServers":{"olvet":{"type":"stdio","command":"/opt/bin/olvet","args":["mcp"]},"other":{"command":"x"}}})");
  auto report = ad::register_user_adapters(f.paths, hub_install());
  ASSERT_TRUE(report.ok()) << report.message();
  const std::string codex = read(f.paths.codex_config);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // user's first line is still first.
  EXPECT_EQ(codex.rfind("model = \"o3\"\n", 0), 0u) << codex;
  EXPECT_EQ(codex.find("command = "), std::string::npos) << codex;
  EXPECT_NE(codex.find("[mcp_servers.olvet]\nurl = \"http://127.0.0.1:7977/mcp\""), std::string::npos) << codex;
  const std::string claude = read(f.paths.claude_config);
  EXPECT_NE(claude.find("\"other\""), std::string::npos);
  EXPECT_EQ(claude.find("/opt/bin/olvet"), std::string::npos) << claude;
  ASSERT_EQ(report->backup->saved().size(), 2u);
  const cb::BackupRecord saved = report->backup->saved()[0];
  EXPECT_EQ(saved.source, f.paths.codex_config);
  // The copy must hold the text from before the change. If the outcome were not Saved, std::get
  // would throw and fail the test.
  EXPECT_EQ(read(std::get<cb::BackupOutcome::Saved>(saved.outcome.value).copy),
            "model = \"o3\"\n\n[mcp_servers.olvet]\ncommand = \"/opt/bin/olvet\"\nargs = [\"mcp\"]\n");
}

TEST(UserAdapters, ASkippedFileIsPutBackAndTheOtherStaysWritten) {
  UserFiles f;
  // The name is ours but the command is not, which makes the entry foreign. The comments and odd
  // spacing would expose a file that was parsed and written out again.
  const std::string foreign = "# mine\n[mcp_servers.olvet]\ncommand = \"/somewhere/else\"   # not ours\n";
  write(f.paths.codex_config, foreign);
  auto report = ad::register_user_adapters(f.paths, hub_install());
  ASSERT_TRUE(report.ok()) << report.message();
  EXPECT_TRUE(report->actions[0].second.is_skipped());
  EXPECT_EQ(read(f.paths.codex_config), foreign);
  EXPECT_EQ(report->actions[1].second, th::AdapterAction::created());
  EXPECT_NE(read(f.paths.claude_config).find("Bearer tok-m"), std::string::npos);
}

TEST(UserAdapters, AFailedRegistrationRollsBothFilesBack) {
  UserFiles f;
  // A regular file stands where the Claude file's folder should be, so that file cannot be
  // written.
  write(f.tmp.path / "blocker", "a file where a directory would be");
  f.paths.claude_config = f.tmp.path / "blocker" / ".claude.json";
  auto report = ad::register_user_adapters(f.paths, hub_install());
  ASSERT_FALSE(report.ok());
  EXPECT_TRUE(report.message().ends_with(" (user host configuration was left unchanged)")) << report.message();
  EXPECT_FALSE(fs::exists(f.paths.codex_config)) << "a file that did not exist is deleted again";

  // A file the failed attempt did not change (a skipped Codex file) is not rewritten.
  UserFiles g;
  const std::string foreign = "[mcp_servers.olvet]\ncommand = \"/somewhere/else\"\n";
  write(g.paths.codex_config, foreign);
  write(g.tmp.path / "blocker", "file");
  g.paths.claude_config = g.tmp.path / "blocker" / ".claude.json";
  // Replacing a file by renaming a new one over it normally changes the inode, which a comparison
  // of content would miss. A failed stat gives 0, and the read check further down rules out two
  // equal zeros from a missing file.
  const auto inode = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto before = inode(g.paths.codex_config);
  auto again = ad::register_user_adapters(g.paths, hub_install());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(read(g.paths.codex_config), foreign);
  EXPECT_EQ(inode(g.paths.codex_config), before);
}

TEST(UserAdapters, RemovalTakesUserAndPerProjectEntriesOut) {
  UserFiles f;
  ASSERT_TRUE(ad::register_user_adapters(f.paths, hub_install()).ok());
  // The registered text is cut before its last closing brace so that a "projects" member can be
  // appended; the added text closes the outer object again.
  const std::string claude = read(f.paths.claude_config);
  // Two per-project entries, written in descending key order.
  std::string with_projects = claude.substr(0, claude.rfind('}'));
  with_projects +=
      R"(,"projects":{"/z/repo":{"mcpServers":{"olvet":{"type":"http","url":"http://127.0.0.1:7977/mcp?root=%2Fz%2Frepo"}}},)"
      R"("/a/repo":{"mcpServers":{"morvex":{"type":"stdio","command":"/opt/bin/morvex","args":["mcp"]},"keep":{"command":"k"}}}}})";
  write(f.paths.claude_config, with_projects);
  auto removed = ad::remove_user_adapters_with(f.paths, removal_install(f.paths));
  ASSERT_TRUE(removed.ok()) << removed.message();
  // Two user-level actions come first, then one for each project that had an entry.
  ASSERT_EQ(removed->actions.size(), 4u);
  EXPECT_EQ(removed->actions[0].first, f.paths.codex_config.string());
  EXPECT_EQ(removed->actions[1].first, f.paths.claude_config.string());
  // The projects are reported in ascending key order, /a/repo before /z/repo, though the file
  // lists them the other way round.
  EXPECT_EQ(removed->actions[2].first, f.paths.claude_config.string() + " [/a/repo]");
  EXPECT_EQ(removed->actions[3].first, f.paths.claude_config.string() + " [/z/repo]");
  for (const auto& [label, action] : removed->actions) EXPECT_EQ(action, th::AdapterAction::updated()) << label;
  const std::string after = read(f.paths.claude_config);
  // The /z/repo address carries a root query that the removal list lacks, and it must be gone as
  // well.
  EXPECT_EQ(after.find("127.0.0.1"), std::string::npos) << after;
  EXPECT_NE(after.find("\"keep\""), std::string::npos) << after;
  EXPECT_EQ(read(f.paths.codex_config).find("mcp_servers.olvet"), std::string::npos);
  // Three of the four actions concern the same Claude file, so two copies are enough.
  EXPECT_EQ(removed->backup->saved().size(), 2u);
}

TEST(UserAdapters, RemovalWithoutProjectsOrWithBrokenJson) {
  // Neither a file without projects nor one that does not parse makes the removal fail; both give
  // the two user-level actions and no project ones.
  for (const char* claude : {R"({"mcpServers":{}})", "{not json"}) {
    UserFiles f;
    write(f.paths.claude_config, claude);
    auto removed = ad::remove_user_adapters_with(f.paths, removal_install(f.paths));
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(removed->actions.size(), 2u) << claude;
  }
}

}  // namespace
