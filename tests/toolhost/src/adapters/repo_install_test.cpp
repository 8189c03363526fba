// Repository installation over a real repository folder: the seven files and their
// actions, a second run unchanged, the user's entries never touched, and each file that
// is not what a step expects left byte for byte.
#include "toolhost/src/adapters/repo_install.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace a = toolhost::adapters;
using base::json::Json;

// The query lets a test put the same address with another root on disk and see it recognised as
// owned.
const std::string kUrl = "http://127.0.0.1:7977/mcp?root=/r";

// One header and two approved tools give four Codex tables, so the tests can remove or change one
// part at a time. The superseded stdio command is a second way to recognise an entry as owned.
a::HostServer server(a::HostSet hosts = a::all_hosts()) {
  a::HostServer s = a::HostServer::http("olvet", kUrl)
                        .header("Authorization", "Bearer t")
                        .approve_tool("olvet_candidates")
                        .approve_tool("olvet_status")
                        .add_supersedes(a::StdioTransport{"olvet", {"mcp"}});
  s.hosts = std::move(hosts);
  return s;
}

// Carries one thing for each kind of file: a server, a permission, a hook and a markdown block. A
// run therefore has something to do at every step.
a::HostInstall install(a::HostSet hosts = a::all_hosts()) {
  return a::HostInstall("olvet")
      .server(server(std::move(hosts)))
      .add_claude_allow("Bash(cargo test:*)")
      .claude_hook("PreToolUse", "Bash", "olvet agent-guard")
      .set_managed_markdown_body("Use the tools.")
      .set_managed_markdown_markers("<!-- olvet:begin -->", "<!-- olvet:end -->");
}

// Gives each test a fresh repository folder, with paths relative to its root. The helpers turn
// failures into values the tests can compare, while the EXPECTs inside them still record the
// failure.
class RepoInstall : public ::testing::Test {
 protected:
  base_test::TempDir tmp;
  // Built from tmp, so it has to stay declared after it: members are initialised in declaration
  // order.
  fs::path root = tmp.path / "repo";
  void SetUp() override {
    fs::create_directories(root / ".git");
    // The stream is a temporary, closed and flushed at the end of the statement, before any
    // install looks at the folder.
    std::ofstream(root / ".git" / "HEAD") << "ref: refs/heads/main\n";
  }
  std::string read(const std::string& rel) { return base::atomic_file::read_file(root / rel).value_or("<none>"); }
  void write(const std::string& rel, const std::string& text) {
    // Lets a test write .codex/config.toml or the like before any run has made the folder.
    fs::create_directories((root / rel).parent_path());
    ASSERT_TRUE(base::atomic_file::write_file_atomic(root / rel, text).ok());
  }
  // An empty start means the root itself. Whatever the start, the report must name the repository
  // root. A failed install gives an empty list after the EXPECT has recorded it.
  a::ActionList run(const a::HostInstall& i, const fs::path& start = {}) {
    auto report = a::install_repo(i, start.empty() ? root : start);
    EXPECT_TRUE(report) << report.message();
    if (!report) return {};
    EXPECT_EQ(report->root, root);
    return report->actions;
  }
  // A name that is not in the list becomes skipped("not reported"), a reason no test expects, so a
  // dropped step fails the comparison.
  a::AdapterAction action_of(const a::ActionList& actions, const std::string& name) {
    for (const auto& [n, act] : actions) {
      if (n == name) return act;
    }
    return a::AdapterAction::skipped("not reported");
  }
};

