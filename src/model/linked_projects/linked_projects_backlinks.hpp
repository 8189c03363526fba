#pragma once
// The projects on this machine that link to this one (.olvet/linked-from.local.toml),
// written into a linked project by the project that links it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "base/src/toml/record_codec.hpp"
#include "src/model/linked_projects.hpp"

namespace olvet::model::linked_projects::linked_projects_backlinks {

inline constexpr std::string_view kLinkedFromFile = ".olvet/linked-from.local.toml";

struct LinkedFromOrigin {
  std::filesystem::path ws_path;  // the canonical workspace root of the linking project
  std::string key;
  std::string label;

  friend bool operator==(const LinkedFromOrigin&, const LinkedFromOrigin&) = default;
};

struct LinkedFromRegistry {
  std::vector<LinkedFromOrigin> origins;

  static base::Result<LinkedFromRegistry> from_toml_text(std::string_view text);
  static LinkedFromRegistry load(const std::filesystem::path& root);
  static base::Result<LinkedFromRegistry> load_checked(const std::filesystem::path& root);
  base::Status save(const std::filesystem::path& root) const;

  friend bool operator==(const LinkedFromRegistry&, const LinkedFromRegistry&) = default;
};

// Records the origin (canonical when it can be made so) in the registry of the project
// that holds `target_path`, then makes sure that project's repository ignores the local
// files. Nothing happens when the two are one project, when the origin is already
// recorded, or when the target's file exists but does not read. Reports nothing.
void sync_backlink(const std::filesystem::path& origin_root, const std::filesystem::path& target_path);

// The root's folder name lower-cased, with blanks and underscores as hyphens; a "docs",
// "issues" or "docs/issues" folder takes the name of the folder that holds it.
std::string project_name_from_ws_root(const std::filesystem::path& root);

}  // namespace olvet::model::linked_projects::linked_projects_backlinks

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::linked_projects::linked_projects_backlinks::LinkedFromOrigin> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::linked_projects::linked_projects_backlinks::LinkedFromRegistry> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
