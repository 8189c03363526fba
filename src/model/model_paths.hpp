#pragma once
// Where a project lives: store detection, root discovery from a start folder, the store's
// lines in the repository's ignore and attribute files, and the Markdown export folder.
// Paths are handled as text: parents come from dropping the last component.

#include <filesystem>
#include <optional>
#include <string>

#include "base/src/result.hpp"

namespace olvet::model::model_paths {

// The ignore and attribute lines that a repository holding a store needs, in order.
inline constexpr const char* kIgnoreLines[] = {".olvet/", "**/.olvet/*.local.toml", "**/.olvet/cache/",
                                               "**/.olvet/worktrees/"};
inline constexpr const char* kAttributeLines[] = {"*.olvet binary", ".olvet/** binary"};

// The folder above the path once trailing separators and a trailing dot are dropped; nothing for
// the filesystem root and the empty path. "a" gives the empty path.
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& p);

// The path's last name once trailing separators and a trailing dot are dropped; nothing for the
// filesystem root, the empty path and a path ending in "..". The bytes as they are.
std::optional<std::string> last_component(const std::filesystem::path& p);

// True when the folder's .olvet holds store.meta, or else project.olvet (any kind of entry).
bool store_present(const std::filesystem::path& folder);

// True when the path is a directory and holds a store.
bool workspace_exists(const std::filesystem::path& path);

// The project root for a start folder: the start folder or nearest ancestor holding a store,
// a docs/issues folder on the way up that holds one, or one of the start folder's candidate
// subfolders; the start folder itself when none holds a store. Warns on standard error when
// several candidates qualify.
std::filesystem::path discover_root(const std::filesystem::path& start);

// Creates and saves the store of a new project at the root (named after the folder),
// then adds the ignore and attribute lines. Refused when a store exists there; in a
// clone of a project whose store ref exists here or on origin, that store is checked
// out instead and the refusal says so, so that no second, unrelated store starts.
base::Status init_project_store(const std::filesystem::path& root);
// The same without looking for a published store: for a user who chose to start a
// second, empty store while the published one cannot be reached. Refused when a store
// exists there.
base::Status init_fresh_project_store(const std::filesystem::path& root);

// Appends the missing ignore and attribute lines to the .gitignore and .gitattributes of the
// repository holding the root (nothing without a .git at or above it). Only ever appends, so
// the user's lines stay. A file that exists but cannot be read, or is not UTF-8, is left alone
// and reported; so is a failed write. Callers that must not fail may ignore the result.
base::Status ensure_olvet_gitignore(const std::filesystem::path& root);

// Where the Markdown projections of the project's issues are expected.
std::filesystem::path default_markdown_export_dir(const std::filesystem::path& root);

// The key text of a new project from the folder's name: every character but ASCII letters and
// digits becomes a hyphen, outer hyphens go; "project" when the path has no usable name.
std::string dir_to_project_key(const std::filesystem::path& root);

}  // namespace olvet::model::model_paths
