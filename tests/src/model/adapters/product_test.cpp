// The product's installer values (servers, headers, supersedes, the instruction block,
// hook and patterns), the user-level paths and tokens under the environment's cases,
// readiness, and the user and repository enabling flows over a temporary home.
#include "src/model/adapters/product.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "src/model/adapters/paths.hpp"
#include "src/model/adapters/repo_enable.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace ad = olvet::model::adapters;
namespace th = toolhost::adapters;
using base_test::EnvGuard;

std::string read(const fs::path& p) { return base::atomic_file::read_file(p).value_or("<none>"); }
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(p, text).ok());
}
// Only the nine permission bits are kept. A failed stat gives 0, so a missing file cannot pass a
// check for 0600.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(ProductServers, HeadersUrlsAndSupersededForms) {
  // The arguments are the command, the token and the root to pin; this server has neither token
  // nor pin.
  const th::HostServer bare = ad::olvet_server("/usr/bin/olvet", std::nullopt, std::nullopt);
  EXPECT_EQ(bare.name, "olvet");
  EXPECT_EQ(bare.transport, (th::HostTransport{th::HttpTransport{{}, "http://127.0.0.1:7977/mcp"}}))
      << "no token: no Authorization header at all";
  EXPECT_EQ(bare.approved_tools, (std::vector<std::string>{"olvet_candidates"}));
  EXPECT_EQ(bare.hosts, th::all_hosts());
  // The superseded forms carry no header, and the stdio ones are built from the command that was
  // passed in. For olvet there are two of those, with and without --hub; morvex below has one.
  EXPECT_EQ(bare.supersedes, (std::vector<th::HostTransport>{th::HttpTransport{{}, "http://127.0.0.1:7977/mcp"},
                                                             th::StdioTransport{"/usr/bin/olvet", {"mcp"}},
                                                             th::StdioTransport{"/usr/bin/olvet", {"mcp", "--hub"}}}));

  // The token "t0k" becomes the header value "Bearer t0k". The root goes into the query
  // percent-encoded, but with its slashes kept: "/work/my repo" becomes "/work/my%20repo".
  const th::HostServer pinned = ad::morvex_server("morvex", "t0k", fs::path("/work/my repo"));
  EXPECT_EQ(pinned.name, "morvex");
  EXPECT_EQ(pinned.transport, (th::HostTransport{th::HttpTransport{
                                  {{"Authorization", "Bearer t0k"}}, "http://127.0.0.1:7978/mcp?root=/work/my%20repo"}}));
  EXPECT_EQ(pinned.approved_tools, (std::vector<std::string>{"morvex_generate"}));
  EXPECT_EQ(pinned.supersedes, (std::vector<th::HostTransport>{th::HttpTransport{{}, "http://127.0.0.1:7978/mcp"},
                                                               th::StdioTransport{"morvex", {"mcp"}}}))
      << "the superseded URL is always the unpinned default";
}

TEST(ProductServers, TheInstaller) {
  const th::HostInstall install = ad::host_install("o", "m", "a", std::nullopt, fs::path("/r"));
  EXPECT_EQ(install.name, "olvet");
  ASSERT_EQ(install.servers.size(), 2u);
  // A server built by itself is meant for all hosts, as the test above shows; in this install with
  // a pinned root both are narrowed to Codex.
  for (const auto& server : install.servers) EXPECT_EQ(server.hosts, th::HostSet{th::Host::Codex}) << server.name;
  // Apart from the narrowed hosts, the entry must equal what olvet_server gives for command "o",
  // token "a" and root "/r". Building it by the same function keeps this check valid when other
  // fields of a server change.
  EXPECT_EQ(install.servers[0], [] {
    auto s = ad::olvet_server("o", "a", fs::path("/r"));
    s.hosts = {th::Host::Codex};
    return s;
  }());
  ASSERT_TRUE(install.managed_markdown_body);
  // This is a count of bytes, so any edit to the instruction text must change the number here too.
  // The start and end checks below then show that the right text has that length.
  EXPECT_EQ(install.managed_markdown_body->size(), 853u);
  EXPECT_EQ(*install.managed_markdown_body, ad::kManagedMarkdownBody);
  EXPECT_TRUE(install.managed_markdown_body->starts_with("This repository is managed by Olvet and mapped by MORVEX."));
  EXPECT_TRUE(install.managed_markdown_body->ends_with("Then tell the user which server must be enabled."));
  // Removal finds the block by this same pair, so changing the markers would leave the blocks
  // already written in users' files without a match.
  EXPECT_EQ(install.markers(), (std::pair<std::string, std::string>{"<!-- olvet:begin -->", "<!-- olvet:end -->"}));
  EXPECT_TRUE(install.backup_markdown);
  EXPECT_EQ(install.claude_hooks, (std::vector<th::ClaudeHook>{{"PreToolUse", "Bash", "olvet agent-guard"}}));
  // "Bash(*)" is never written: it would let the agent run any shell command unasked.
  EXPECT_EQ(install.claude_allow, (std::vector<std::string>{"Bash(cargo test:*)", "PowerShell(vessik check *)",
                                                            "PowerShell(olvet set *)"}));
}

