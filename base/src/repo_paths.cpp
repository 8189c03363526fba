#include "base/src/repo_paths.hpp"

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
