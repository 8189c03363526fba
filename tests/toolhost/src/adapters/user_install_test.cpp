// User-level installation over real files in a temporary home: both hosts' user files,
// Claude Code's per-project entries, removal, and every file that is not what the step
// expects left as it was. Codex files keep the user's comments: they are edited as text.
#include "toolhost/src/adapters/user_install.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace a = toolhost::adapters;
using base::json::Json;

// The two addresses differ in the port alone. Ownership is judged on such a URL, and the tests
// below show that an added query such as `?x=1` still counts as ours.
const std::string kOlvetUrl = "http://127.0.0.1:7977/mcp";
const std::string kMorvexUrl = "http://127.0.0.1:7978/mcp";

// Builds a fresh installer on each call, so no state passes from an install to a later removal
// except through the files. Only `olvet` has an approved tool and a superseded stdio transport.
// That is why a command entry for `olvet` can be taken over while one for `morvex` is foreign.
a::HostInstall user_install() {
  return a::HostInstall("olvet")
      .server(a::HostServer::http("olvet", kOlvetUrl)
                  .header("Authorization", "Bearer one")
                  .approve_tool("olvet_candidates")
                  .add_supersedes(a::StdioTransport{"olvet", {"mcp"}}))
      .server(a::HostServer::http("morvex", kMorvexUrl).header("Authorization", "Bearer two"));
}

// Both paths lie in the temporary home and neither file exists at the start. The `.codex`
// directory is missing too, so a first install has to create it.
class UserInstall : public ::testing::Test {
 protected:
  base_test::TempDir tmp;
  fs::path codex = tmp.path / ".codex" / "config.toml";
  fs::path claude = tmp.path / ".claude.json";
  // A file that cannot be read gives a marker text, so a comparison fails with a readable message
  // instead of dereferencing an empty value.
  std::string read(const fs::path& p) { return base::atomic_file::read_file(p).value_or("<none>"); }
  // The assertion inside returns from this helper alone; the test that called it goes on with the
  // failure recorded.
  void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(base::atomic_file::write_file_atomic(p, text).ok());
  }
  // In the result index 0 is the Codex file and index 1 the Claude file, the order in which the
  // installer reports them.
  std::vector<a::AdapterAction> install() { return actions(user_install().install_user_at(codex, claude)); }
  std::vector<a::AdapterAction> remove() { return actions(user_install().remove_user_at(codex, claude)); }
  // Drops the labels and keeps the actions. A report that failed as a whole records a test failure
  // and gives an empty list, which is different from a report whose actions are `skipped`.
  std::vector<a::AdapterAction> actions(const base::Result<a::InstallReport>& report) {
    EXPECT_TRUE(report) << report.message();
    std::vector<a::AdapterAction> out;
    if (!report) return out;
    for (const auto& [label, action] : report->actions) out.push_back(action);
    return out;
  }
};

TEST_F(UserInstall, CreatesBothFilesThenChangesNothing) {
  // Calls the installer directly rather than through `install()`, because the root and the labels
  // are checked here as well.
  const auto report = user_install().install_user_at(codex, claude);
  ASSERT_TRUE(report) << report.message();
  EXPECT_EQ(report->root, codex.parent_path());
  ASSERT_EQ(report->actions.size(), 2u);
  EXPECT_EQ(report->actions[0], (std::pair{codex.string(), a::AdapterAction::created()}));
  EXPECT_EQ(report->actions[1], (std::pair{claude.string(), a::AdapterAction::created()}));
  // The text is compared byte for byte: servers in the order they were added, headers and tool
  // approvals as sections of their own, one blank line between sections and a single line feed at
  // the end.
  EXPECT_EQ(read(codex),
            "[mcp_servers.olvet]\nurl = \"http://127.0.0.1:7977/mcp\"\n\n[mcp_servers.olvet.http_headers]\n"
            "\"Authorization\" = \"Bearer one\"\n\n[mcp_servers.olvet.tools.olvet_candidates]\napproval_mode = "
            "\"approve\"\n\n[mcp_servers.morvex]\nurl = \"http://127.0.0.1:7978/mcp\"\n\n"
            "[mcp_servers.morvex.http_headers]\n\"Authorization\" = \"Bearer two\"\n");
  // Compared as parsed values, so spacing and key order do not matter. The approved tool leaves no
  // trace in this file; it is written for Codex only.
  EXPECT_EQ(Json::parse(read(claude)),
            Json::parse(R"({"mcpServers":{"morvex":{"headers":{"Authorization":"Bearer two"},"type":"http","url":")" +
                        kMorvexUrl + R"("},"olvet":{"headers":{"Authorization":"Bearer one"},"type":"http","url":")" +
                        kOlvetUrl + R"("}}})"));
  // The files carry tokens: the owner's alone.
  EXPECT_EQ(fs::status(codex).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(fs::status(claude).permissions() & fs::perms::all, fs::perms(0600));
  // Running again over its own output must find nothing to do, or each start would rewrite the
  // user's files.
  EXPECT_EQ(install(), (std::vector{a::AdapterAction::unchanged(), a::AdapterAction::unchanged()}));
}

