#include "toolhost/src/adapters/user_install.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "toolhost/src/adapters/render.hpp"

namespace toolhost::adapters {

namespace fs = std::filesystem;
using base::json::Json;
using base::toml::toml_value::Table;
using base::toml::toml_value::Value;

namespace {

// The per-user files hold bearer tokens.
constexpr FileAccess kUserAccess = FileAccess::OwnerOnly;

AdapterAction compared(const fs::path& file, const std::optional<std::string>& before) {
  const std::optional<std::string> after = read_bytes(file);
  if (!after) return AdapterAction::skipped("no file after write");
  if (!before) return AdapterAction::created();
  return *before == *after ? AdapterAction::unchanged() : AdapterAction::updated();
}

// The table Codex keeps under a server's name at user level.
Table codex_user_entry(const HostServer& server) {
  Table entry;
  if (const auto* http = std::get_if<HttpTransport>(&server.transport)) {
    entry.insert_sorted("url", http->url);
    if (!http->headers.empty()) {
      Table headers;
      for (const auto& [name, value] : http->headers) headers.insert_sorted(name, value);
      entry.insert_sorted("http_headers", std::move(headers));
    }
  } else {
    const auto& stdio = std::get<StdioTransport>(server.transport);
    entry.insert_sorted("command", stdio.command);
    base::toml::toml_value::Array args;
    for (const std::string& a : stdio.args) args.emplace_back(a);
    entry.insert_sorted("args", std::move(args));
  }
  if (!server.approved_tools.empty()) {
    Table tools;
    for (const std::string& tool : server.approved_tools) {
      Table approval;
      approval.insert_sorted("approval_mode", "approve");
      tools.insert_sorted(tool, std::move(approval));
    }
    entry.insert_sorted("tools", std::move(tools));
  }
  return entry;
}

// Appends sections after the text, a blank line between, one line feed at the end.
void append_sections(std::string& text, std::string_view addition) {
  if (addition.empty()) return;
  if (!text.empty()) {
    if (!text.ends_with('\n')) text += '\n';
    text += '\n';
  }
  text += addition;
  while (text.ends_with("\n\n")) text.pop_back();
}

// The Codex user file with `edit` applied: as text, block by block, so that the user's
// comments and layout stay; the whole document is rewritten only when an owned entry
// is an inline table or dotted keys (which no block holds) or the text edit would not
// parse. `replacements` maps a server name to its new block ("" removes it) and
// `additions` are appended; `doc` is the document with the same change made.
base::Status write_codex_user_file(const fs::path& file, std::string text,
                                   const std::vector<std::pair<std::string, std::string>>& replacements,
                                   std::string_view additions, const Table& doc) {
  bool as_text = true;
  for (const auto& [name, block] : replacements) {
    auto replaced = replace_codex_server_block(text, name, block);
    if (!replaced) {
      as_text = false;
      break;
    }
    text = std::move(*replaced);
  }
  if (as_text) {
    append_sections(text, additions);
    as_text = parse_toml_materialized(text, "").ok();
  }
  if (as_text) return write_text(file, text, kUserAccess);
  return write_toml(file, doc, kUserAccess);
}

AdapterAction install_codex_user(const std::vector<HostServer>& servers, const fs::path& file,
                                 const std::optional<std::string>& before, base::Status& failure) {
  const ConfigText read = read_config_text(file);
  if (!read.missing() && !read.readable()) return AdapterAction::skipped(unreadable_reason(file, read));
  auto parsed = parse_toml_materialized(read.text, display(file));
  if (!parsed) return AdapterAction::skipped(parsed.message());
  Table doc = std::move(*parsed);
  Value* servers_value = doc.find("mcp_servers");
  if (servers_value == nullptr) {
    doc.insert_sorted("mcp_servers", Table{});
    servers_value = doc.find("mcp_servers");
  }
  if (!servers_value->is_table()) return AdapterAction::skipped("Codex `mcp_servers` is not a table");
  Table& table = *servers_value->table();
  std::vector<std::pair<std::string, std::string>> replacements;
  std::string additions;
  for (const HostServer& server : servers) {
    Value* entry = table.find(server.name);
    if (entry != nullptr && (!entry->is_table() || !codex_entry_owned(*entry->table(), server))) {
      return AdapterAction::skipped(
          fmt::format("Codex already has a non-owned `{}` MCP server; leaving it untouched", server.name));
    }
    if (entry != nullptr) {
      replacements.emplace_back(server.name, render_codex_server(server));
    } else {
      additions += render_codex_server(server);
    }
    table.insert_sorted(server.name, codex_user_entry(server));
  }
  if (auto written = write_codex_user_file(file, read.text, replacements, additions, doc); !written) {
    failure = std::move(written);
    return AdapterAction::unchanged();
  }
  return compared(file, before);
}

AdapterAction install_claude_user(const std::vector<HostServer>& servers, const fs::path& file,
                                  const std::optional<std::string>& before, base::Status& failure) {
  const ConfigText read = read_config_text(file);
  Json doc;
  if (read.missing()) {
    doc = Json{{"mcpServers", Json::object()}};
  } else if (!read.readable()) {
    return AdapterAction::skipped(unreadable_reason(file, read));
  } else {
    auto parsed = parse_config_json(read.text);
    if (!parsed || !parsed->is_object()) return AdapterAction::skipped(fmt::format("{} is not parseable JSON", display(file)));
    doc = std::move(*parsed);
  }
  Json& mcp = doc["mcpServers"];
  if (mcp.is_null()) mcp = Json::object();
  if (!mcp.is_object()) return AdapterAction::skipped("Claude `mcpServers` is not an object");
  if (auto merged = upsert_claude_servers(mcp, servers); !merged) return AdapterAction::skipped(merged.message());
  if (auto written = write_json(file, doc, kUserAccess); !written) {
    failure = std::move(written);
    return AdapterAction::unchanged();
  }
  return compared(file, before);
}

AdapterAction remove_codex_user(const std::vector<HostServer>& servers, const fs::path& file,
                                const std::optional<std::string>& before, base::Status& failure) {
  const ConfigText read = read_config_text(file);
  if (!read.readable()) return AdapterAction::skipped("not present");
  auto parsed = parse_toml_materialized(read.text, display(file));
  if (!parsed) return AdapterAction::skipped(parsed.message());
  Table doc = std::move(*parsed);
  Value* servers_value = doc.find("mcp_servers");
  if (servers_value == nullptr || !servers_value->is_table()) return compared(file, before);
  Table& table = *servers_value->table();
  std::vector<std::pair<std::string, std::string>> replacements;
  for (const HostServer& server : servers) {
    const Value* entry = table.find(server.name);
    if (entry == nullptr || !entry->is_table() || !codex_entry_owned(*entry->table(), server)) continue;
    std::erase_if(table.entries, [&](const auto& e) { return e.key == server.name; });
    replacements.emplace_back(server.name, "");
  }
  if (!replacements.empty()) {
    if (auto written = write_codex_user_file(file, read.text, replacements, "", doc); !written) {
      failure = std::move(written);
      return AdapterAction::unchanged();
    }
  }
  return compared(file, before);
}

AdapterAction remove_claude_user(const std::vector<HostServer>& servers, const fs::path& file,
                                 const std::optional<std::string>& before, base::Status& failure) {
  const ConfigText read = read_config_text(file);
  if (!read.readable()) return AdapterAction::skipped("not present");
  auto parsed = parse_config_json(read.text);
  if (!parsed || !parsed->is_object()) return AdapterAction::skipped(fmt::format("{} is not parseable JSON", display(file)));
  Json& doc = *parsed;
  const auto mcp = doc.find("mcpServers");
  if (mcp != doc.end() && mcp->is_object() && remove_owned_claude_servers(*mcp, servers)) {
    if (auto written = write_json(file, doc, kUserAccess); !written) {
      failure = std::move(written);
      return AdapterAction::unchanged();
    }
  }
  return compared(file, before);
}

struct ProjectKeys {
  std::string key;
  std::vector<std::string> equivalent;
  std::vector<std::string> others;
};

ProjectKeys project_keys(const fs::path& claude_config, const fs::path& project) {
  ProjectKeys keys;
  keys.equivalent = equivalent_project_keys(claude_config, project);
  keys.key = keys.equivalent.empty() ? project_scope_key(project) : keys.equivalent.front();
  for (const std::string& k : keys.equivalent) {
    if (k != keys.key) keys.others.push_back(k);
  }
  return keys;
}

}  // namespace

bool remove_owned_claude_servers(Json& mcp_servers, const std::vector<HostServer>& servers) {
  bool removed = false;
  for (const HostServer& server : servers) {
    const auto entry = mcp_servers.find(server.name);
    if (entry != mcp_servers.end() && claude_entry_owned(*entry, server)) {
      mcp_servers.erase(entry);
      removed = true;
    }
  }
  return removed;
}

base::Result<std::optional<AdapterAction>> remove_claude_project_config(const std::vector<HostServer>& servers,
                                                                        const fs::path& claude_config,
                                                                        const std::vector<std::string>& keys) {
  const ConfigText read = read_config_text(claude_config);
  if (!read.readable()) return std::optional<AdapterAction>{AdapterAction::skipped("not present")};
  auto parsed = parse_config_json(read.text);
  if (!parsed || !parsed->is_object()) {
    return std::optional<AdapterAction>{
        AdapterAction::skipped(fmt::format("{} is not parseable JSON", display(claude_config)))};
  }
  Json& doc = *parsed;
  bool changed = false;
  const auto projects = doc.find("projects");
  if (projects != doc.end() && projects->is_object()) {
    std::vector<std::string> doomed;
    for (const std::string& key : keys) {
      const auto entry = projects->find(key);
      if (entry == projects->end() || !entry->is_object()) continue;
      const auto mcp = entry->find("mcpServers");
      if (mcp == entry->end() || !mcp->is_object()) continue;
      changed = remove_owned_claude_servers(*mcp, servers) || changed;
      // Windows verbatim keys that the clean-up left empty.
      if (entry->size() == 1 && mcp->empty() && key.size() > 3 && key.starts_with("\\\\?\\")) doomed.push_back(key);
    }
    for (const std::string& key : doomed) changed = projects->erase(key) > 0 || changed;
  }
  if (changed) {
    if (auto written = write_json(claude_config, doc, kUserAccess); !written) return base::error(written.message());
  }
  return std::optional<AdapterAction>{};
}

base::Result<InstallReport> HostInstall::install_user_at(const fs::path& codex_config, const fs::path& claude_config) const {
  base::Status failure;
  const auto codex_before = read_bytes(codex_config);
  const AdapterAction codex = install_codex_user(servers, codex_config, codex_before, failure);
  if (!failure) return base::error(failure.message());
  const auto claude_before = read_bytes(claude_config);
  const AdapterAction claude = install_claude_user(servers, claude_config, claude_before, failure);
  if (!failure) return base::error(failure.message());
  return InstallReport{codex_config.parent_path(), {{display(codex_config), codex}, {display(claude_config), claude}}};
}

base::Result<InstallReport> HostInstall::remove_user_at(const fs::path& codex_config, const fs::path& claude_config) const {
  base::Status failure;
  const AdapterAction codex = remove_codex_user(servers, codex_config, read_bytes(codex_config), failure);
  if (!failure) return base::error(failure.message());
  const AdapterAction claude = remove_claude_user(servers, claude_config, read_bytes(claude_config), failure);
  if (!failure) return base::error(failure.message());
  return InstallReport{codex_config.parent_path(), {{display(codex_config), codex}, {display(claude_config), claude}}};
}

base::Result<InstallReport> HostInstall::install_user_project_at(const fs::path& claude_config,
                                                                 const fs::path& project) const {
  const ProjectKeys keys = project_keys(claude_config, project);
  const std::string label = fmt::format("{} [{}]", display(claude_config), keys.key);
  auto report = [&](AdapterAction action) { return InstallReport{project, {{label, std::move(action)}}}; };

  const auto before = read_bytes(claude_config);
  const ConfigText read = read_config_text(claude_config);
  Json doc = Json::object();
  if (!read.missing() && !read.readable()) return report(AdapterAction::skipped(unreadable_reason(claude_config, read)));
  if (read.readable()) {
    auto parsed = parse_config_json(read.text);
    if (!parsed || !parsed->is_object()) {
      return report(AdapterAction::skipped(fmt::format("{} is not parseable JSON", display(claude_config))));
    }
    doc = std::move(*parsed);
  }
  Json& projects = doc["projects"];
  if (projects.is_null()) projects = Json::object();
  if (!projects.is_object()) return report(AdapterAction::skipped("Claude `projects` is not an object"));
  Json& entry = projects[keys.key];
  if (entry.is_null()) entry = Json::object();
  if (!entry.is_object()) {
    return report(AdapterAction::skipped(fmt::format("Claude project entry for {} is not an object", keys.key)));
  }
  Json& mcp = entry["mcpServers"];
  if (mcp.is_null()) mcp = Json::object();
  if (!mcp.is_object()) {
    return report(AdapterAction::skipped(fmt::format("Claude `mcpServers` for project {} is not an object", keys.key)));
  }
  if (auto merged = upsert_claude_servers(mcp, servers); !merged) return report(AdapterAction::skipped(merged.message()));
  if (auto written = write_json(claude_config, doc, kUserAccess); !written) return base::error(written.message());
  if (!keys.others.empty()) {
    if (auto cleaned = remove_claude_project_config(servers, claude_config, keys.others); !cleaned) {
      return base::error(cleaned.message());
    }
  }
  return report(compared(claude_config, before));
}

base::Result<InstallReport> HostInstall::remove_user_project_at(const fs::path& claude_config,
                                                                const fs::path& project) const {
  const ProjectKeys keys = project_keys(claude_config, project);
  const std::string label = fmt::format("{} [{}]", display(claude_config), keys.key);
  const auto before = read_bytes(claude_config);
  auto removed = remove_claude_project_config(servers, claude_config, keys.equivalent);
  if (!removed) return base::error(removed.message());
  AdapterAction action = *removed ? std::move(**removed) : compared(claude_config, before);
  return InstallReport{project, {{label, std::move(action)}}};
}

}  // namespace toolhost::adapters