TEST_F(RepoInstall, CreatesSevenFilesThenChangesNothing) {
  fs::create_directories(root / "sub" / "deep");
  // Starts two folders down, so the install has to climb to the folder that holds .git. The files
  // are then read from the root.
  const a::ActionList first = run(install(), root / "sub" / "deep");
  const std::vector<std::string> names = {".mcp.json",          ".codex/config.toml", ".codex/.gitignore",
                                          ".claude/settings.local.json", ".claude/.gitignore", "CLAUDE.md",
                                          "AGENTS.md"};
  // Has to be an ASSERT, since the loop below indexes both lists by the same position.
  ASSERT_EQ(first.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(first[i].first, names[i]);
    EXPECT_EQ(first[i].second, a::AdapterAction::created()) << names[i];
  }
  // This run starts at the root instead, and finding everything unchanged shows that both starts
  // lead to the same files.
  for (const auto& [name, act] : run(install())) EXPECT_EQ(act, a::AdapterAction::unchanged()) << name;

  EXPECT_EQ(read(".mcp.json"), "{\n  \"mcpServers\": {\n    \"olvet\": {\n      \"headers\": {\n        \"Authorization\": "
                               "\"Bearer t\"\n      },\n      \"type\": \"http\",\n      \"url\": \"" +
                                   kUrl + "\"\n    }\n  }\n}\n");
  // The renderer ends each table with a blank line, but the file ends with a single newline.
  EXPECT_EQ(read(".codex/config.toml"),
            "[mcp_servers.olvet]\nurl = \"" + kUrl +
                "\"\n\n[mcp_servers.olvet.http_headers]\n\"Authorization\" = \"Bearer t\"\n\n"
                "[mcp_servers.olvet.tools.olvet_candidates]\napproval_mode = \"approve\"\n\n"
                "[mcp_servers.olvet.tools.olvet_status]\napproval_mode = \"approve\"\n");
  EXPECT_EQ(read(".claude/settings.local.json"),
            "{\n  \"hooks\": {\n    \"PreToolUse\": [\n      {\n        \"hooks\": [\n          {\n            \"command\": "
            "\"olvet agent-guard\",\n            \"type\": \"command\"\n          }\n        ],\n        \"matcher\": "
            "\"Bash\"\n      }\n    ]\n  },\n  \"permissions\": {\n    \"allow\": [\n      \"Bash(cargo test:*)\"\n    ]\n  }\n}\n");
  EXPECT_EQ(read(".codex/.gitignore"), "config.toml\n");
  // This line does not come from install(): nothing in the helper names it.
  EXPECT_EQ(read(".claude/.gitignore"), "scheduled_tasks.lock\n");
  EXPECT_EQ(read("CLAUDE.md"), "<!-- olvet:begin -->\nUse the tools.\n<!-- olvet:end -->\n");
}

TEST_F(RepoInstall, ServersForOneHostOnly) {
  // Nothing for Codex and no file: skipped, while the ignore file (and .codex) appear.
  a::ActionList claude_only = run(install({a::Host::ClaudeCode}));
  // The step had nothing to write and left no empty file behind, which is reported as skipped and
  // not as unchanged.
  EXPECT_EQ(action_of(claude_only, ".codex/config.toml"), a::AdapterAction::skipped("no file after write"));
  EXPECT_EQ(action_of(claude_only, ".codex/.gitignore"), a::AdapterAction::created());

  // Now meant for Codex alone: the Claude Code entry goes, the Codex one stays current.
  write(".codex/config.toml", "# mine\n[other]\nk = 1\n");
  // .mcp.json still holds the olvet entry from the first run. Since the server is no longer meant
  // for Claude Code, that owned entry is taken out, but the file and its empty mcpServers object
  // remain.
  const a::ActionList codex_only = run(install({a::Host::Codex}));
  EXPECT_EQ(action_of(codex_only, ".mcp.json"), a::AdapterAction::updated());
  EXPECT_EQ(read(".mcp.json"), "{\n  \"mcpServers\": {}\n}\n");
  // The block goes after the user's text with one blank line between. Only the start is compared,
  // and the whole file is printed on failure.
  EXPECT_EQ(read(".codex/config.toml").rfind("# mine\n[other]\nk = 1\n\n[mcp_servers.olvet]\n", 0), 0u)
      << read(".codex/config.toml");

  // And back to Claude Code alone: the Codex block is removed, the user's text stays.
  run(install({a::Host::ClaudeCode}));
  // The separating blank line goes with the block, so adding and removing it brings back exactly
  // the text the user had.
  EXPECT_EQ(read(".codex/config.toml"), "# mine\n[other]\nk = 1\n");
}

