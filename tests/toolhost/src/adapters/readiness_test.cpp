// The readiness report: each file's fact, and every pair of user and repository states
// to its result and actions.
#include "toolhost/src/adapters/readiness.hpp"

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "toolhost/src/adapters/host_model.hpp"

namespace {

namespace fs = std::filesystem;
namespace a = toolhost::adapters;

// Has no query, so the tests can add "?root=..." and see that the entry still matches.
const std::string kUrl = "http://127.0.0.1:7977/mcp";

// The first server also accepts an older URL as its own through supersedes, and the second accepts
// only its current one. The order matters, because the facts below name the first server that
// fails.
std::vector<a::HostServer> servers() {
  return {a::HostServer::http("olvet", kUrl).add_supersedes(a::HttpTransport{{}, "http://old/mcp"}),
          a::HostServer::http("morvex", "http://127.0.0.1:7978/mcp")};
}

TEST(HostReadiness, Facts) {
  base_test::TempDir tmp;
  const fs::path file = tmp.path / "f";
  // A null text stands for a missing file. The first call removes a file that was never there,
  // which fs::remove reports as false and not as an error.
  auto claude = [&](const char* text) {
    if (text) {
      EXPECT_TRUE(base::atomic_file::write_file_atomic(file, text).ok());
    } else {
      fs::remove(file);
    }
    return a::inspect_claude_config(file, servers());
  };
  const std::string p = file.string();
  // A missing file is absent without a detail. That tells it apart from a file that exists but
  // lacks the servers, which is absent with one.
  EXPECT_EQ(claude(nullptr), (a::HostConfigFact{"absent", p, std::nullopt}));
  EXPECT_EQ(claude("{"), (a::HostConfigFact{"unreadable", p, "not parseable JSON"}));
  // Valid JSON of the wrong shape is absent, not unreadable. A top-level array and an mcpServers
  // array both get the same detail as a missing key.
  EXPECT_EQ(claude("[]"), (a::HostConfigFact{"absent", p, "missing mcpServers"}));
  EXPECT_EQ(claude(R"({"mcpServers":[]})"), (a::HostConfigFact{"absent", p, "missing mcpServers"}));
  // The olvet entry holds the superseded URL and passes, so the check goes on to morvex, which is
  // not there.
  EXPECT_EQ(claude(R"({"mcpServers":{"olvet":{"type":"http","url":"http://old/mcp"}}})"),
            (a::HostConfigFact{"drifted", p, "missing morvex MCP server"}));
  // Both entries are wrong here, but only olvet is named, since the first failing server decides
  // the detail.
  EXPECT_EQ(claude(R"({"mcpServers":{"olvet":{"type":"http","url":"http://else/mcp"},"morvex":{}}})"),
            (a::HostConfigFact{"drifted", p, "olvet exists but is not owned/current"}));
  // The part of the URL after "?" is not compared, so a root parameter does not make the entry
  // drift.
  EXPECT_EQ(claude(R"({"mcpServers":{"olvet":{"type":"http","url":"http://127.0.0.1:7977/mcp?root=/r"},
                      "morvex":{"type":"http","url":"http://127.0.0.1:7978/mcp"}}})"),
            (a::HostConfigFact{"current", p, std::nullopt}));

  // Unlike the lambda above, this takes no null. It writes to the same file, so the path p in the
  // expected facts stays the same.
  auto codex = [&](const char* text) {
    EXPECT_TRUE(base::atomic_file::write_file_atomic(file, text).ok());
    return a::inspect_codex_config(file, servers());
  };
  EXPECT_EQ(codex("[x"), (a::HostConfigFact{"unreadable", p, "not parseable TOML"}));
  EXPECT_EQ(codex("mcp_servers = [1]"), (a::HostConfigFact{"absent", p, "missing mcp_servers"}));
  // mcp_servers is a table here, so its olvet key counts as present. A value that is not a table
  // makes it drifted, not absent.
  EXPECT_EQ(codex("[mcp_servers]\nolvet = 1"), (a::HostConfigFact{"drifted", p, "olvet exists but is not owned/current"}));
  // A superseded URL is reported as current, so that state means the entry is owned and not that
  // it equals what an install would write.
  EXPECT_EQ(codex("[mcp_servers.olvet]\nurl = \"http://old/mcp\"\n[mcp_servers.morvex]\nurl = \"http://127.0.0.1:7978/mcp\""),
            (a::HostConfigFact{"current", p, std::nullopt}));
  // With no servers to look for, nothing can be missing or foreign, and the fact is current.
  EXPECT_EQ(a::inspect_codex_config(file, {}), (a::HostConfigFact{"current", p, std::nullopt}));
}

TEST(HostReadiness, Results) {
  // The path is the same in every fact, so the rows differ only by state and detail.
  auto f = [](const char* state, std::optional<std::string> detail = std::nullopt) {
    return a::HostConfigFact{state, "/p", std::move(detail)};
  };
  struct Case {
    a::HostConfigFact user, repo;
    std::string result, source;
    bool configured;
    std::optional<std::string> primary, secondary;
    // Equals repo except when the user state is current and the repository is drifted or
    // unreadable. The state then becomes shadowed, with the repository's own detail if it has one
    // ("missing olvet MCP server") and a fixed sentence if not.
    a::HostConfigFact repo_after;
  } cases[] = {
      {f("current"), f("current"), "configured_both", "both", true, std::nullopt, "Add shared repository setup", f("current")},
      {f("current"), f("absent"), "configured_globally", "user", true, std::nullopt, "Add shared repository setup", f("absent")},
      {f("current"), f("drifted", "missing olvet MCP server"), "repository_override_blocks_global", "repository", false,
       "Repair repository setup", "Remove repository override or add shared repository setup",
       f("shadowed", "missing olvet MCP server")},
      {f("current"), f("unreadable"), "repository_override_blocks_global", "repository", false, "Repair repository setup",
       "Remove repository override or add shared repository setup",
       f("shadowed", "repository adapter overrides the current user/global registration")},
      {f("unreadable", "not parseable JSON"), f("current"), "configured_repository", "repository", true, std::nullopt,
       std::nullopt, f("current")},
      {f("absent"), f("absent"), "setup_required", "none", false, "Set up this repo for agents", "Register user-wide setup",
       f("absent")},
      {f("drifted"), f("shadowed"), "setup_required", "none", false, "Set up this repo for agents", "Register user-wide setup",
       f("shadowed")},
  };
  // A current repository wins over an unreadable user file and needs no action. When the user file
  // is not current either, a drifted or shadowed repository asks for setup just as an absent one
  // does, and its fact passes through unchanged.
  for (const Case& c : cases) {
    const a::HostReadinessReport r = a::build_readiness("Codex", c.user, c.repo);
    EXPECT_EQ(r.host, "Codex");
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.effective_source, c.source) << c.result;
    EXPECT_EQ(r.configured, c.configured) << c.result;
    EXPECT_EQ(r.primary_action, c.primary) << c.result;
    EXPECT_EQ(r.secondary_action, c.secondary) << c.result;
    EXPECT_EQ(r.repository_adapter, c.repo_after) << c.result;
    // The user fact is reported as it came in, whatever the result, so a detail such as "not
    // parseable JSON" still reaches the reader.
    EXPECT_EQ(r.user_registration, c.user);
    // The report is built from a host name and two file facts, so it claims nothing about whether
    // a server answers.
    EXPECT_EQ(r.connectivity, "unchecked");
  }
}