TEST_F(UserInstall, EditsTheUsersCodexTextInPlace) {
  // The command is a full path while the superseded transport says plain `olvet`. It is owned all
  // the same, so the section is replaced and not skipped as foreign.
  const std::string mine = "# my settings\nmodel = \"o3\"\n\n[mcp_servers.olvet]\ncommand = \"/usr/local/bin/olvet\"\n"
                           "args = [\"mcp\"]\n\n[profiles.fast] # a comment of mine\nmodel = \"mini\"\n";
  write(codex, mine);
  // Opened to other readers first, so that the check for 0600 below proves the mode was changed
  // and not merely kept.
  fs::permissions(codex, fs::perms(0644));
  EXPECT_EQ(install()[0], a::AdapterAction::updated());
  const std::string text = read(codex);
  // `rfind(prefix, 0) == 0` is a test for a prefix. It shows that the section was replaced where
  // it stood, with the comment and the setting ahead of it intact.
  EXPECT_EQ(text.rfind("# my settings\nmodel = \"o3\"\n\n[mcp_servers.olvet]\nurl = ", 0), 0u) << text;
  // A server that had no section is appended after the user's last one, and the comment behind the
  // `[profiles.fast]` header survives.
  EXPECT_NE(text.find("\n[profiles.fast] # a comment of mine\nmodel = \"mini\"\n\n[mcp_servers.morvex]\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("command"), std::string::npos);
  EXPECT_EQ(fs::status(codex).permissions() & fs::perms::all, fs::perms(0600)) << "tightened";

  // The Claude file is `updated` as well because the install above created it with both entries.
  EXPECT_EQ(remove(), (std::vector{a::AdapterAction::updated(), a::AdapterAction::updated()}));
  // The result is the user's text without any `olvet` section: the command entry that the install
  // replaced is not brought back.
  EXPECT_EQ(read(codex), "# my settings\nmodel = \"o3\"\n\n[profiles.fast] # a comment of mine\nmodel = \"mini\"\n");
  // The emptied `mcpServers` object stays in place.
  EXPECT_EQ(Json::parse(read(claude)), Json::parse(R"({"mcpServers":{}})"));
  // The files exist but hold nothing of ours, which is `unchanged`; `skipped` with "not present"
  // is for a missing file.
  EXPECT_EQ(remove(), (std::vector{a::AdapterAction::unchanged(), a::AdapterAction::unchanged()}));

  // An owned entry written inline: the file is rewritten whole, still valid.
  write(codex, "mcp_servers = { olvet = { url = \"http://127.0.0.1:7977/mcp?x=1\" } }\n");
  EXPECT_EQ(install()[0], a::AdapterAction::updated());
  // The layout of a file rewritten whole is not fixed here, so the check reads values and not
  // text.
  auto parsed = base::toml::toml_value::parse_document(read(codex));
  ASSERT_TRUE(parsed) << read(codex);
  // The query `?x=1` is gone: the owned entry now holds exactly the configured URL.
  EXPECT_EQ(*parsed->find("mcp_servers")->table()->find("olvet")->table()->find("url")->string(), kOlvetUrl);
  // An inline `mcp_servers` without our entries: appending sections would not parse.
  write(codex, "mcp_servers = {}\n");
  EXPECT_EQ(install()[0], a::AdapterAction::updated());
  EXPECT_TRUE(base::toml::toml_value::parse_document(read(codex))) << read(codex);
}

TEST_F(UserInstall, ForeignAndBrokenFilesAreSkipped) {
  // In the first case only `morvex` is foreign, yet `olvet` is not added either: one entry that is
  // not ours leaves the whole file alone. The others go from an entry of the wrong type up to a
  // text that is not UTF-8.
  struct Case {
    std::string codex_text, codex_reason;
  } cases[] = {
      {"[mcp_servers.morvex]\ncommand = \"npx\"\nargs = [\"other-morvex\"]\n",
       "Codex already has a non-owned `morvex` MCP server; leaving it untouched"},
      {"[mcp_servers]\nolvet = 3\n", "Codex already has a non-owned `olvet` MCP server; leaving it untouched"},
      {"mcp_servers = [1]\n", "Codex `mcp_servers` is not a table"},
      {"[mcp\n", codex.string() + " is not parseable TOML"},
      {"bad = \"\xFF\"\n", codex.string() + " could not be read: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    write(codex, c.codex_text);
    // Removed in each round, so that the second action is `created` every time and not `unchanged`
    // from the second round on.
    fs::remove(claude);
    const auto acts = install();
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[0], a::AdapterAction::skipped(c.codex_reason)) << c.codex_text;
    // Skipping must leave even a broken file byte for byte as it was.
    EXPECT_EQ(read(codex), c.codex_text);
    EXPECT_EQ(acts[1], a::AdapterAction::created()) << "the other file is still handled";
  }
  // From here the Codex file is in order again and is written by the installs below; only the
  // action at index 1 is looked at.
  fs::remove(codex);
  // `[]` is valid JSON but has no object at the top, and it gets the same reason as the cut-off
  // `{`.
  struct ClaudeCase {
    std::string text, reason;
  } claude_cases[] = {
      {"[]", claude.string() + " is not parseable JSON"},
      {"{", claude.string() + " is not parseable JSON"},
      {R"({"mcpServers":[]})", "Claude `mcpServers` is not an object"},
      {R"({"mcpServers":{"olvet":{"type":"http","url":"http://elsewhere/mcp"}}})",
       "Claude already has a non-owned `olvet` MCP server; leaving it untouched"},
  };
  for (const ClaudeCase& c : claude_cases) {
    write(claude, c.text);
    EXPECT_EQ(install()[1], a::AdapterAction::skipped(c.reason)) << c.text;
    EXPECT_EQ(read(claude), c.text);
  }
  // A directory in place of the file, and a FIFO: never read to the end, never replaced.
  fs::remove(claude);
  fs::create_directories(claude);
  // The reason ends with the system's own text for the failed read.
  EXPECT_EQ(install()[1], a::AdapterAction::skipped(claude.string() + " could not be read: Is a directory"));
  fs::remove(claude);
  // Opening a FIFO for reading blocks until a writer comes, and none does here. An installer that
  // opened it in the ordinary way would hang this test.
  ASSERT_EQ(::mkfifo(claude.c_str(), 0600), 0);
  EXPECT_EQ(install()[1], a::AdapterAction::skipped(claude.string() + " could not be read: not a regular file"));
  fs::remove(claude);

  // Removal: missing files, foreign entries kept.
  fs::remove_all(codex.parent_path());
  EXPECT_EQ(remove(), (std::vector{a::AdapterAction::skipped("not present"), a::AdapterAction::skipped("not present")}));
  // The entry has our name but another command. The name alone does not make it ours, so removal
  // reports `unchanged` where an install would report `skipped`.
  write(claude, R"({"mcpServers":{"olvet":{"command":"npx","args":[]}}})");
  EXPECT_EQ(remove()[1], a::AdapterAction::unchanged());
  EXPECT_NE(read(claude).find("npx"), std::string::npos);
}

TEST_F(UserInstall, SupersededAndLooseEntriesAreOwned) {
  // Two kinds of older entry in one file: the superseded command itself, and our own address with
  // a query behind it.
  write(codex, "[mcp_servers.olvet]\ncommand = \"olvet\"\nargs = [\"mcp\"]\n\n[mcp_servers.morvex]\nurl = \"" + kMorvexUrl +
                   "?root=/r\"\n");
  EXPECT_EQ(install()[0], a::AdapterAction::updated());
  // Both leftovers must be gone, since the sections are rewritten from the current settings and
  // not merged with the old ones.
  EXPECT_EQ(read(codex).find("?root"), std::string::npos);
  EXPECT_EQ(read(codex).find("command"), std::string::npos);
}

TEST_F(UserInstall, WriteFailuresEndTheOperation) {
  // A regular file stands where the directory should be, so creating the directory cannot succeed.
  write(tmp.path / "file", "x");
  const auto failed = user_install().install_user_at(tmp.path / "file" / "config.toml", claude);
  // A failed write makes the result itself an error, whereas an unsuitable file only yields a
  // `skipped` action within a good report.
  ASSERT_FALSE(failed);
  // Only the start is compared; what follows the colon is the reason given by the system.
  EXPECT_EQ(failed.message().rfind("failed to create " + (tmp.path / "file").string() + ": ", 0), 0u) << failed.message();
  EXPECT_FALSE(fs::exists(claude)) << "the Claude Code file is not touched";
}

TEST_F(UserInstall, ProjectEntries) {
  const fs::path project = tmp.path / "proj";
  fs::create_directories(project);
  const std::string key = project.string();
  // The configured URL carries `?root=` while the entry found in the file below has none; both are
  // recognised as ours.
  const a::HostInstall project_install =
      a::HostInstall("olvet").server(a::HostServer::http("olvet", kOlvetUrl + "?root=" + key).header("Authorization", "Bearer one"));

  // A key with a trailing "/" is the one used; a second equivalent key is cleaned.
  write(claude, R"({"projects":{")" + key + R"(/":{"allowedTools":[]},")" + key +
                    R"(//":{"mcpServers":{"olvet":{"type":"http","url":")" + kOlvetUrl + R"("}},"x":1}}})");
  auto report = project_install.install_user_project_at(claude, project);
  ASSERT_TRUE(report) << report.message();
  // The label shows the key as the file spells it, with its trailing slash, and not the directory
  // as it was passed in.
  EXPECT_EQ(report->actions[0].first, claude.string() + " [" + key + "/]");
  EXPECT_EQ(report->actions[0].second, a::AdapterAction::updated());
  Json doc = Json::parse(read(claude));
  EXPECT_EQ(doc["projects"][key + "/"]["mcpServers"]["olvet"]["url"], kOlvetUrl + "?root=" + key);
  // The field `x` belongs to the user, so the entry stays and only our server is taken out of it.
  EXPECT_EQ(doc["projects"][key + "//"], Json::parse(R"({"mcpServers":{},"x":1})")) << "cleaned, kept";
  // The surplus key was cleaned by the first run, so the second finds nothing left to change.
  EXPECT_EQ(project_install.install_user_project_at(claude, project)->actions[0].second, a::AdapterAction::unchanged());

  auto removed = project_install.remove_user_project_at(claude, project);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->actions[0].second, a::AdapterAction::updated());
  EXPECT_EQ(Json::parse(read(claude))["projects"][key + "/"]["mcpServers"], Json::object());

  // No key names the directory: unchanged, labelled with its scope key.
  write(claude, R"({"projects":{}})");
  removed = project_install.remove_user_project_at(claude, project);
  EXPECT_EQ(removed->actions[0], (std::pair{claude.string() + " [" + key + "]", a::AdapterAction::unchanged()}));

  // The cases go down level by level: the document, `projects`, the project's entry and its
  // `mcpServers`. Each wrong type has its own reason, and the text stays as it was.
  struct Case {
    std::string text, reason;
  } cases[] = {
      {R"({"projects":[]})", "Claude `projects` is not an object"},
      {R"({"projects":{")" + key + R"(":3}})", "Claude project entry for " + key + " is not an object"},
      {R"({"projects":{")" + key + R"(":{"mcpServers":"x"}}})", "Claude `mcpServers` for project " + key + " is not an object"},
      {"[]", claude.string() + " is not parseable JSON"},
  };
  for (const Case& c : cases) {
    write(claude, c.text);
    EXPECT_EQ(project_install.install_user_project_at(claude, project)->actions[0].second, a::AdapterAction::skipped(c.reason));
    EXPECT_EQ(read(claude), c.text);
  }
  fs::remove(claude);
  EXPECT_EQ(project_install.install_user_project_at(claude, project)->actions[0].second, a::AdapterAction::created());
}

