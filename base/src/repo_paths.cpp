#include "base/src/repo_paths.hpp"

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"

namespace base::repo_paths {

namespace fs = std::filesystem;

bool holds_git_entry(const fs::path& dir) {
  std::error_code ec;
  const fs::path dot_git = dir / ".git";
  const auto st = fs::status(dot_git, ec);
  if (fs::is_regular_file(st)) return true;
  return fs::is_directory(st) && fs::exists(dot_git / "HEAD", ec);
}

std::optional<fs::path> find_git_root(const fs::path& start) {
  fs::path from = start;
  if (!start.is_absolute()) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec) return std::nullopt;
    from = cwd / start;
  }
  fs::path dir;
  for (const auto& part : from) {
    if (part.empty() || part == ".") continue;
    dir /= part;
  }
  for (;;) {
    if (holds_git_entry(dir)) return dir;
    if (!dir.has_relative_path()) return std::nullopt;
    dir = dir.parent_path();
  }
}

std::optional<fs::path> main_worktree(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_regular_file(dir / ".git", ec)) return std::nullopt;
  auto pointer = atomic_file::read_regular_file(dir / ".git", 4096);
  if (!pointer) return std::nullopt;
  std::string_view line = unicode::trim_view(*pointer);
  if (!line.starts_with("gitdir:")) return std::nullopt;
  fs::path gitdir(std::string(unicode::trim_view(line.substr(7))));
  if (gitdir.is_relative()) gitdir = dir / gitdir;
  auto common = atomic_file::read_regular_file(gitdir / "commondir", 4096);
  if (!common) return std::nullopt;
  fs::path common_dir(std::string(unicode::trim_view(*common)));
  if (common_dir.is_relative()) common_dir = gitdir / common_dir;
  const fs::path resolved = fs::canonical(common_dir, ec);
  if (ec || resolved.filename() != ".git" || !holds_git_entry(resolved.parent_path())) return std::nullopt;
  return resolved.parent_path();
}

bool stays_inside(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    if (path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..") {
      return false;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace base::repo_paths
