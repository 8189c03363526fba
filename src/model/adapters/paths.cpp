#include "src/model/adapters/paths.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

#include "base/src/repo_paths.hpp"
#include "base/src/user_dirs.hpp"

namespace olvet::model::adapters {

namespace fs = std::filesystem;

const std::string_view kUnresolvedCommand{"\0olvet-unresolved-command", 25};

namespace {

bool regular_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<fs::path> find_command_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  const std::string_view list(path);
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string_view::npos) end = list.size();
    const fs::path dir(std::string(list.substr(start, end - start)));
    start = end + 1;
    for (const std::string& file : {std::string(name), std::string(name) + ".exe"}) {
      const fs::path candidate = dir / file;
      if (!regular_file(candidate)) continue;
      std::error_code ec;
      fs::path canonical = fs::canonical(candidate, ec);
      return ec ? candidate : canonical;
    }
  }
  return std::nullopt;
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
  return ec ? *root : canonical;
}

base::Result<fs::path> adapter_home() {
  if (auto home = base::user_dirs::home_directory()) return std::move(*home);
  return base::error("cannot resolve a home directory");
}

base::Result<UserConfigPaths> default_user_config_paths() {
  auto home = adapter_home();
  if (!home) return base::error(home.message());
  const char* codex_home = std::getenv("CODEX_HOME");
  // Codex itself takes an empty CODEX_HOME for an unset one; the file holds a bearer token,
  // so it must not land in the working directory.
  const fs::path codex_dir = codex_home != nullptr && *codex_home != '\0' ? fs::path(codex_home) : *home / ".codex";
  return UserConfigPaths{codex_dir / "config.toml", *home / ".claude.json"};
}

}  // namespace olvet::model::adapters
