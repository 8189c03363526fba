#pragma once
// What a program installs into the agent hosts Claude Code and Codex, in one value:
// its tool servers and how the hosts reach them, Claude Code's permission patterns
// and hooks, and the instruction block of the repository's instruction files; and
// the rules by which an entry already in a host's configuration counts as one of the
// program's own. The installers change or remove only such entries.

#include <cstdint>
#include <filesystem>
#include <map>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "base/src/toml/toml_value.hpp"
#include "toolhost/src/adapters/readiness.hpp"

namespace toolhost::adapters {

enum class Host : std::uint8_t { ClaudeCode, Codex };
using HostSet = std::set<Host>;

HostSet all_hosts();

struct StdioTransport {
  std::string command;
  std::vector<std::string> args;

  friend bool operator==(const StdioTransport&, const StdioTransport&) = default;
};

struct HttpTransport {
  std::map<std::string, std::string> headers;
  std::string url;

  friend bool operator==(const HttpTransport&, const HttpTransport&) = default;
};

using HostTransport = std::variant<StdioTransport, HttpTransport>;

struct HostServer {
  HostTransport transport;
  std::string name;
  // Earlier forms of this registration: an entry matching one is this server's own.
  std::vector<HostTransport> supersedes;
  std::vector<std::string> approved_tools;  // Codex only
  HostSet hosts;                            // at repository level
  std::map<std::string, std::string> env;   // Claude Code only

  static HostServer http(std::string name, std::string url);
  static HostServer stdio(std::string name, std::string command, std::vector<std::string> args);
  // On an HTTP server: adds the header, replacing one of the same name.
  HostServer header(const std::string& name, std::string value) &&;
  HostServer approve_tool(std::string tool) &&;
  HostServer add_supersedes(HostTransport transport) &&;

  friend bool operator==(const HostServer&, const HostServer&) = default;
};

struct ClaudeHook {
  std::string event;    // such as "PreToolUse"
  std::string matcher;  // such as "Bash"
  std::string command;

  friend bool operator==(const ClaudeHook&, const ClaudeHook&) = default;
};

// What one installation step did to one file.
struct AdapterAction {
  enum class Kind : std::uint8_t { Created, Updated, Unchanged, Skipped };
  Kind kind = Kind::Unchanged;
  std::string reason;  // Skipped: a complete sentence

  static AdapterAction created() { return {Kind::Created, {}}; }
  static AdapterAction updated() { return {Kind::Updated, {}}; }
  static AdapterAction unchanged() { return {Kind::Unchanged, {}}; }
  static AdapterAction skipped(std::string why) { return {Kind::Skipped, std::move(why)}; }
  bool is_skipped() const { return kind == Kind::Skipped; }
  // "created", "updated", "unchanged" or "skipped".
  std::string_view word() const;

  friend bool operator==(const AdapterAction&, const AdapterAction&) = default;
};

// "created", or "skipped (<reason>)": how tests and logs show an action.
void PrintTo(const AdapterAction& action, std::ostream* out);

using ActionList = std::vector<std::pair<std::string, AdapterAction>>;

struct InstallReport {
  std::filesystem::path root;
  ActionList actions;
};

struct HostInstall {
  std::string name;
  std::vector<HostServer> servers;
  std::vector<std::string> claude_allow;
  std::vector<ClaudeHook> claude_hooks;
  std::optional<std::string> managed_markdown_body;
  std::optional<std::pair<std::string, std::string>> managed_markdown_markers;
  bool backup_markdown = false;

  explicit HostInstall(std::string owner) : name(std::move(owner)) {}

  HostInstall server(HostServer s) &&;
  HostInstall add_claude_allow(std::string pattern) &&;
  HostInstall claude_hook(std::string event, std::string matcher, std::string command) &&;
  HostInstall set_managed_markdown_body(std::string body) &&;
  HostInstall set_managed_markdown_markers(std::string begin, std::string end) &&;

  // Copies of the servers meant for the host at repository level, in order.
  std::vector<HostServer> repo_servers_for(Host host) const;
  // The marker pair, or "<!-- toolhost:begin -->" and "<!-- toolhost:end -->".
  std::pair<std::string, std::string> markers() const;

