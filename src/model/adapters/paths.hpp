#pragma once
// Where the product's host adapters find things: a program on PATH, the command to
// register for it, the repository a hub URL is pinned to, and the user's agent-host
// configuration files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/src/result.hpp"

namespace olvet::model::adapters {

// Stands for a command that was not found: a NUL and "olvet-unresolved-command".
extern const std::string_view kUnresolvedCommand;

// The first executable file named `name` (or `name`.exe) in an absolute PATH directory
// (base::process::find_on_path), in canonical form.
std::optional<std::filesystem::path> find_command_on_path(std::string_view name);
// The program on PATH; for "olvet" else the running executable; else the sentinel.
std::string resolve_managed_command(std::string_view name);

// The nearest directory from `start` up that holds a ".git" entry, as reached (a
// relative start made absolute first).
std::optional<std::filesystem::path> find_git_root(const std::filesystem::path& start);
// That root in canonical form: the root hub URLs are pinned to.
std::optional<std::filesystem::path> pinnable_repo_root(const std::filesystem::path& start);

// The user's home (base::user_dirs: an absolute HOME, else the passwd entry's), or
// "cannot resolve a home directory". Token-carrying files must never land in a folder
// named "~" under whatever directory the program was started in.
base::Result<std::filesystem::path> adapter_home();

struct UserConfigPaths {
  std::filesystem::path codex_config;   // config.toml in CODEX_HOME, else ~/.codex
  std::filesystem::path claude_config;  // ~/.claude.json
};
base::Result<UserConfigPaths> default_user_config_paths();

}  // namespace olvet::model::adapters