TEST_F(RepoInstall, OwnedEntriesAreRefreshedAndTheUsersLeftAlone) {
  // The entry has our URL and the same keys, and differs only in the token. "mine" and "keep"
  // belong to the user.
  write(".mcp.json", R"({"mcpServers":{"olvet":{"type":"http","url":")" + kUrl +
                         R"(","headers":{"Authorization":"Bearer other"}},"mine":{"command":"x","args":[]}},"keep":1})");
  // Another root and a tool table that install() does not ask for: the entry is ours but out of
  // date.
  write(".codex/config.toml",
        "[mcp_servers.olvet]\nurl = \"http://127.0.0.1:7977/mcp?root=/old\"\n\n[mcp_servers.olvet.tools.x]\n"
        "approval_mode = \"approve\"\n\n[profile]\nname = \"mine\"\n");
  const a::ActionList actions = run(install());
  // Current: the exact URL and keys; the header value is not compared.
  EXPECT_NE(read(".mcp.json").find("Bearer other"), std::string::npos);
  EXPECT_NE(read(".mcp.json").find("\"keep\": 1"), std::string::npos);
  EXPECT_NE(read(".mcp.json").find("\"mine\""), std::string::npos);
  // The block at a URL differing after "?" is owned: replaced in place, the later table kept.
  const std::string codex = read(".codex/config.toml");
  EXPECT_EQ(codex.find("root=/old"), std::string::npos) << codex;
  // The sub-table of the old tool goes with the block, so approvals no longer asked for do not
  // linger.
  EXPECT_EQ(codex.find("tools.x"), std::string::npos) << codex;
  EXPECT_TRUE(codex.ends_with("[profile]\nname = \"mine\"\n")) << codex;
  EXPECT_EQ(action_of(actions, ".codex/config.toml"), a::AdapterAction::updated());

  // An owned entry with a key of the user's is replaced whole.
  write(".mcp.json", R"({"mcpServers":{"olvet":{"type":"http","url":")" + kUrl + R"(","headers":{},"timeout":5}}})");
  // The timeout key makes the entry differ from ours while the URL still marks it as owned, so it
  // is rewritten whole and not merged key by key.
  run(install());
  EXPECT_EQ(read(".mcp.json").find("timeout"), std::string::npos);

  // Entries that match nothing of ours stay in both files, and nothing is said of them.
  write(".mcp.json", R"({"mcpServers":{"olvet":{"command":"npx","args":["their-olvet"]}}})");
  // Same name, but neither our URL nor the superseded command, so the entry is not owned.
  write(".codex/config.toml", "[mcp_servers.olvet]\ncommand = \"npx\"\nargs = [\"their-olvet\"]\n");
  const a::ActionList foreign = run(install());
  EXPECT_EQ(read(".codex/config.toml"), "[mcp_servers.olvet]\ncommand = \"npx\"\nargs = [\"their-olvet\"]\n");
  // Unchanged says only that the file kept its content. Here our server is not registered at all.
  EXPECT_EQ(action_of(foreign, ".codex/config.toml"), a::AdapterAction::unchanged());
  EXPECT_NE(read(".mcp.json").find("their-olvet"), std::string::npos);
}

TEST_F(RepoInstall, AMissingApprovalIsAppended) {
  // The block is up to date except that olvet_status is not approved. The header key is unquoted,
  // unlike in our own output, but it is the same key once parsed.
  write(".codex/config.toml", "[mcp_servers.olvet]\nurl = \"" + kUrl +
                                  "\"\n\n[mcp_servers.olvet.http_headers]\nAuthorization = \"Bearer t\"\n\n"
                                  "[mcp_servers.olvet.tools.olvet_candidates]\napproval_mode = \"approve\"\n");
  // One missing approval is enough for an update, and the new table comes last, after one blank
  // line.
  EXPECT_EQ(action_of(run(install()), ".codex/config.toml"), a::AdapterAction::updated());
  EXPECT_TRUE(read(".codex/config.toml")
                  .ends_with("approval_mode = \"approve\"\n\n[mcp_servers.olvet.tools.olvet_status]\n"
                             "approval_mode = \"approve\"\n"))
      << "[" << read(".codex/config.toml") << "]";
}

TEST_F(RepoInstall, HooksAndPermissionsMerge) {
  // The raw strings use the delimiter j because the text contains )" after Read(*, which would end
  // a plain raw string early.
  write(".claude/settings.local.json",
        R"j({"permissions":{"allow":["Read(*)","Bash(cargo test:*)"],"deny":["x"]},
            "hooks":{"PreToolUse":[{"matcher":"Edit","hooks":[{"type":"command","command":"olvet agent-guard"}]}],
                     "Stop":[]}})j");
  run(install());
  const Json doc = Json::parse(read(".claude/settings.local.json"));
  // The permission is already listed, so it is not added again, and the user's order is kept.
  EXPECT_EQ(doc["permissions"]["allow"], Json::parse(R"j(["Read(*)","Bash(cargo test:*)"])j"));
  EXPECT_EQ(doc["hooks"]["PreToolUse"].size(), 1u) << "the command stands under another matcher already";
  EXPECT_EQ(doc["permissions"]["deny"], Json::parse(R"(["x"])"));

  write(".claude/settings.local.json", R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"command":"mine"}]}]}})");
  // A group for Bash exists but lacks our command. The command joins that group after the user's
  // own hook, and no second Bash group is made.
  run(install());
  EXPECT_EQ(Json::parse(read(".claude/settings.local.json"))["hooks"]["PreToolUse"],
            Json::parse(R"([{"matcher":"Bash","hooks":[{"command":"mine"},{"command":"olvet agent-guard","type":"command"}]}])"));
}