  // User level (user_install.cpp): every server into both hosts' per-user files, or
  // into Claude Code's entry for one project, and out again.
  base::Result<InstallReport> install_user_at(const std::filesystem::path& codex_config,
                                              const std::filesystem::path& claude_config) const;
  base::Result<InstallReport> remove_user_at(const std::filesystem::path& codex_config,
                                             const std::filesystem::path& claude_config) const;
  base::Result<InstallReport> install_user_project_at(const std::filesystem::path& claude_config,
                                                      const std::filesystem::path& project) const;
  base::Result<InstallReport> remove_user_project_at(const std::filesystem::path& claude_config,
                                                     const std::filesystem::path& project) const;

  // Readiness (readiness.cpp): this installer is the repository's, `user` the user level's.
  std::vector<HostReadinessReport> readiness_at_with_user_install(const HostInstall& user,
                                                                   const std::filesystem::path& root,
                                                                   const std::filesystem::path& codex_config,
                                                                   const std::filesystem::path& claude_config) const;
};

// The URL up to its first "?".
std::string_view http_identity(std::string_view url);
// Equal texts, or equal final path components ("/usr/bin/olvet" and "olvet").
bool command_name_matches(std::string_view a, std::string_view b);
bool claude_matches_transport(const base::json::Json& entry, const HostTransport& transport, bool exact);
bool codex_matches_transport(const base::toml::toml_value::Table& table, const HostTransport& transport, bool exact);
// An entry under a server's name belongs to it when it matches its transport or a
// superseded one loosely.
bool claude_entry_owned(const base::json::Json& entry, const HostServer& server);
bool codex_entry_owned(const base::toml::toml_value::Table& table, const HostServer& server);

// The key of a project directory in Claude Code's per-user configuration.
std::string project_scope_key(const std::filesystem::path& dir);
// The keys of that configuration's `projects` that name the directory, in key order.
std::vector<std::string> equivalent_project_keys(const std::filesystem::path& config, const std::filesystem::path& dir);

HostConfigFact fact(std::string state, const std::filesystem::path& path, std::optional<std::string> detail);

// The display text of a path.
std::string display(const std::filesystem::path& path);

// ----- reading and writing host configuration files -----------------------------

// A host configuration file as text: missing (nothing at the path), unreadable (a
// directory, a FIFO, a dangling link, no permission, not UTF-8), or its text.
struct ConfigText {
  enum class State : std::uint8_t { Missing, Unreadable, Text };
  State state = State::Missing;
  std::string text;    // Text
  std::string reason;  // Unreadable: the cause alone
  bool missing() const { return state == State::Missing; }
  bool readable() const { return state == State::Text; }
};
ConfigText read_config_text(const std::filesystem::path& path);
// The file's bytes, or nothing when it cannot be read (the installers' before/after test).
std::optional<std::string> read_bytes(const std::filesystem::path& path);
// "{} could not be read: {}" with the path and the cause.
std::string unreadable_reason(const std::filesystem::path& path, const ConfigText& text);

// JSON of a host file: nesting is bounded, so that writing it back cannot exhaust the stack.
base::Result<base::json::Json> parse_config_json(std::string_view text);

// Who may read a written file: the files that carry a bearer token are the owner's alone.
enum class FileAccess : std::uint8_t { Shared, OwnerOnly };

// Replaces the file through a temporary file beside its resolved target (a symbolic
// link stays a link), keeping mode and owner; OwnerOnly creates it 0600 or tightens it
// so. The error is "failed to write {}: {}".
base::Status write_config_file(const std::filesystem::path& path, std::string_view bytes, FileAccess access);

}  // namespace toolhost::adapters

template <>
struct base::enum_words::EnumWords<toolhost::adapters::Host> {
  static constexpr std::string_view name = "host";
  static constexpr std::array<std::string_view, 2> words = {"claude_code", "codex"};
  static constexpr std::array<std::string_view, 2> labels = {"Claude Code", "Codex"};
};
