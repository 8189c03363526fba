/*
 * Builds the value that describes an installation, decides whether an entry found in a host's
 * configuration belongs to one of its servers, and reads and writes the configuration files. The
 * builder methods consume a temporary and hand it back, so calls chain into one expression. An
 * ownership question goes from the `*_entry_owned` functions through the `*_matches_transport`
 * functions down to the comparisons of URL, command and arguments. `read_config_text` returns one
 * of three states, which lets a caller create a missing file yet leave an unreadable one alone.
 */
#include "toolhost/src/adapters/host_model.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "toolhost/src/json_line.hpp"

namespace toolhost::adapters {

namespace fs = std::filesystem;
using base::json::Json;
using base::toml::toml_value::Table;
using base::toml::toml_value::Value;

namespace {

// A host configuration is rarely more than a few megabytes (Claude Code keeps its
// project history in ~/.claude.json); far larger is not one.
constexpr std::uint64_t kConfigCap = 64ull * 1024 * 1024;

// The final component as a path library names it: none for "", "/", "..", "." or text
// that is not UTF-8.
std::optional<std::string_view> final_component(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  // A trailing "/." names the directory itself: "/opt/olvet/./" has become "/opt/olvet/." above
  // and becomes "/opt/olvet" here. The loop repeats because cutting one "/." can uncover another.
  while (path.ends_with("/.")) {
    path.remove_suffix(2);
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  }
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || !base::unicode::is_valid_utf8(last)) return std::nullopt;
  return last;
}

// The string elements of a JSON or TOML array, in order.
bool string_args_equal(const std::vector<std::string_view>& found, const std::vector<std::string>& wanted) {
  // Equal lengths also keep the index below inside `wanted`. Order counts: "a", "b" does not equal
  // "b", "a".
  if (found.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i] != wanted[i]) return false;
  }
  return true;
}

// The loose form drops the query from both sides, so "/mcp?v=1" and "/mcp?v=2" match loosely but
// not exactly.
bool urls_match(std::string_view found, std::string_view wanted, bool exact) {
  return exact ? found == wanted : http_identity(found) == http_identity(wanted);
}

