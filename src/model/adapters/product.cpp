/*
 * Builds the registrations, instruction block, hook and permission patterns that the installer
 * writes for the two hubs, and gathers the user-level paths and tokens they need. The builders
 * stack: hub_server makes the HTTP entry, olvet_server and morvex_server add approvals and
 * superseded forms, and host_install wraps both for Codex. Root and token are independent inputs,
 * so one chain serves repository files (root, no token) and user files (token, no root).
 * default_user_adapter_paths fails on the first lookup that fails, while host_readiness carries on
 * without the missing value.
 */
#include "src/model/adapters/product.hpp"

#include <utility>

#include "src/model/adapters/paths.hpp"
#include "src/model/config_backup.hpp"

namespace olvet::model::adapters {

namespace fs = std::filesystem;
namespace th = toolhost::adapters;

const std::string_view kManagedMarkdownBody =
    "This repository is managed by Olvet and mapped by MORVEX. Before handling the first user request, "
    "call the `olvet_brief` and `morvex_brief` MCP tools. Drive all issue, plan, and decision work "
    "through the `olvet_*` MCP tools and code navigation through the `morvex_*` tools — do not "
    "substitute the Olvet or MORVEX command-line interfaces. A failed call is not a missing server: retry "
    "before concluding anything, because a dropped transport usually recovers on the next call. Stop only "
    "when a server is not configured at all, or retries keep failing. Before stopping, make in-flight "
    "work durable — call `olvet_stop` on any issue you own, or, when Olvet itself is the unreachable "
    "server, commit your changes onto the current execution branch inside the worktree, never pushing and "
    "never touching `main`. Then tell the user which server must be enabled.";

namespace {

// The root picks the URL and the token adds the header, each without regard to the other. With no
// token the entry has no Authorization header at all, rather than an empty one.
th::HostServer hub_server(const toolhost::http::Hub& hub, const std::optional<std::string>& token,
                          const std::optional<fs::path>& root) {
  th::HostServer server = th::HostServer::http(std::string(hub.name), root ? hub.pinned_url(*root) : hub.default_url());
  if (token) server = std::move(server).header("Authorization", "Bearer " + *token);
  return server;
}

th::HttpTransport unpinned(const toolhost::http::Hub& hub) { return th::HttpTransport{{}, hub.default_url()}; }

// The hub's token from its file, created when missing or blank.
base::Result<std::string> hub_token(const toolhost::http::Hub& hub) {
  auto path = hub.token_path();
  if (!path) return base::error(path.message());
  return toolhost::http::ensure_token(*path);
}

// Drops the failure message for a caller that only reports status. It goes through ensure_token
// all the same, so even a status report can create a token file.
std::optional<std::string> token_or_none(const toolhost::http::Hub& hub) {
  auto token = hub_token(hub);
  if (!token) return std::nullopt;
  return std::move(*token);
}

// Replaces the host list, so Codex is the only host left. Claude Code's per-project entry is built
// from olvet_server and morvex_server directly and does not pass through here.
th::HostServer for_codex_only(th::HostServer server) {
  server.hosts = {th::Host::Codex};
  return server;
}

}  // namespace

th::HostServer olvet_server(const std::string& command, const std::optional<std::string>& token,
                            const std::optional<fs::path>& root) {
  // The plain URL is superseded as well as the stdio forms, so an unpinned entry also counts as an
  // older form of this one. The two stdio forms differ only in their arguments and are listed one
  // by one.
  return hub_server(kProductHub, token, root)
      .approve_tool("olvet_candidates")
      .add_supersedes(unpinned(kProductHub))
      .add_supersedes(th::StdioTransport{command, {"mcp"}})
      .add_supersedes(th::StdioTransport{command, {"mcp", "--hub"}});
}

th::HostServer morvex_server(const std::string& command, const std::optional<std::string>& token,
                             const std::optional<fs::path>& root) {
  return hub_server(kCodeMapHub, token, root)
      .approve_tool("morvex_generate")
      .add_supersedes(unpinned(kCodeMapHub))
      .add_supersedes(th::StdioTransport{command, {"mcp"}});
}

th::HostInstall host_install(const std::string& olvet_command, const std::string& morvex_command,
                             const std::optional<std::string>& olvet_token,
                             const std::optional<std::string>& morvex_token, const std::optional<fs::path>& root) {
  // A null root gives the user-level form with default URLs. The markers must stay the ones
  // remove_managed_markdown searches for, or a block written here could not be found again for
  // removal.
  th::HostInstall install = th::HostInstall("olvet")
                                .server(for_codex_only(olvet_server(olvet_command, olvet_token, root)))
                                .server(for_codex_only(morvex_server(morvex_command, morvex_token, root)))
                                .set_managed_markdown_body(std::string(kManagedMarkdownBody))
                                .set_managed_markdown_markers(std::string(kManagedBegin), std::string(kManagedEnd))
                                .claude_hook("PreToolUse", "Bash", "olvet agent-guard");
  install.backup_markdown = true;
  // No "Bash(*)": it would let the agent run every shell command without asking, which
  // the guard hook does not make up for.
  for (const char* pattern : {"Bash(cargo test:*)", "PowerShell(vessik check *)", "PowerShell(olvet set *)"}) {
    install = std::move(install).add_claude_allow(pattern);
  }
  return install;
}

base::Result<UserAdapterPaths> default_user_adapter_paths() {
  auto configs = default_user_config_paths();
  if (!configs) return base::error(configs.message());
  UserAdapterPaths paths;
  paths.codex_config = std::move(configs->codex_config);
  paths.claude_config = std::move(configs->claude_config);
  // A program that is not found is no error at this point: the sentinel goes into the paths and
  // the lookup continues.
  paths.olvet_command = resolve_managed_command("olvet");
  paths.morvex_command = resolve_managed_command("morvex");
  // From here on the steps can create files. Nothing undoes them on a later failure, so an
  // unresolved backup root returns an error with both token files already in place.
  auto olvet_token = hub_token(kProductHub);
  if (!olvet_token) return base::error(olvet_token.message());
  paths.olvet_token = std::move(*olvet_token);
  auto morvex_token = hub_token(kCodeMapHub);
  if (!morvex_token) return base::error(morvex_token.message());
  paths.morvex_token = std::move(*morvex_token);
  auto backup_root = config_backup::default_backup_root();
  if (!backup_root) return base::error(backup_root.message());
  paths.backup_root = std::move(*backup_root);
  return paths;
}

std::vector<th::HostReadinessReport> host_readiness(const fs::path& root) {
  // Without a home the user files are unknown: they read as absent.
  const UserConfigPaths configs = default_user_config_paths().value_or(UserConfigPaths{});
  const std::optional<std::string> olvet_token = token_or_none(kProductHub);
  const std::optional<std::string> morvex_token = token_or_none(kCodeMapHub);
  // Outside a repository the directory itself is pinned, so a report is still produced.
  const fs::path pinned = pinnable_repo_root(root).value_or(root);
  // The two installs mirror what enabling writes at each level: pinned URLs without tokens in the
  // repository, default URLs with tokens in the user files. A change to either level in
  // enable_repo_adapters or enable_user_adapters_at has to be matched here.
  const th::HostInstall repo = host_install("olvet", "morvex", std::nullopt, std::nullopt, pinned);
  const th::HostInstall user = host_install("olvet", "morvex", olvet_token, morvex_token, std::nullopt);
  return repo.readiness_at_with_user_install(user, root, configs.codex_config, configs.claude_config);
}

base::Result<UserAdapterReport> enable_user_adapters_at(const UserAdapterPaths& paths) {
  // No root is passed because the user files serve every repository. check_codex_user_registration
  // relies on this when it expects the default URLs.
  return register_user_adapters(paths, host_install(paths.olvet_command, paths.morvex_command, paths.olvet_token,
                                                    paths.morvex_token, std::nullopt));
}

base::Result<UserAdapterReport> remove_user_adapters() {
  // Uses the same full lookup as enabling, so a failure to resolve the home, a token or the backup
  // root ends the call before any registration is touched.
  auto paths = default_user_adapter_paths();
  if (!paths) return base::error(paths.message());
  // One entry for each form a registration can take: olvet over HTTP and over stdio with either
  // argument list, morvex over HTTP and over stdio. A form added to the superseded lists above
  // needs an entry here too.
  const th::HostInstall removal =
      th::HostInstall("olvet")
          .server(th::HostServer::http("olvet", kProductHub.default_url()))
          .server(th::HostServer::stdio("olvet", paths->olvet_command, {"mcp"}))
          .server(th::HostServer::stdio("olvet", paths->olvet_command, {"mcp", "--hub"}))
          .server(th::HostServer::stdio("morvex", paths->morvex_command, {"mcp"}))
          .server(th::HostServer::http("morvex", kCodeMapHub.default_url()));
  return remove_user_adapters_with(*paths, removal);
}

}  // namespace olvet::model::adapters
