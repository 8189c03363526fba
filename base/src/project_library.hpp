#pragma once
// The per-user library of projects: every folder the user opened or set up (`olvet
// enable` registers it), with a display name and when it was last opened, in
// `projects.toml` of the per-user data directory. Never shared; no lock guards it (the
// last writer's list survives). Both programs read it: a folder in it is one the user
// enabled, which their tool servers answer for.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/result.hpp"
#include "base/src/toml/path_codec.hpp"
#include "base/src/toml/record_codec.hpp"

namespace base::project_library {

inline constexpr std::string_view kLibraryFile = "projects.toml";

struct ProjectEntry {
  std::filesystem::path path;  // canonical when it could be resolved
  std::string name;
  std::int64_t last_opened = 0;  // seconds since 1970 (UTC)

  friend bool operator==(const ProjectEntry& a, const ProjectEntry& b);
};

struct ProjectRegistry {
  std::vector<ProjectEntry> projects;

  // Never fails: a missing, unreadable or malformed file is an empty library.
  static ProjectRegistry load(const std::filesystem::path& file);
  // Empty when the file is missing; an error naming the file when it exists but does
  // not read, so a writer never replaces it with only its own entry.
  static base::Result<ProjectRegistry> load_checked(const std::filesystem::path& file);
  // Most recently opened first; a stable sort.
  std::vector<ProjectEntry> list() const;
  void remove(const std::filesystem::path& path);

  friend bool operator==(const ProjectRegistry&, const ProjectRegistry&) = default;
};

// Component-wise equality: a trailing separator makes no difference; no case folding.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// OLVET_DATA_DIR when set and not empty, else $XDG_DATA_HOME/olvet, else
// ~/.local/share/olvet; absent without a home directory.
std::optional<std::filesystem::path> data_dir();
// data_dir() joined with "projects.toml".
std::optional<std::filesystem::path> library_file();

base::Status register_project(const std::filesystem::path& folder);
// True when an entry was removed (and the file rewritten).
base::Result<bool> unregister_project(const std::filesystem::path& folder);

std::string derive_name(const std::filesystem::path& path);
std::filesystem::path canonicalize_best_effort(const std::filesystem::path& path);
std::filesystem::path simplify_verbatim_path(const std::filesystem::path& path);

}  // namespace base::project_library

namespace base::toml::record_codec {

template <>
struct RecordSpec<base::project_library::ProjectEntry> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<base::project_library::ProjectRegistry> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