TEST(HostReadiness, BothHostsOfARepository) {
  base_test::TempDir tmp;
  const fs::path root = tmp.path / "r";
  fs::create_directories(root / ".codex");
  a::HostServer codex_only = a::HostServer::http("olvet", kUrl + "?root=" + root.string());
  // Keeps the repository server away from Claude Code, so the two reports must come out
  // differently.
  codex_only.hosts = {a::Host::Codex};
  const a::HostInstall repo = a::HostInstall("olvet").server(codex_only);
  // The entry written to claude.json below has no Authorization header, yet Claude Code is still
  // expected to be configured. A missing header alone does not make the entry drift.
  const a::HostInstall user = a::HostInstall("olvet").server(a::HostServer::http("olvet", kUrl).header("Authorization", "Bearer t"));
  ASSERT_TRUE(base::atomic_file::write_file_atomic(tmp.path / "claude.json",
                                                   R"({"mcpServers":{"olvet":{"type":"http","url":")" + kUrl + R"("}}})")
                  .ok());
  // This is the only file in the repository folder. There is no .mcp.json, so Claude Code has
  // nothing but its user file.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(root / ".codex" / "config.toml",
                                                   "[mcp_servers.olvet]\nurl = \"" + kUrl + "?root=" + root.string() + "\"\n")
                  .ok());
  // The Codex path comes before the Claude Code path, while the reports come back with Claude Code
  // first.
  const auto reports = repo.readiness_at_with_user_install(user, root, tmp.path / "codex.toml", tmp.path / "claude.json");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].host, "Claude Code");
  // The user registration alone for Claude Code; the repository for Codex.
  EXPECT_EQ(reports[0].result, "configured_globally");
  EXPECT_EQ(reports[1].host, "Codex");
  EXPECT_EQ(reports[1].result, "configured_repository");
  // codex.toml was never written, so the user fact is absent without a detail, and the repository
  // alone makes Codex configured.
  EXPECT_EQ(reports[1].user_registration, (a::HostConfigFact{"absent", (tmp.path / "codex.toml").string(), std::nullopt}));
}

}  // namespace
