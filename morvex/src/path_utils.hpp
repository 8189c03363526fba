#pragma once
// Paths inside a repository: whether a stored path names a file inside the root, and
// the sub-projects (every package manifest below the root marks the directory holding
// it as a sub-project, and a file belongs to the innermost one).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

namespace morvex::path_utils {

// Whether a root-relative path read from a stored file names a file inside the root:
// not empty, not absolute, no ".." component and no NUL (which would cut it short).
bool names_a_file_inside(std::string_view path);

// A path as the rendered map writes it: "\", "`" and control characters as backslash
// escapes (\n, \r, \t, \\, \`, else \x and two hexadecimal digits), so that the path
// stays on its line and inside its backticks. Collected paths hold no "\", so a path
// without control characters or "`" is written as it is.
std::string map_path_text(std::string_view path);

// The path that `map_path_text` wrote; a backslash starting no escape stays as it is.
std::string map_path_from_text(std::string_view text);

// The path that `path` names (a relative one taken from `root`), with every link that
// exists along it followed, when it lies below the root (itself resolved); otherwise an
// error (the cause alone, for the caller to name the path) that names the resolved root. The root itself is not below
// it. Tools and commands pass every path a caller names through this before reading or writing it.
base::Result<std::filesystem::path> resolve_inside(const std::filesystem::path& root,
                                                   const std::filesystem::path& path);

// resolve_inside for a path a tool writes: also refused when a symbolic link stands
// anywhere on it below the root, so no write is ever carried out of the project by a link.
base::Result<std::filesystem::path> resolve_write_inside(const std::filesystem::path& root,
                                                         const std::filesystem::path& path);

struct Subproject {
  std::string dir;     // relative to the root, "/" separators, no leading or trailing "/"
  std::string prefix;  // dir followed by "/"

  friend bool operator==(const Subproject&, const Subproject&) = default;
};

// Whether a file of this name marks the directory holding it as a sub-project: go.mod,
// Cargo.toml, package.json, Package.swift or pyproject.toml.
bool is_subproject_manifest(std::string_view file_name);

// The directories of the manifests among `paths` (go.mod, Cargo.toml,
// package.json, Package.swift, pyproject.toml), longest first, equal lengths
// in input order; a manifest at the root itself marks none.
std::vector<Subproject> find_subprojects(const std::vector<std::filesystem::path>& paths,
                                         const std::filesystem::path& root);

struct SubprojectMatch {
  std::optional<std::string> dir;  // none: the path belongs to no sub-project
  std::string inner;               // the path inside the sub-project, or the path unchanged

  friend bool operator==(const SubprojectMatch&, const SubprojectMatch&) = default;
};

// The sub-project of a root-relative path with "/" separators.
SubprojectMatch match_subproject(std::string_view path, const std::vector<Subproject>& subprojects);

}  // namespace morvex::path_utils
