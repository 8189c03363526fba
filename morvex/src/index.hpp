#pragma once
// The code map's index under `.morvex/`: where a root finds it (its own, or the main
// git worktree's when a linked worktree has none), the lookup form of typed paths,
// and the records of the index files with their JSON forms (read and written through
// the JSON record layer: base::json::codec::from_json / to_json).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json/codec.hpp"

namespace morvex::index {

// ----- finding the index --------------------------------------------------------

// The directory name of the index under a root.
inline constexpr std::string_view kIndexDirName = ".morvex";

// True when `root`/.morvex/project.json is a regular file (a link to one counts).
bool has_index(const std::filesystem::path& root);

// The index directory that readers of `root` use: its own when it has an index, else
// the main worktree's when `borrowed_index_root` names one, else its own again (which
// may not exist; the reader then reports the missing index). Never fails.
std::filesystem::path index_dir(const std::filesystem::path& root);

// The root of the main git worktree whose index `root` borrows, or none. Runs
// `git worktree list --porcelain` unless the root has its own index.
std::optional<std::filesystem::path> borrowed_index_root(const std::filesystem::path& root);

// The main worktree named by a porcelain worktree listing: the first line beginning
// with "worktree ", the rest trimmed; none without such a line.
std::optional<std::string> main_worktree_of_listing(std::string_view listing);

// Whether two paths are the same as parsed paths, component by component, without the
// file system: empty components and "." components (but a leading one) do not count.
bool same_parsed_path(std::string_view a, std::string_view b);

// The lookup form of a typed path: backslashes turned into slashes, then lower-cased by
// the full Unicode mapping. Nothing else changes.
std::string normalize_lookup_path(std::string_view path);

// ----- project.json -------------------------------------------------------------

struct ProjectIndex {
  std::string name;
  std::string one_liner;
  std::string language_primary;
  std::vector<std::string> languages;
  std::uint32_t total_files = 0;
  std::uint64_t total_lines = 0;
  std::vector<std::string> subsystems;
  std::vector<std::string> entry_points;
  std::string generated_at;
  std::string tarnwick_version;
  std::optional<std::string> flat_repo_note;
  // Content fingerprint of each indexed file, keyed by its path in the map.
  std::map<std::string, std::string> file_hashes;
  std::string generated_at_commit;

  friend bool operator==(const ProjectIndex&, const ProjectIndex&) = default;
};

// ----- subsystems.json ------------------------------------------------------------

// One element of subsystems.json.
struct SubsystemIndex {
  std::string name;
  std::string purpose;
  std::vector<std::string> files;  // repository-relative paths
  std::vector<std::string> interface_symbols;
  std::vector<std::string> hotspot_files;
  double internal_edge_density = 0.0;
  std::uint32_t external_callers = 0;

  friend bool operator==(const SubsystemIndex&, const SubsystemIndex&) = default;
};

}  // namespace morvex::index

namespace base::json::codec {

template <>
struct RecordSpec<morvex::index::ProjectIndex> {
  static const StructDesc& desc();
};

}  // namespace base::json::codec
