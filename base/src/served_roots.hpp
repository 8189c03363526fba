#pragma once
// The folders a tool server answers for. A caller names the folder a call works in (its
// `root`); a server that answered for any folder its user can read would hand that
// caller the user's files, hub tokens included. A folder is served when it is a
// project: a git work tree that holds a code map (`.morvex/` or `morvex.toml`) or an
// Olvet store (`.olvet/`), a linked worktree of one, or a folder the user enabled (one of
// the per-user project library). Never served, whatever else holds: the
// filesystem root, the user's home, a folder inside `.git`, and a folder that is, lies
// in or holds one where olvet or morvex keep their configuration, data or caches.

#include <filesystem>
#include <optional>
#include <vector>

#include "base/src/result.hpp"

namespace base::served_roots {

// The canonical folder, or a refusal that names the folder and says how to enable it
// (kind `refused`; `not_found` when no folder of that name exists).
base::Result<std::filesystem::path> accept(const std::filesystem::path& folder);

// The refusal of a canonical folder that is never served, whatever it holds.
std::optional<base::Error> never_served(const std::filesystem::path& canonical);

// Where olvet and morvex keep their configuration (hub tokens), data (the project
// library) and caches, resolved as far as they exist.
std::vector<std::filesystem::path> our_folders();
// The one of them that holds `path` (links followed as far as it exists), if any.
std::optional<std::filesystem::path> our_folder_holding(const std::filesystem::path& path);

}  // namespace base::served_roots