// The pointer refers into `object` and is valid only while that value lives unchanged. Null stands
// for both a missing key and a value of another type.
const std::string* json_string(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Unlike `final_component`, this also reduces "/" to the empty text. That does no harm in a
// comparison as long as both sides go through it.
std::string trim_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

HostSet all_hosts() { return {Host::ClaudeCode, Host::Codex}; }

// The braces fill the members in declaration order: transport, name, supersedes, approved tools,
// hosts, env. Reordering the struct means changing both factories. A new server is meant for both
// hosts until `hosts` is narrowed.
HostServer HostServer::http(std::string name, std::string url) {
  return HostServer{HttpTransport{{}, std::move(url)}, std::move(name), {}, {}, all_hosts(), {}};
}

HostServer HostServer::stdio(std::string name, std::string command, std::vector<std::string> args) {
  return HostServer{StdioTransport{std::move(command), std::move(args)}, std::move(name), {}, {}, all_hosts(), {}};
}

// On a stdio server `get_if` gives null and the call changes nothing. The map's key comparison is
// case-sensitive, so two spellings of one header name are kept as two entries.
HostServer HostServer::header(const std::string& header_name, std::string value) && {
  if (auto* http = std::get_if<HttpTransport>(&transport)) http->headers[header_name] = std::move(value);
  return std::move(*this);
}

HostServer HostServer::approve_tool(std::string tool) && {
  approved_tools.push_back(std::move(tool));
  return std::move(*this);
}

// Each earlier form widens what counts as this server's own, and so what an installer may replace
// or remove.
HostServer HostServer::add_supersedes(HostTransport earlier) && {
  supersedes.push_back(std::move(earlier));
  return std::move(*this);
}

HostInstall HostInstall::server(HostServer s) && {
  servers.push_back(std::move(s));
  return std::move(*this);
}

HostInstall HostInstall::add_claude_allow(std::string pattern) && {
  claude_allow.push_back(std::move(pattern));
  return std::move(*this);
}

// The arguments fill `ClaudeHook` by position: event, matcher, command. Two calls with equal
// arguments leave two equal hooks in the list.
HostInstall HostInstall::claude_hook(std::string event, std::string matcher, std::string command) && {
  claude_hooks.push_back({std::move(event), std::move(matcher), std::move(command)});
  return std::move(*this);
}

HostInstall HostInstall::set_managed_markdown_body(std::string body) && {
  managed_markdown_body = std::move(body);
  return std::move(*this);
}

// Both markers are set together, so `markers` never combines a custom one with a default one.
HostInstall HostInstall::set_managed_markdown_markers(std::string begin, std::string end) && {
  managed_markdown_markers = std::pair{std::move(begin), std::move(end)};
  return std::move(*this);
}

// The filter looks at `hosts` alone; user-level code that reads `servers` directly is not affected
// by it.
std::vector<HostServer> HostInstall::repo_servers_for(Host host) const {
  std::vector<HostServer> out;
  for (const HostServer& s : servers) {
    if (s.hosts.contains(host)) out.push_back(s);
  }
  return out;
}

std::pair<std::string, std::string> HostInstall::markers() const {
  return managed_markdown_markers.value_or(std::pair<std::string, std::string>{"<!-- toolhost:begin -->",
                                                                               "<!-- toolhost:end -->"});
}

std::string_view AdapterAction::word() const {
  switch (kind) {
    case Kind::Created:
      return "created";
    case Kind::Updated:
      return "updated";
    case Kind::Unchanged:
      return "unchanged";
    // Skipped leaves the switch and shares the final return, so the function has a result on every
    // path. Without a default case, a compiler can warn when a new kind is not handled.
    case Kind::Skipped:
      break;
  }
  return "skipped";
}

void PrintTo(const AdapterAction& action, std::ostream* out) {
  *out << action.word();
  if (action.is_skipped()) *out << " (" << action.reason << ")";
}

// Without a "?" `find` gives npos, and `substr` then takes the whole text. The result is a view
// into the caller's text and must not outlive it.
std::string_view http_identity(std::string_view url) { return url.substr(0, url.find('?')); }

bool command_name_matches(std::string_view a, std::string_view b) {
  return a == b || final_component(a) == final_component(b);
}

// Compares only what identifies the server. Headers are left out, so an entry with an outdated
// header value still matches. `exact` affects only the URL comparison; a stdio entry is judged the
// same way with either value.
bool claude_matches_transport(const Json& entry, const HostTransport& transport, bool exact) {
  if (!entry.is_object()) return false;
  if (const auto* http = std::get_if<HttpTransport>(&transport)) {
    const std::string* url = json_string(entry, "url");
    const std::string* type = json_string(entry, "type");
    // An HTTP entry must say so with type "http"; a URL alone is not enough.
    return url != nullptr && type != nullptr && *type == "http" && urls_match(*url, http->url, exact);
  }
  const auto& stdio = std::get<StdioTransport>(transport);
  // A stdio entry may leave out its type, so only a type that is present as a string and differs
  // from "stdio" rules the entry out.
  if (const auto type = entry.find("type"); type != entry.end() && type->is_string() &&
                                            type->get_ref<const std::string&>() != "stdio") {
    return false;
  }
  const std::string* command = json_string(entry, "command");
  const auto args = entry.find("args");
  // The command is compared by name, so an entry with "/usr/bin/olvet" still matches after the
  // program is registered as "olvet". The arguments must then agree in full.
  if (command == nullptr || !command_name_matches(*command, stdio.command) || args == entry.end() ||
      !args->is_array()) {
    return false;
  }
  // The views point into the strings of `entry`, which outlives this list, so nothing is copied.
  std::vector<std::string_view> found;
  for (const Json& a : *args) {
    if (a.is_string()) found.push_back(a.get_ref<const std::string&>());
  }
  return string_args_equal(found, stdio.args);
}

// A Codex table is classified here by its keys, without a type: `url` without `command` is HTTP,
// `command` without `url` is stdio. A table with both matches neither kind.
bool codex_matches_transport(const Table& table, const HostTransport& transport, bool exact) {
  if (const auto* http = std::get_if<HttpTransport>(&transport)) {
    const Value* url = table.find("url");
    return url != nullptr && url->is_string() && table.find("command") == nullptr &&
           urls_match(*url->string(), http->url, exact);
  }
  const auto& stdio = std::get<StdioTransport>(transport);
  if (table.find("url") != nullptr) return false;
  const Value* command = table.find("command");
  const Value* args = table.find("args");
  if (command == nullptr || !command->is_string() || !command_name_matches(*command->string(), stdio.command) ||
      args == nullptr || !args->is_array()) {
    return false;
  }
  std::vector<std::string_view> found;
  for (const Value& a : *args->array()) {
    if (a.is_string()) found.push_back(*a.string());
  }
  return string_args_equal(found, stdio.args);
}

// The current transport is tried first, then each superseded one, all loosely. The caller has
// already found the entry under the server's name; the name is not compared here.
bool claude_entry_owned(const Json& entry, const HostServer& server) {
  if (claude_matches_transport(entry, server.transport, false)) return true;
  for (const HostTransport& earlier : server.supersedes) {
    if (claude_matches_transport(entry, earlier, false)) return true;
  }
  return false;
}

bool codex_entry_owned(const Table& table, const HostServer& server) {
  if (codex_matches_transport(table, server.transport, false)) return true;
  for (const HostTransport& earlier : server.supersedes) {
    if (codex_matches_transport(table, earlier, false)) return true;
  }
  return false;
}

std::string display(const fs::path& path) { return path.string(); }

std::string project_scope_key(const fs::path& dir) {
  std::error_code ec;
  // `canonical` resolves links and needs an existing directory. For one that does not exist, the
  // path is used as it was given.
  fs::path resolved = fs::canonical(dir, ec);
  if (ec) resolved = dir;
  const std::string text = display(resolved);
  // The longer prefix is tested first because it begins with the shorter one. Cutting its 8
  // characters and putting two backslashes back turns "\\?\UNC\srv\share" into "\\srv\share"; the
  // plain prefix is 4 characters and is just cut.
  if (text.starts_with("\\\\?\\UNC\\")) return "\\\\" + text.substr(8);
  if (text.starts_with("\\\\?\\")) return text.substr(4);
  return text;
}

// One directory can stand in the file under several keys, such as a path through a link and the
// resolved path, so this returns a list. A configuration that is missing, unreadable, not JSON or
// without a `projects` object gives an empty list, not an error.
std::vector<std::string> equivalent_project_keys(const fs::path& config, const fs::path& dir) {
  const std::string scope_key = project_scope_key(dir);
  std::error_code ec;
  const fs::path canonical_dir = fs::canonical(dir, ec);
  const bool has_canonical = !ec;
  const ConfigText text = read_config_text(config);
  if (!text.readable()) return {};
  auto json = parse_config_json(text.text);
  if (!json || !json->is_object()) return {};
  const auto projects = json->find("projects");
  if (projects == json->end() || !projects->is_object()) return {};
  const std::string wanted = trim_trailing_slashes(scope_key);
  std::vector<std::string> out;
  for (const auto& [key, value] : projects->items()) {
    (void)value;
    bool same = trim_trailing_slashes(key) == wanted;
    // Text is compared first, which spares a file system lookup for a plain match. The second test
    // finds keys that reach the directory through a link; a key whose own path cannot be resolved
    // counts only by its text.
    if (!same && has_canonical) {
      std::error_code key_ec;
      const fs::path canonical_key = fs::canonical(fs::path(key), key_ec);
      same = !key_ec && canonical_key == canonical_dir;
    }
    if (same) out.push_back(key);
  }
  return out;
}

HostConfigFact fact(std::string state, const fs::path& path, std::optional<std::string> detail) {
  return HostConfigFact{std::move(state), display(path), std::move(detail)};
}

ConfigText read_config_text(const fs::path& path) {
  struct stat st {};
  // Nothing can stand at a path whose parent is a file either.
  if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    return ConfigText{ConfigText::State::Missing, {}, {}};
  }
  auto read = base::atomic_file::read_regular_file(path, kConfigCap);
  if (!read) {
    // The message is "Failed to read <path>: <cause>"; the reasons name the path themselves.
    std::string cause = read.message();
    const std::string prefix = fmt::format("Failed to read {}: ", path.string());
    if (cause.starts_with(prefix)) cause.erase(0, prefix.size());
    return ConfigText{ConfigText::State::Unreadable, {}, std::move(cause)};
  }
  // Checked here so that the parsers and text editors that receive `text` can rely on valid UTF-8.
  if (!base::unicode::is_valid_utf8(*read)) {
    return ConfigText{ConfigText::State::Unreadable, {}, "stream did not contain valid UTF-8"};
  }
  return ConfigText{ConfigText::State::Text, std::move(*read), {}};
}

