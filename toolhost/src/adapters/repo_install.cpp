#include "toolhost/src/adapters/repo_install.hpp"

#include <set>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/repo_paths.hpp"
#include "toolhost/src/adapters/managed.hpp"
#include "toolhost/src/adapters/render.hpp"

namespace toolhost::adapters {

namespace fs = std::filesystem;
using base::json::Json;
using base::toml::toml_value::Table;
using base::toml::toml_value::Value;

namespace {

StepResult skip(std::string reason) { return std::optional<AdapterAction>{AdapterAction::skipped(std::move(reason))}; }
StepResult no_action() { return std::optional<AdapterAction>{}; }

std::set<std::string> expected_claude_keys(const HostServer& server) {
  std::set<std::string> keys;
  if (const auto* http = std::get_if<HttpTransport>(&server.transport)) {
    keys = {"type", "url"};
    if (!http->headers.empty()) keys.insert("headers");
  } else {
    keys = {"args", "command"};
  }
  if (!server.env.empty()) keys.insert("env");
  return keys;
}

std::set<std::string> expected_codex_keys(const HostServer& server) {
  std::set<std::string> keys;
  if (const auto* http = std::get_if<HttpTransport>(&server.transport)) {
    keys = {"url"};
    if (!http->headers.empty()) keys.insert("http_headers");
  } else {
    keys = {"args", "command"};
  }
  if (!server.approved_tools.empty()) keys.insert("tools");
  return keys;
}

bool claude_entry_current(const Json& entry, const HostServer& server) {
  if (!entry.is_object() || !claude_matches_transport(entry, server.transport, true)) return false;
  std::set<std::string> keys;
  for (const auto& [key, value] : entry.items()) {
    (void)value;
    keys.insert(key);
  }
  return keys == expected_claude_keys(server);
}

bool codex_entry_current(const Table& entry, const HostServer& server) {
  if (!codex_matches_transport(entry, server.transport, true)) return false;
  std::set<std::string> keys;
  for (const auto& e : entry.entries) keys.insert(e.key);
  return keys == expected_codex_keys(server);
}

StepResult ensure_mcp_json(const HostInstall& install, const fs::path& file) {
  const ConfigText text = read_config_text(file);
  Json doc;
  if (text.missing()) {
    doc = Json{{"mcpServers", Json::object()}};
  } else if (!text.readable()) {
    return skip(unreadable_reason(file, text));
  } else {
    auto parsed = parse_config_json(text.text);
    if (!parsed || !parsed->is_object()) return skip(".mcp.json is not parseable JSON");
    doc = std::move(*parsed);
  }
  Json& servers = doc["mcpServers"];
  if (servers.is_null()) servers = Json::object();
  if (!servers.is_object()) return skip(".mcp.json `mcpServers` is not an object");
  for (const HostServer& server : install.servers) {
    const auto entry = servers.find(server.name);
    if (server.hosts.contains(Host::ClaudeCode)) {
      if (entry == servers.end()) {
        servers[server.name] = claude_server_json(server);
      } else if (!claude_entry_current(*entry, server) && claude_entry_owned(*entry, server)) {
        *entry = claude_server_json(server);
      }
    } else if (entry != servers.end() && claude_entry_owned(*entry, server)) {
      servers.erase(entry);
    }
  }
  if (auto written = write_json(file, doc); !written) return base::error(written.message());
  return no_action();
}

const Table* codex_entry(const Table& doc, const std::string& name) {
  const Value* servers = doc.find("mcp_servers");
  if (servers == nullptr || !servers->is_table()) return nullptr;
  const Value* entry = servers->table()->find(name);
  return entry != nullptr && entry->is_table() ? entry->table() : nullptr;
}

std::string inline_entry_reason(const std::string& name) {
  return fmt::format(
      ".codex/config.toml `mcp_servers.{}` is written as an inline table or with dotted keys; leaving it untouched",
      name);
}

StepResult ensure_codex_repo_config(const HostInstall& install, const fs::path& root) {
  const fs::path dir = root / ".codex";
  if (auto skipped = not_a_directory(dir)) return std::optional<AdapterAction>{std::move(*skipped)};
  const fs::path file = dir / "config.toml";
  const ConfigText read = read_config_text(file);
  if (!read.missing() && !read.readable()) return skip(unreadable_reason(file, read));
  std::string text = read.text;
  constexpr std::string_view kLabel = ".codex/config.toml";
  auto parsed = parse_toml_materialized(text, kLabel);
  if (!parsed) return skip(parsed.message());
  Table doc = std::move(*parsed);

  bool changed = false;
  const Value* servers_value = doc.find("mcp_servers");
  if (servers_value != nullptr && servers_value->is_table() && !servers_value->table()->empty()) {
    for (const HostServer& server : install.servers) {
      const Table* entry = codex_entry(doc, server.name);
      if (entry == nullptr || !codex_entry_owned(*entry, server)) continue;
      // Only a `[mcp_servers.<name>]` section can be edited as text; an entry written
      // inline or with dotted keys would be left half-changed or made invalid.
      const bool wanted = server.hosts.contains(Host::Codex);
      if (wanted && codex_entry_current(*entry, server) &&
          replace_codex_server_block(text, server.name, "").has_value()) {
        continue;
      }
      auto replaced = replace_codex_server_block(text, server.name, wanted ? render_codex_server(server) : "");
      if (!replaced) return skip(inline_entry_reason(server.name));
      text = std::move(*replaced);
      changed = true;
    }
  }
  if (changed) {
    auto reparsed = parse_toml_materialized(text, kLabel);
    if (!reparsed) return skip(reparsed.message());
    doc = std::move(*reparsed);
  }

  std::string addition;
  for (const HostServer& server : install.servers) {
    if (!server.hosts.contains(Host::Codex)) continue;
    const Table* entry = codex_entry(doc, server.name);
    if (entry == nullptr) {
      addition += render_codex_server(server);
      continue;
    }
    // Approvals go only under the server's own entry, never under a user's.
    if (!codex_entry_owned(*entry, server)) continue;
    if (!replace_codex_server_block(text, server.name, "").has_value()) return skip(inline_entry_reason(server.name));
    const Value* tools = entry->find("tools");
    for (const std::string& tool : server.approved_tools) {
      const Value* approval = tools != nullptr && tools->is_table() ? tools->table()->find(tool) : nullptr;
      if (approval == nullptr || !approval->is_table()) {
        addition += fmt::format("[mcp_servers.{}.tools.{}]\napproval_mode = \"approve\"\n\n", server.name, tool);
      }
    }
  }
  if (!changed && addition.empty()) return no_action();

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::error(fmt::format("failed to create {}: {}", display(dir), ec.message()));
  if (!addition.empty()) {
    if (!text.empty()) {
      if (!text.ends_with('\n')) text += '\n';
      text += '\n';
    }
    text += addition;
    while (text.ends_with("\n\n")) text.pop_back();
  }
  // Sections appended where the user's file already gives the name another value would
  // make Codex refuse the whole file.
  if (!parse_toml_materialized(text, kLabel)) {
    return skip(".codex/config.toml would not be parseable TOML after adding the servers; leaving it untouched");
  }
  if (auto written = write_config_file(file, text, FileAccess::Shared); !written) {
    return base::error(written.message());
  }
  return no_action();
}

StepResult merge_claude_hooks(const HostInstall& install, Json& doc) {
  Json& hooks = doc["hooks"];
  if (hooks.is_null()) hooks = Json::object();
  if (!hooks.is_object()) return skip("Claude `hooks` is not an object");
  for (const ClaudeHook& hook : install.claude_hooks) {
    Json& groups = hooks[hook.event];
    if (groups.is_null()) groups = Json::array();
    if (!groups.is_array()) return skip(fmt::format("Claude `hooks.{}` is not an array", hook.event));
    bool present = false;
    for (const Json& group : groups) {
      const auto entries = group.is_object() ? group.find("hooks") : group.end();
      if (!group.is_object() || entries == group.end() || !entries->is_array()) continue;
      for (const Json& entry : *entries) {
        const auto command = entry.is_object() ? entry.find("command") : entry.end();
        if (entry.is_object() && command != entry.end() && command->is_string() &&
            command->get_ref<const std::string&>() == hook.command) {
          present = true;
        }
      }
    }
    if (present) continue;
    Json entry = {{"command", hook.command}, {"type", "command"}};
    bool appended = false;
    for (Json& group : groups) {
      if (!group.is_object()) continue;
      const auto matcher = group.find("matcher");
      const auto entries = group.find("hooks");
      if (matcher != group.end() && matcher->is_string() && matcher->get_ref<const std::string&>() == hook.matcher &&
          entries != group.end() && entries->is_array()) {
        entries->push_back(std::move(entry));
        appended = true;
        break;
      }
    }
    if (!appended) groups.push_back(Json{{"hooks", Json::array({std::move(entry)})}, {"matcher", hook.matcher}});
  }
  return no_action();
}

StepResult ensure_claude_settings(const HostInstall& install, const fs::path& root) {
  const fs::path file = root / ".claude" / "settings.local.json";
  const ConfigText text = read_config_text(file);
  Json doc;
  if (text.missing()) {
    doc = Json{{"permissions", Json{{"allow", Json::array()}}}};
  } else if (!text.readable()) {
    return skip(unreadable_reason(file, text));
  } else {
    auto parsed = parse_config_json(text.text);
    if (!parsed || !parsed->is_object()) return skip(".claude/settings.local.json is not parseable JSON");
    doc = std::move(*parsed);
  }
  Json& permissions = doc["permissions"];
  if (permissions.is_null()) permissions = Json::object();
  if (!permissions.is_object()) return skip("Claude `permissions` is not an object");
  Json& allow = permissions["allow"];
  if (allow.is_null()) allow = Json::array();
  if (!allow.is_array()) return skip("Claude `permissions.allow` is not an array");
  for (const std::string& pattern : install.claude_allow) {
    bool present = false;
    for (const Json& p : allow) present = present || (p.is_string() && p.get_ref<const std::string&>() == pattern);
    if (!present) allow.push_back(pattern);
  }
  if (!install.claude_hooks.empty()) {
    auto merged = merge_claude_hooks(install, doc);
    if (!merged || merged->has_value()) return merged;
  }
  std::error_code ec;
  fs::create_directories(root / ".claude", ec);
  if (ec) return base::error(fmt::format("failed to create {}: {}", display(root / ".claude"), ec.message()));
  if (auto written = write_json(file, doc); !written) return base::error(written.message());
  return no_action();
}

}  // namespace

base::Result<AdapterAction> with_action(const fs::path& file, const std::function<StepResult()>& step) {
  const std::optional<std::string> before = read_bytes(file);
  auto result = step();
  if (!result) return base::error(result.message());
  if (*result) return std::move(**result);
  const std::optional<std::string> after = read_bytes(file);
  if (!after) return AdapterAction::skipped("no file after write");
  if (!before) return AdapterAction::created();
  return *before == *after ? AdapterAction::unchanged() : AdapterAction::updated();
}

base::Result<InstallReport> install_repo(const HostInstall& install, const fs::path& start) {
  const auto found = base::repo_paths::find_git_root(start);
  if (!found) return base::error(base::ErrorKind::not_found, "not inside a git repository");
  const fs::path& root = *found;
  InstallReport report{root, {}};
  struct Step {
    std::string name;
    fs::path file;
    std::function<StepResult()> run;
  };
  std::vector<Step> steps = {
      {".mcp.json", root / ".mcp.json", [&] { return ensure_mcp_json(install, root / ".mcp.json"); }},
      {".codex/config.toml", root / ".codex" / "config.toml", [&] { return ensure_codex_repo_config(install, root); }},
      {".codex/.gitignore", root / ".codex" / ".gitignore",
       [&] { return ensure_managed_gitignore(root / ".codex", "config.toml"); }},
      {".claude/settings.local.json", root / ".claude" / "settings.local.json",
       [&] { return ensure_claude_settings(install, root); }},
      {".claude/.gitignore", root / ".claude" / ".gitignore",
       [&] { return ensure_managed_gitignore(root / ".claude", "scheduled_tasks.lock"); }},
  };
  if (install.managed_markdown_body) {
    for (const char* name : {"CLAUDE.md", "AGENTS.md"}) {
      const fs::path file = root / name;
      steps.push_back({name, file, [&install, file] { return ensure_managed_markdown(install, file); }});
    }
  }
  for (const Step& step : steps) {
    auto action = with_action(step.file, step.run);
    if (!action) return base::error(action.message());
    report.actions.emplace_back(step.name, std::move(*action));
  }
  return report;
}

}  // namespace toolhost::adapters
