#include "toolhost/src/adapters/render.hpp"

#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/quoted.hpp"
#include "base/src/toml/toml_render.hpp"
#include "base/src/unicode.hpp"

namespace toolhost::adapters {

namespace fs = std::filesystem;
using base::json::Json;
using base::toml::toml_value::Table;

namespace {

// Lines split at line feeds, a carriage return before one dropped with it; no empty
// line after a final line feed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool has_lf = end != std::string_view::npos;
    if (!has_lf) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (has_lf && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

base::Status create_parent(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return base::ok();
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return base::error(fmt::format("failed to create {}: {}", display(parent), ec.message()));
  return base::ok();
}

}  // namespace

Json claude_server_json(const HostServer& server) {
  Json entry = Json::object();
  if (const auto* http = std::get_if<HttpTransport>(&server.transport)) {
    if (!http->headers.empty()) entry["headers"] = http->headers;
    entry["type"] = "http";
    entry["url"] = http->url;
  } else {
    const auto& stdio = std::get<StdioTransport>(server.transport);
    entry["args"] = stdio.args;
    entry["command"] = stdio.command;
  }
  if (!server.env.empty()) entry["env"] = server.env;
  return entry;
}

std::string codex_quote(std::string_view raw) {
  return base::quoted::quoted(base::unicode::to_valid_utf8(raw), base::quoted::ControlForm::Toml);
}

std::string render_codex_server(const HostServer& server) {
  std::string out = fmt::format("[mcp_servers.{}]\n", server.name);
  if (const auto* http = std::get_if<HttpTransport>(&server.transport)) {
    out += fmt::format("url = {}\n\n", codex_quote(http->url));
    if (!http->headers.empty()) {
      out += fmt::format("[mcp_servers.{}.http_headers]\n", server.name);
      for (const auto& [name, value] : http->headers) out += fmt::format("{} = {}\n", codex_quote(name), codex_quote(value));
      out += '\n';
    }
  } else {
    const auto& stdio = std::get<StdioTransport>(server.transport);
    std::string args;
    for (const std::string& a : stdio.args) {
      if (!args.empty()) args += ", ";
      args += codex_quote(a);
    }
    out += fmt::format("command = {}\nargs = [{}]\n\n", codex_quote(stdio.command), args);
  }
  for (const std::string& tool : server.approved_tools) {
    out += fmt::format("[mcp_servers.{}.tools.{}]\napproval_mode = \"approve\"\n\n", server.name, tool);
  }
  return out;
}

std::optional<std::string> replace_codex_server_block(std::string_view text, std::string_view name,
                                                      std::string_view replacement) {
  const std::string own = fmt::format("[mcp_servers.{}]", name);
  const std::string own_child = fmt::format("[mcp_servers.{}.", name);
  std::vector<std::string_view> out;
  const std::string_view replacement_text = base::unicode::trim_end_view(replacement);
  bool inside = false;
  bool replaced = false;
  for (const std::string_view line : split_lines(text)) {
    const std::string_view trimmed = base::unicode::trim_view(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      const bool is_own = trimmed == own || trimmed.starts_with(own_child);
      if (is_own) {
        if (!replaced && !replacement_text.empty()) {
          for (const std::string_view r : split_lines(replacement_text)) out.push_back(r);
          out.push_back("");
        }
        replaced = true;
        inside = true;
        continue;
      }
      inside = false;
    }
    if (!inside) out.push_back(line);
  }
  if (!replaced) return std::nullopt;
  std::string result;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += '\n';
    result += out[i];
  }
  while (result.ends_with("\n\n")) result.pop_back();
  if (!result.ends_with('\n')) result += '\n';
  return result;
}

base::Result<Table> parse_toml_materialized(std::string_view text, std::string_view label) {
  if (base::unicode::is_blank(text)) return Table{};
  auto parsed = base::toml::toml_value::parse_document(text);
  if (!parsed) return base::error(fmt::format("{} is not parseable TOML", label));
  return std::move(*parsed);
}

base::Status write_text(const fs::path& path, std::string_view text, FileAccess access) {
  if (auto made = create_parent(path); !made) return made;
  return write_config_file(path, text, access);
}

base::Status write_json(const fs::path& path, const Json& value, FileAccess access) {
  return write_text(path, base::json::dump_pretty(value) + "\n", access);
}

base::Status write_toml(const fs::path& path, const Table& table, FileAccess access) {
  if (auto made = create_parent(path); !made) return made;
  auto text = base::toml::toml_render::render_document(table, base::toml::toml_render::KeyOrder::Sorted,
                                                       base::toml::toml_render::Form::Pretty);
  if (!text) return base::error(text.message());
  if (!text->ends_with('\n')) *text += '\n';
  return write_config_file(path, *text, access);
}

base::Status upsert_claude_servers(Json& mcp_servers, const std::vector<HostServer>& servers) {
  for (const HostServer& server : servers) {
    const auto entry = mcp_servers.find(server.name);
    if (entry != mcp_servers.end() && !claude_entry_owned(*entry, server)) {
      return base::error(
          fmt::format("Claude already has a non-owned `{}` MCP server; leaving it untouched", server.name));
    }
    mcp_servers[server.name] = claude_server_json(server);
  }
  return base::ok();
}

}  // namespace toolhost::adapters