// Missing and unreadable files both give nothing, and the bytes are not checked for UTF-8, since
// they serve only for comparison.
std::optional<std::string> read_bytes(const fs::path& path) {
  auto read = base::atomic_file::read_regular_file(path, kConfigCap);
  if (!read) return std::nullopt;
  return std::move(*read);
}

std::string unreadable_reason(const fs::path& path, const ConfigText& text) {
  return fmt::format("{} could not be read: {}", display(path), text.reason);
}

base::Result<Json> parse_config_json(std::string_view text) {
  Json json;
  if (auto parsed = json_line::parse(text, json); !parsed) return base::error(parsed.message());
  return json;
}

base::Status write_config_file(const fs::path& path, std::string_view bytes, FileAccess access) {
  std::error_code ec;
  fs::path target = path;
  // Follow a chain of links to the file they name, so that the link stays.
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
    const fs::path next = fs::read_symlink(target, ec);
    if (ec) break;
    // A relative link counts from the directory that holds it: "/home/u/a.json" linking to
    // "dot/a.json" leads to "/home/u/dot/a.json".
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  base::atomic_file::AtomicWriteOptions options;
  options.owner_only = access == FileAccess::OwnerOnly;
  if (options.owner_only) options.new_file_mode = 0600;
  if (auto written = base::atomic_file::write_file_atomic(target, bytes, options); !written) {
    std::string cause = written.message();
    // The prefix is built from the resolved target, the path given to the writer, while the final
    // message names the path the caller asked for.
    const std::string prefix = fmt::format("Failed to write {}: ", target.string());
    if (cause.starts_with(prefix)) cause.erase(0, prefix.size());
    return base::error(fmt::format("failed to write {}: {}", display(path), cause));
  }
  return base::ok();
}

}  // namespace toolhost::adapters
