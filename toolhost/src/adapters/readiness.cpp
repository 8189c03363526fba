/*
 * Judges from configuration files alone whether each host would find the program's servers, and
 * suggests what to do next. Each host's user file and repository file are inspected separately,
 * giving one `HostConfigFact` each. `build_readiness` then combines the pair into a result, the
 * source that takes effect and suggested actions. Nothing is written, and no server is started or
 * contacted.
 */
#include "toolhost/src/adapters/readiness.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "toolhost/src/adapters/host_model.hpp"
#include "toolhost/src/adapters/render.hpp"

namespace toolhost::adapters {

namespace fs = std::filesystem;
using base::json::Json;
using base::toml::toml_value::Value;

namespace {

HostConfigFact drifted(const fs::path& path, const std::string& detail) { return fact("drifted", path, detail); }

}  // namespace

// Checks run from the file inward and stop at the first problem, so the detail names the first
// failing server in list order even if others fail too. With an empty server list, an `mcpServers`
// object is enough for "current".
HostConfigFact inspect_claude_config(const fs::path& path, const std::vector<HostServer>& servers) {
  const ConfigText text = read_config_text(path);
  // "absent" covers a missing file as well as one that cannot be read as text; "unreadable" is
  // used for text that does not parse.
  if (!text.readable()) return fact("absent", path, std::nullopt);
  auto doc = parse_config_json(text.text);
  if (!doc) return fact("unreadable", path, "not parseable JSON");
  // A document such as `[]` parses but is not an object. `end()` stands in for the lookup then,
  // and the next line rejects the document before `mcp` is dereferenced.
  const auto mcp = doc->is_object() ? doc->find("mcpServers") : doc->end();
  if (!doc->is_object() || mcp == doc->end() || !mcp->is_object()) return fact("absent", path, "missing mcpServers");
  for (const HostServer& server : servers) {
    const auto entry = mcp->find(server.name);
    if (entry == mcp->end()) return drifted(path, fmt::format("missing {} MCP server", server.name));
    // Ownership is the loose match, so an entry in a superseded form, or with another URL query,
    // still counts as current.
    if (!claude_entry_owned(*entry, server)) return drifted(path, fmt::format("{} exists but is not owned/current", server.name));
  }
  return fact("current", path, std::nullopt);
}

HostConfigFact inspect_codex_config(const fs::path& path, const std::vector<HostServer>& servers) {
  const ConfigText text = read_config_text(path);
  if (!text.readable()) return fact("absent", path, std::nullopt);
  auto doc = parse_toml_materialized(text.text, display(path));
  if (!doc) return fact("unreadable", path, "not parseable TOML");
  const Value* mcp = doc->find("mcp_servers");
  if (mcp == nullptr || !mcp->is_table()) return fact("absent", path, "missing mcp_servers");
  for (const HostServer& server : servers) {
    const Value* entry = mcp->table()->find(server.name);
    if (entry == nullptr) return drifted(path, fmt::format("missing {} MCP server", server.name));
    // The table test must come first, because the ownership check dereferences the table.
    if (!entry->is_table() || !codex_entry_owned(*entry->table(), server)) {
      return drifted(path, fmt::format("{} exists but is not owned/current", server.name));
    }
  }
  return fact("current", path, std::nullopt);
}

// Takes both facts by value because it may rewrite the repository's before storing it. The
// branches run from the most specific pair of states to the fallback, so their order matters: the
// plain `user_current` branch is right only after the two above it.
HostReadinessReport build_readiness(std::string host, HostConfigFact user, HostConfigFact repository) {
  HostReadinessReport r;
  r.host = std::move(host);
  const bool user_current = user.state == "current";
  // A reference, not a copy: setting `repository.state` below changes it as well, so it must not
  // be read after that as the inspected state.
  const std::string& repo_state = repository.state;
  if (user_current && repo_state == "current") {
    r.result = "configured_both";
    r.effective_source = "both";
    r.secondary_action = "Add shared repository setup";
  } else if (user_current && (repo_state == "drifted" || repo_state == "unreadable" || repo_state == "shadowed")) {
    // A repository entry that is present but not current hides a working user registration. With
    // the user file "current" and the repository "drifted", the effective source is "repository"
    // and the state reported becomes "shadowed".
    r.result = "repository_override_blocks_global";
    r.effective_source = "repository";
    r.primary_action = "Repair repository setup";
    r.secondary_action = "Remove repository override or add shared repository setup";
    repository.state = "shadowed";
    // A detail from the inspection, such as a missing server, is more precise and is kept.
    if (!repository.detail) repository.detail = "repository adapter overrides the current user/global registration";
  } else if (user_current) {
    // The remaining repository states, such as "absent", do not get in the way of the user
    // registration.
    r.result = "configured_globally";
    r.effective_source = "user";
    r.secondary_action = "Add shared repository setup";
  } else if (repo_state == "current") {
    r.result = "configured_repository";
    r.effective_source = "repository";
  } else {
    // Reached when neither side is current, so a drifted user file leads here too; its detail
    // still goes out in the report.
    r.result = "setup_required";
    r.effective_source = "none";
    r.primary_action = "Set up this repo for agents";
    r.secondary_action = "Register user-wide setup";
  }
  // Derived from the prefix, so a new result name decides this flag: "configured_globally" sets
  // it, "setup_required" does not.
  r.configured = r.result.starts_with("configured_");
  r.connectivity = "unchecked";
  r.user_registration = std::move(user);
  r.repository_adapter = std::move(repository);
  return r;
}

// The repository side is filtered by host, while the user side is checked against all of
// `user.servers`. The reports come in a fixed order, Claude Code before Codex.
std::vector<HostReadinessReport> HostInstall::readiness_at_with_user_install(const HostInstall& user,
                                                                              const fs::path& root,
                                                                              const fs::path& codex_config,
                                                                              const fs::path& claude_config) const {
  std::vector<HostReadinessReport> reports;
  reports.push_back(build_readiness(
      std::string(base::enum_words::label(Host::ClaudeCode)), inspect_claude_config(claude_config, user.servers),
      inspect_claude_config(root / ".mcp.json", repo_servers_for(Host::ClaudeCode))));
  reports.push_back(build_readiness(
      std::string(base::enum_words::label(Host::Codex)), inspect_codex_config(codex_config, user.servers),
      inspect_codex_config(root / ".codex" / "config.toml", repo_servers_for(Host::Codex))));
  return reports;
}

}  // namespace toolhost::adapters