// The keys are handed to the free function directly, so Windows spellings can be tested without
// such paths existing on disk.
TEST(UserInstallProjects, VerbatimKeysLeftEmptyAreDeleted) {
  base_test::TempDir tmp;
  const fs::path claude = tmp.path / "c.json";
  const a::HostServer olvet = a::HostServer::http("olvet", kOlvetUrl);
  ASSERT_TRUE(base::atomic_file::write_file_atomic(
                  claude, R"({"projects":{"\\\\?\\C:\\r":{"mcpServers":{"olvet":{"type":"http","url":")" + kOlvetUrl +
                              R"("}}},"\\\\?\\":{"mcpServers":{}},"C:\\r":{"mcpServers":{"olvet":{"type":"http","url":")" + kOlvetUrl +
                              R"("}}}}})")
                  .ok());
  auto result = a::remove_claude_project_config({olvet}, claude, {"\\\\?\\C:\\r", "\\\\?\\", "C:\\r"});
  ASSERT_TRUE(result);
  // An empty optional means that the file was handled; when it was skipped, the optional holds
  // that action, as the last check shows.
  EXPECT_FALSE(*result);
  // Of the three keys, the two that begin with `\\?\` disappear, one emptied by this call and one
  // empty before it. The plain `C:\r` is kept with an empty `mcpServers`.
  EXPECT_EQ(Json::parse(base::atomic_file::read_file(claude).value_or("")),
            Json::parse(R"({"projects":{"C:\\r":{"mcpServers":{}}}})"));
  EXPECT_EQ(a::remove_claude_project_config({olvet}, tmp.path / "none.json", {"x"})->value(),
            a::AdapterAction::skipped("not present"));
}

}  // namespace