// Puts every path the product derives from the environment inside one temporary folder. Members
// are initialised in the order of declaration, so tmp must come before the paths and the paths
// before the guards that take their C strings. Destruction runs the other way, so the guards go
// before the folder does.
class ProductHome : public ::testing::Test {
 protected:
  base_test::TempDir tmp;
  fs::path home = tmp.path / "home";
  fs::path config = tmp.path / "config";
  fs::path bin = tmp.path / "bin";
  EnvGuard home_var{"HOME", home.c_str()};
  EnvGuard config_var{"XDG_CONFIG_HOME", config.c_str()};
  // Unset, so that a CODEX_HOME of the person running the tests cannot move the Codex file out of
  // the temporary home.
  EnvGuard codex_var{"CODEX_HOME", nullptr};
  // PATH is this one folder, so a morvex installed on the machine is not found. SetUp puts only
  // olvet there, which is why the morvex command is the unresolved placeholder in these tests.
  EnvGuard path_var{"PATH", bin.c_str()};

  void SetUp() override {
    fs::create_directories(home);
    write(bin / "olvet", "#!/bin/sh\n");
    fs::permissions(bin / "olvet", fs::perms::owner_all);  // a program on PATH
  }
  fs::path repo(const std::string& name = "repo") {
    const fs::path r = tmp.path / name;
    fs::create_directories(r / ".git");
    std::ofstream(r / ".git" / "HEAD") << "ref: refs/heads/main\n";
    // The canonical form is returned because the product reports and pins canonical roots; if the
    // temporary folder were reached through a link, the plain path would not compare equal.
    return fs::canonical(r);
  }
};

TEST_F(ProductHome, UserAdapterPathsAndTokens) {
  auto paths = ad::default_user_adapter_paths();
  ASSERT_TRUE(paths) << paths.message();
  EXPECT_EQ(paths->codex_config, home / ".codex" / "config.toml");
  EXPECT_EQ(paths->claude_config, home / ".claude.json");
  EXPECT_EQ(paths->olvet_command, (bin / "olvet").string());
  EXPECT_EQ(paths->morvex_command, ad::kUnresolvedCommand);
  EXPECT_EQ(paths->backup_root, home / ".olvet" / "backups");
  const fs::path olvet_token = config / "olvet" / "serve-token", morvex_token = config / "morvex" / "serve-token";
  // The file's text is trimmed before it is compared, since the token handed out has no
  // surrounding white space while the file may.
  EXPECT_EQ(base::unicode::trim_view(read(olvet_token)), paths->olvet_token);
  EXPECT_EQ(base::unicode::trim_view(read(morvex_token)), paths->morvex_token);
  EXPECT_EQ(paths->olvet_token.size(), 64u);
  EXPECT_NE(paths->olvet_token, paths->morvex_token);
  EXPECT_EQ(mode_of(olvet_token), 0600u);
  // The first call created the token files, and this one must read them back. A fresh token on
  // each call would break the registrations already written with the old one.
  EXPECT_EQ(ad::default_user_adapter_paths()->olvet_token, paths->olvet_token) << "the same token next time";

  {
    EnvGuard codex("CODEX_HOME", "relative/codex");
    EXPECT_EQ(ad::default_user_adapter_paths()->codex_config, fs::path("relative/codex") / "config.toml");
  }
  // A token that cannot be written: its message, and the first token file stays.
  fs::remove_all(config);
  // A regular file now has the name of the folder that the morvex token needs, so creating that
  // folder must fail.
  write(config / "morvex", "a file where the token's folder would be");
  auto failed = ad::default_user_adapter_paths();
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.message().find((config / "morvex").string()), std::string::npos) << failed.message();
  // The whole config folder was deleted above, so this file was made by the failing call itself:
  // the olvet token is written first and is not taken back when the morvex one fails.
  EXPECT_TRUE(fs::exists(olvet_token));
}

