/*
 * Locates what the host adapters register and edit: programs, repository roots and the user's
 * agent configuration files. Lookups that may find nothing return an optional, the home and
 * configuration lookups a Result with a message, and the command lookup a string that holds a
 * sentinel for a miss.
 */
#include "src/model/adapters/paths.hpp"

#include <cstdlib>
#include <system_error>

#include "base/src/process.hpp"
#include "base/src/repo_paths.hpp"
#include "base/src/user_dirs.hpp"

namespace olvet::model::adapters {

namespace fs = std::filesystem;

// The length is given because a C string would end at the leading NUL: 1 byte plus 24 of text
// makes 25. No real path can contain a NUL, so the value cannot collide with one.
const std::string_view kUnresolvedCommand{"\0olvet-unresolved-command", 25};

std::optional<fs::path> find_command_on_path(std::string_view name) {
  const std::string exe = std::string(name) + ".exe";
  return base::process::find_on_path({name, exe}, {.canonical = true});
}

std::string resolve_managed_command(std::string_view name) {
  if (auto found = find_command_on_path(name)) return found->string();
  if (name == "olvet") {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
  }
  return std::string(kUnresolvedCommand);
}

std::optional<fs::path> find_git_root(const fs::path& start) { return base::repo_paths::find_git_root(start); }

std::optional<fs::path> pinnable_repo_root(const fs::path& start) {
  auto root = find_git_root(start);
  if (!root) return std::nullopt;
  std::error_code ec;
  fs::path canonical = fs::canonical(*root, ec);
  // A root that cannot be canonicalised is returned as found, so the result is empty only when no
  // root exists.
  return ec ? *root : canonical;
}

base::Result<fs::path> adapter_home() {
  if (auto home = base::user_dirs::home_directory()) return std::move(*home);
  return base::error("cannot resolve a home directory");
}

base::Result<UserConfigPaths> default_user_config_paths() {
  // The home is needed even when CODEX_HOME is set, because the Claude file is placed under it.
  auto home = adapter_home();
  if (!home) return base::error(home.message());
  const char* codex_home = std::getenv("CODEX_HOME");
  // Codex itself takes an empty CODEX_HOME for an unset one; the file holds a bearer token,
  // so it must not land in the working directory.
  const fs::path codex_dir = codex_home != nullptr && *codex_home != '\0' ? fs::path(codex_home) : *home / ".codex";
  return UserConfigPaths{codex_dir / "config.toml", *home / ".claude.json"};
}

}  // namespace olvet::model::adapters