TEST_F(RepoInstall, FilesThatAreNotWhatAStepExpectsAreSkipped) {
  struct Case {
    // The row of 300 nested arrays is balanced JSON, yet it is refused for its depth. The inline
    // and dotted olvet entries have no [mcp_servers.olvet] header line for the block replacement
    // to find. mcp_servers = 5 parses by itself, and clashes only once a table of that name is
    // added, so the outcome is parsed before it is written.
    std::string file, content, reason;
  } cases[] = {
      {".mcp.json", "[1]", ".mcp.json is not parseable JSON"},
      {".mcp.json", "{", ".mcp.json is not parseable JSON"},
      {".mcp.json", std::string(300, '[') + std::string(300, ']'), ".mcp.json is not parseable JSON"},
      {".mcp.json", R"({"mcpServers":[]})", ".mcp.json `mcpServers` is not an object"},
      {".codex/config.toml", "[a", ".codex/config.toml is not parseable TOML"},
      {".codex/config.toml", "[mcp_servers]\nolvet = { url = \"" + kUrl + "\" }\n",
       ".codex/config.toml `mcp_servers.olvet` is written as an inline table or with dotted keys; leaving it untouched"},
      {".codex/config.toml", "[mcp_servers]\nolvet.url = \"http://127.0.0.1:7977/mcp\"\n",
       ".codex/config.toml `mcp_servers.olvet` is written as an inline table or with dotted keys; leaving it untouched"},
      {".codex/config.toml", "mcp_servers = 5\n",
       ".codex/config.toml would not be parseable TOML after adding the servers; leaving it untouched"},
      {".claude/settings.local.json", "3", ".claude/settings.local.json is not parseable JSON"},
      {".claude/settings.local.json", R"({"permissions":[]})", "Claude `permissions` is not an object"},
      {".claude/settings.local.json", R"({"permissions":{"allow":{}}})", "Claude `permissions.allow` is not an array"},
      {".claude/settings.local.json", R"({"hooks":[]})", "Claude `hooks` is not an object"},
      {".claude/settings.local.json", R"({"hooks":{"PreToolUse":{}}})", "Claude `hooks.PreToolUse` is not an array"},
      {"CLAUDE.md", "caf\xE9", (tmp.path / "repo" / "CLAUDE.md").string() + " could not be read: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    write(c.file, c.content);
    const a::ActionList actions = run(install());
    EXPECT_EQ(action_of(actions, c.file), a::AdapterAction::skipped(c.reason)) << c.file << ": " << c.content;
    // A skipped file keeps its exact bytes, even when it was valid and only had the wrong shape.
    EXPECT_EQ(read(c.file), c.content) << c.file;
    EXPECT_EQ(actions.size(), 7u) << "the later steps run";
    // Each row has to start with its file absent or freshly written. The other files stay from
    // earlier runs.
    fs::remove(root / c.file);
  }
  // A directory in place of a file is read as unreadable, never replaced.
  fs::remove(root / ".mcp.json");
  // The runs for the other rows created .mcp.json again, so the file had to go before a directory
  // could take its name.
  fs::create_directories(root / ".mcp.json");
  // Read errors carry the full path and the system's text, while the parse errors above use the
  // path relative to the repository.
  EXPECT_EQ(action_of(run(install()), ".mcp.json"),
            a::AdapterAction::skipped((root / ".mcp.json").string() + " could not be read: Is a directory"));
}

TEST_F(RepoInstall, DirectoriesThatAreFiles) {
  // Both steps that need the folder skip with the same reason, and run() confirms that the install
  // as a whole still succeeds.
  write(".codex", "not a dir");
  const a::ActionList actions = run(install());
  const std::string reason = (root / ".codex").string() + " exists but is not a directory; leaving it untouched";
  EXPECT_EQ(action_of(actions, ".codex/config.toml"), a::AdapterAction::skipped(reason));
  EXPECT_EQ(action_of(actions, ".codex/.gitignore"), a::AdapterAction::skipped(reason));
  EXPECT_EQ(read(".codex"), "not a dir");

  fs::remove(root / ".codex");
  // The run above made .claude as a real folder with files in it, so plain remove would not do.
  fs::remove_all(root / ".claude");
  write(".claude", "file");
  // Called directly, because run() expects success. A file at .claude ends the whole install with
  // an error, whereas one at .codex only skips its steps.
  const auto stopped = a::install_repo(install(), root);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.message().rfind("failed to create " + (root / ".claude").string() + ": ", 0), 0u) << stopped.message();
  // The .codex steps come before the .claude ones, and nothing is rolled back. The folder can only
  // come from this run, as the file of that name was removed above.
  EXPECT_TRUE(fs::exists(root / ".codex" / ".gitignore")) << "the steps before stay";

  // Has no .git. As the search climbs, the check also relies on no folder above the temporary one
  // being a repository.
  base_test::TempDir outside;
  EXPECT_EQ(a::install_repo(install(), outside.path).message(), "not inside a git repository");
}

}  // namespace