TEST_F(ProductHome, ReadinessOfNoneUserAndRepository) {
  const fs::path r = repo();
  // The question is asked from below the root, for a folder that is not even created; readiness
  // still answers for both hosts, in a fixed order that the indexes below rely on.
  auto hosts = ad::host_readiness(r / "sub");
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts[0].host, "Claude Code");
  EXPECT_EQ(hosts[1].host, "Codex");
  for (const auto& h : hosts) EXPECT_EQ(h.effective_source, "none") << h.host;
  EXPECT_TRUE(fs::exists(config / "olvet" / "serve-token")) << "the check creates the token files";

  auto paths = ad::default_user_adapter_paths();
  ASSERT_TRUE(paths);
  ASSERT_TRUE(ad::enable_user_adapters_at(*paths));
  // The answer describes the moment of the call, so it is asked for again after each change to the
  // files.
  hosts = ad::host_readiness(r);
  for (const auto& h : hosts) {
    EXPECT_EQ(h.effective_source, "user") << h.host;
    EXPECT_EQ(h.user_registration.state, "current") << h.host;
    EXPECT_TRUE(h.configured) << h.host;
  }

  // The user-level entries from above stay in place, so the source for Codex moves from "user" to
  // "both" and not to "repository" alone.
  auto enabled = ad::enable_repo_adapters(r);
  ASSERT_TRUE(enabled) << enabled.message();
  hosts = ad::host_readiness(r);
  EXPECT_EQ(hosts[1].repository_adapter.state, "current");
  EXPECT_EQ(hosts[1].effective_source, "both");
  // Outside any repository the root itself is the pinned one.
  const fs::path plain = tmp.path / "plain";
  fs::create_directories(plain);
  // A folder without a repository is not an error here: its adapter is just "absent".
  // enable_repo_adapters refuses such a folder.
  EXPECT_EQ(ad::host_readiness(plain)[1].repository_adapter.state, "absent");
}

TEST_F(ProductHome, UserEnableAndRemoval) {
  auto paths = ad::default_user_adapter_paths();
  ASSERT_TRUE(paths);
  auto enabled = ad::enable_user_adapters_at(*paths);
  ASSERT_TRUE(enabled) << enabled.message();
  const std::string codex = read(paths->codex_config);
  EXPECT_NE(codex.find("[mcp_servers.olvet]\nurl = \"http://127.0.0.1:7977/mcp\"\n"), std::string::npos) << codex;
  EXPECT_NE(codex.find("\"Authorization\" = \"Bearer " + paths->olvet_token + "\""), std::string::npos) << codex;
  EXPECT_NE(codex.find("[mcp_servers.morvex]\nurl = \"http://127.0.0.1:7978/mcp\"\n"), std::string::npos) << codex;
  // Both files hold bearer tokens, so only their owner may read them.
  EXPECT_EQ(mode_of(paths->codex_config), 0600u);
  EXPECT_EQ(mode_of(paths->claude_config), 0600u);
  const std::string claude = read(paths->claude_config);
  EXPECT_NE(claude.find("\"Bearer " + paths->morvex_token + "\""), std::string::npos) << claude;
  auto again = ad::enable_user_adapters_at(*paths);
  ASSERT_TRUE(again);
  // A second run finds its own entries and must report each action as unchanged. If it did not
  // recognise them, every run would rewrite the user's files.
  for (const auto& [label, action] : again->actions) EXPECT_EQ(action, th::AdapterAction::unchanged()) << label;

  // No paths are passed here: they are worked out from the environment again, and the guards of
  // the fixture make them the same files as above.
  auto removed = ad::remove_user_adapters();
  ASSERT_TRUE(removed) << removed.message();
  EXPECT_EQ(read(paths->codex_config).find("mcp_servers.olvet"), std::string::npos) << read(paths->codex_config);
  // Both servers have this address, so one search covers the olvet and the morvex entries.
  EXPECT_EQ(read(paths->claude_config).find("127.0.0.1"), std::string::npos) << read(paths->claude_config);
}

