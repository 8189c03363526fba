/*
 * Answers two kinds of question about repository paths. One group looks at the disk: it walks up
 * to a folder with a `.git` entry, or follows a linked worktree's pointer files to the main tree.
 * The other works on the text alone, comparing "/"-separated parts without resolving links or
 * `..`.
 */
#include "base/src/repo_paths.hpp"

#include <algorithm>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"

namespace base::repo_paths {

namespace fs = std::filesystem;

bool holds_git_entry(const fs::path& dir) {
  std::error_code ec;
  const fs::path dot_git = dir / ".git";
  // When the status cannot be read, both type tests below are false and the answer is no.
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
  // Rebuilding the path drops a trailing separator's empty part, so each `parent_path` step below
  // really goes up one folder.
  for (const auto& part : from) {
    if (part.empty() || part == ".") continue;
    dir /= part;
  }
  for (;;) {
    if (holds_git_entry(dir)) return dir;
    // Tested after the check, so the root folder itself is looked at too.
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
  // Relative pointers are taken from the folder of the file that holds them, here and for
  // `commondir`.
  if (gitdir.is_relative()) gitdir = dir / gitdir;
  auto common = atomic_file::read_regular_file(gitdir / "commondir", 4096);
  if (!common) return std::nullopt;
  fs::path common_dir(std::string(unicode::trim_view(*common)));
  if (common_dir.is_relative()) common_dir = gitdir / common_dir;
  // With a gitdir of `/r/.git/worktrees/w` and a `commondir` of `../..`, this resolves to
  // `/r/.git` and the answer is `/r`. A common directory with another name gives none.
  const fs::path resolved = fs::canonical(common_dir, ec);
  if (ec || resolved.filename() != ".git" || !holds_git_entry(resolved.parent_path())) return std::nullopt;
  return resolved.parent_path();
}

std::optional<Outside> outside(std::string_view path) {
  if (path.empty()) return Outside::Empty;
  if (path.front() == '/') return Outside::Absolute;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    // Compares whole parts, so `a..b` passes, while `a/../b` is refused even though it would end
    // up inside.
    if (path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..") {
      return Outside::Parent;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (path.find('\0') != std::string_view::npos) return Outside::Nul;
  return std::nullopt;
}

bool stays_inside(std::string_view path) { return !outside(path); }

namespace {

// The parts of a "/"-separated path as written: a leading "/" as a part of its own,
// empty and "." parts dropped.
std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.starts_with('/')) out.emplace_back("/");
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = slash + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> below(std::string_view path, std::string_view dir) {
  const std::vector<std::string_view> full = parts_of(path);
  const std::vector<std::string_view> base = parts_of(dir);
  // Comparing parts keeps `/a/bc` from counting as below `/a/b`, while `/a//b/c` below `/a/./b`
  // gives `c`.
  if (full.size() < base.size() || !std::equal(base.begin(), base.end(), full.begin())) return std::nullopt;
  if (base.empty() && !full.empty() && full.front() == "/") return std::nullopt;  // absolute below a relative folder
  std::string rest;
  for (std::size_t i = base.size(); i < full.size(); ++i) {
    // Only the rest is checked: a `..` within the shared prefix is matched as an ordinary part.
    if (full[i] == "..") return std::nullopt;
    if (!rest.empty()) rest += '/';
    rest += full[i];
  }
  return rest;
}

}  // namespace base::repo_paths
