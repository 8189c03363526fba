/*
 * Handles project paths in three ways: it writes and reads the escaped form used in the map,
 * confines a path given by a caller to the root, and assigns paths to sub-projects. The two escape
 * functions are inverses and must change together. Confinement compares resolved paths, and the
 * variant for writing then walks the path as it was spelled to find links. Sub-project matching
 * takes the first hit, so it relies on the longest-first order that `find_subprojects` produces.
 */
#include "morvex/src/path_utils.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/walk.hpp"

namespace morvex::path_utils {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 5> kManifests = {"go.mod", "Cargo.toml", "package.json", "Package.swift",
                                                         "pyproject.toml"};

// The path's components, without the empty piece of a trailing slash and
// without "." anywhere but at the start.
std::vector<std::string> components(const fs::path& path) {
  // "/repo/" gives "/" and "repo", and "./src/./a" gives ".", "src" and "a"; ".." is kept, not
  // resolved.
  std::vector<std::string> out;
  for (const auto& part : path) {
    const std::string& text = part.native();
    if (text.empty() || (text == "." && !out.empty())) continue;
    out.push_back(text);
  }
  return out;
}

// The parent directory of `path` relative to `root` (the whole path's parent
// when it does not lie under the root).
std::string relative_parent(const fs::path& path, const std::vector<std::string>& root_parts) {
  const std::vector<std::string> parts = components(path);
  // Whole components are compared, so the root "/repo" does not claim "/repo2/go.mod".
  const bool under_root = parts.size() >= root_parts.size() &&
                          std::equal(root_parts.begin(), root_parts.end(), parts.begin());
  if (!under_root) return path.parent_path().native();
  // Joined as a path so that a leading "/" left after an empty root stays a single one.
  fs::path rel;
  for (std::size_t i = root_parts.size(); i < parts.size(); ++i) rel /= parts[i];
  return rel.parent_path().native();
}

}  // namespace

std::string map_path_text(std::string_view path) {
  return base::unicode::escaped(path, {.backslashed = "\\`", .controls = base::unicode::EscapeStyle::Controls::Hex});
}

std::string map_path_from_text(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[i + 1];
    switch (next) {
      case 'n': out += '\n'; ++i; continue;
      case 'r': out += '\r'; ++i; continue;
      case 't': out += '\t'; ++i; continue;
      // Consuming both characters keeps the second backslash from opening an escape of its own, so
      // an escaped backslash followed by "n" does not become a line break.
      case '\\': out += '\\'; ++i; continue;
      case '`': out += '`'; ++i; continue;
      default: break;
    }
    // `\x0a` becomes 0 * 16 + 10, a line feed. With too few or invalid digits only the backslash
    // is copied, and the next character is read on the next round.
    if (next == 'x' && i + 3 < text.size() && hex(text[i + 2]) >= 0 && hex(text[i + 3]) >= 0) {
      out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
      i += 3;
      continue;
    }
    out += text[i];
  }
  return out;
}

bool names_a_file_inside(std::string_view path) { return base::repo_paths::stays_inside(path); }

base::Result<fs::path> resolve_inside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) return base::error(fmt::format("cannot resolve the root {}: {}", root.string(), ec.message()));
  // A path that does not exist yet still resolves: links are followed in its existing part and the
  // rest is only normalised.
  const fs::path resolved = fs::weakly_canonical(path.is_absolute() ? path : base / path, ec);
  if (ec) return base::error(fmt::format("cannot resolve {}: {}", path.string(), ec.message()));
  const std::string rel = resolved.lexically_relative(base).generic_string();
  // With the base "/repo", "../x" resolves to "/x", whose relative form "../x" is refused; "." is
  // the root itself.
  if (rel != "." && names_a_file_inside(rel)) return resolved;
  return base::error(fmt::format("it lies outside the root {}; name a path inside the project", base.string()));
}

base::Result<fs::path> resolve_write_inside(const fs::path& root, const fs::path& path) {
  auto inside = resolve_inside(root, path);
  if (!inside) return inside;
  std::error_code ec;
  // The spelling is kept here because a resolved path no longer shows which links it went through.
  const fs::path given = fs::absolute(root, ec).lexically_normal();
  const fs::path base = fs::weakly_canonical(given, ec);
  const fs::path named = (path.is_absolute() ? path : given / path).lexically_normal();
  // The steps below the root as named (an absolute path may spell the root either way).
  fs::path rel = named.lexically_relative(given);
  // If the root "/link" points to "/data/repo", the path "/data/repo/a" is "../data/repo/a" from
  // the first spelling and "a" from the resolved one.
  if (rel.empty() || !names_a_file_inside(rel.generic_string())) rel = named.lexically_relative(base);
  fs::path step = base;
  for (const auto& part : rel) {
    step /= part;
    // Each step is tested without following it, starting below the resolved root, so links above
    // the root do not count. A step that does not exist is no link, which lets new files pass.
    if (fs::is_symlink(fs::symlink_status(step, ec))) {
      return base::error(fmt::format("{} is a symbolic link; a tool does not write through links, so name the file "
                                     "itself or remove the link",
                                     step.string()));
    }
  }
  return inside;
}

bool is_subproject_manifest(std::string_view file_name) {
  return std::find(kManifests.begin(), kManifests.end(), file_name) != kManifests.end();
}

std::vector<Subproject> find_subprojects(const std::vector<fs::path>& paths, const fs::path& root) {
  const std::vector<std::string> root_parts = components(root);
  std::vector<std::string> dirs;
  for (const auto& path : paths) {
    const std::string name = path.filename().native();
    if (!is_subproject_manifest(name)) continue;
    std::string dir = walk::lossy_utf8(relative_parent(path, root_parts));
    std::replace(dir.begin(), dir.end(), '\\', '/');
    if (dir.empty() || dir == ".") continue;
    dirs.push_back(std::move(dir));
  }
  // Longest first puts "crates/x/y" ahead of "crates/x", so the innermost directory wins in
  // `match_subproject`.
  std::stable_sort(dirs.begin(), dirs.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::vector<Subproject> out;
  out.reserve(dirs.size());
  for (auto& dir : dirs) {
    std::string prefix = dir + "/";
    out.push_back({std::move(dir), std::move(prefix)});
  }
  return out;
}

SubprojectMatch match_subproject(std::string_view path, const std::vector<Subproject>& subprojects) {
  for (const auto& sub : subprojects) {
    // The slash in the prefix keeps "crates/xy/a" out of "crates/x"; "crates/x/src/a.rs" gives
    // "src/a.rs" inside it.
    if (path.substr(0, sub.prefix.size()) == sub.prefix) {
      return {sub.dir, std::string(path.substr(sub.prefix.size()))};
    }
  }
  for (const auto& sub : subprojects) {
    if (path == sub.dir) return {sub.dir, ""};
  }
  return {std::nullopt, std::string(path)};
}

}  // namespace morvex::path_utils
