#pragma once
// The pieces both installers read and write host configuration with: one server's
// Claude Code JSON entry, one server's Codex TOML block and its replacement inside a
// user's text (Codex files are edited block by block, so everything else keeps its
// exact form), TOML parsing with a labelled message, and the two file writers.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "base/src/toml/toml_value.hpp"
#include "toolhost/src/adapters/host_model.hpp"

namespace toolhost::adapters {

base::json::Json claude_server_json(const HostServer& server);

// The `[mcp_servers.<name>]` section (and its header and tool sections); it always
// ends with an empty line.
std::string render_codex_server(const HostServer& server);

// A TOML basic string: `"` and `\` escaped, tab, line feed and carriage return as
// \t, \n and \r, every other control character as \uXXXX, bytes that are not UTF-8
// as U+FFFD.
std::string codex_quote(std::string_view text);

// The text with the server's own sections replaced by `replacement` (removed when it
// is blank); nothing when the text has no `[mcp_servers.<name>]` section.
std::optional<std::string> replace_codex_server_block(std::string_view text, std::string_view name,
                                                      std::string_view replacement);

// Blank text is an empty table; a failure is "{label} is not parseable TOML".
base::Result<base::toml::toml_value::Table> parse_toml_materialized(std::string_view text, std::string_view label);

// Two-space indented JSON, keys ascending, and a line feed; the parent directories are
// created ("failed to create {}: {}").
base::Status write_json(const std::filesystem::path& path, const base::json::Json& value,
                        FileAccess access = FileAccess::Shared);
base::Status write_toml(const std::filesystem::path& path, const base::toml::toml_value::Table& table,
                        FileAccess access = FileAccess::Shared);
// Writes text as it is, after creating the parent directories.
base::Status write_text(const std::filesystem::path& path, std::string_view text, FileAccess access);

// Adds or replaces each server's entry in an `mcpServers` object; stops at an entry
// under a server's name that is not the server's own, with the message naming it.
base::Status upsert_claude_servers(base::json::Json& mcp_servers, const std::vector<HostServer>& servers);

}  // namespace toolhost::adapters