TEST_F(ProductHome, RepositoryEnabling) {
  const fs::path r = repo();
  fs::create_directories(r / "sub");
  // Enabling starts in a subfolder, and the report must name the root above it.
  auto report = ad::enable_repo_adapters(r / "sub");
  ASSERT_TRUE(report) << report.message();
  EXPECT_EQ(report->root, r);
  const auto paths = *ad::default_user_adapter_paths();
  // At least four actions are needed before the indexes are used. The two user files come first
  // and the per-project Claude Code entry last; the repository's own files lie between.
  ASSERT_GE(report->actions.size(), 4u);
  EXPECT_EQ(report->actions[0].first, paths.codex_config.string() + " [user scope]");
  EXPECT_EQ(report->actions[1].first, paths.claude_config.string() + " [user scope]");
  EXPECT_EQ(report->actions.back().first, paths.claude_config.string() + " [" + r.string() + "]");
  // The repository's Codex file pinned to the root, without a token; the per-project
  // Claude Code entry pinned with the token.
  const std::string repo_codex = read(r / ".codex" / "config.toml");
  // The root is compared unencoded, which works as long as the temporary path has no character,
  // such as a space, that the URL would escape.
  EXPECT_NE(repo_codex.find("url = \"http://127.0.0.1:7977/mcp?root=" + r.string() + "\""), std::string::npos)
      << repo_codex;
  // Codex joins the user and repository entries key by key, so the Authorization header of the
  // user's entry still applies and the token need not be stored in the repository.
  EXPECT_EQ(repo_codex.find("Bearer"), std::string::npos);
  EXPECT_NE(read(r / "CLAUDE.md").find(std::string(ad::kManagedMarkdownBody)), std::string::npos);
  const std::string settings = read(r / ".claude" / "settings.local.json");
  EXPECT_NE(settings.find("olvet agent-guard"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("Bash(*)"), std::string::npos) << settings;
  const std::string claude = read(paths.claude_config);
  EXPECT_NE(claude.find("http://127.0.0.1:7978/mcp?root=" + r.string()), std::string::npos) << claude;

  // Outside a repository: refused before any user-level change.
  const fs::path plain = tmp.path / "plain";
  fs::create_directories(plain);
  // Enabling would write this file again, so its absence after the refusal shows that the
  // repository check comes before the user-level step.
  fs::remove(paths.codex_config);
  EXPECT_EQ(ad::enable_repo_adapters(plain).message(), "not inside a git repository; run `olvet enable` from a repo");
  EXPECT_FALSE(fs::exists(paths.codex_config));
}

TEST_F(ProductHome, ACodexUserEntryThatIsNotTheManagedHubIsRefused) {
  const fs::path r = repo();
  const auto paths = *ad::default_user_adapter_paths();
  struct Case {
    std::string user, detail;
  } cases[] = {
      // A URL with a stale command is not the product's entry: the user level skips the
      // file and puts it back, and the check refuses it.
      {"[mcp_servers]\nolvet = { url = \"http://127.0.0.1:7977/mcp\", command = \"olvet\" }\n",
       "both HTTP and stdio transport keys remain"},
      // Someone else's stdio server: Codex would join it with the repository's URL and
      // refuse its whole configuration.
      {"[mcp_servers.olvet]\ncommand = \"/elsewhere/olvet-fork\"\nargs = [\"serve\"]\n",
       "expected url \"http://127.0.0.1:7977/mcp\", found None"},
  };
  // Both cases share one repository, so the second also relies on the first having written nothing
  // there. In the first the URL is right and the extra command alone causes the refusal; in the
  // second there is no url at all, which the message gives as None.
  for (const Case& c : cases) {
    write(paths.codex_config, c.user);
    auto report = ad::enable_repo_adapters(r);
    ASSERT_FALSE(report) << c.user;
    EXPECT_EQ(report.message(), ad::codex_transport_conflict("olvet", paths.codex_config, c.detail));
    // The user's text must be back byte for byte, although the user-level step runs before the
    // check that refuses.
    EXPECT_EQ(read(paths.codex_config), c.user);
    EXPECT_FALSE(fs::exists(r / ".codex" / "config.toml")) << "nothing of the repository is written";
  }
}

}  // namespace
