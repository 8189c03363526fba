#pragma once
// How the indexed files of a repository that declares no subsystems are grouped into
// subsystems: Cargo workspace members, else Go packages, else dense dependency
// clusters with a directory fallback; then every subsystem is enriched from the
// graph. Reads manifests and sources under the root, writes nothing, never fails.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/index.hpp"
#include "morvex/src/types.hpp"

namespace morvex::subsystem::detect {

struct SubsystemDetection {
  std::vector<index::SubsystemIndex> subsystems;
  // The fallback taken by the cluster road; none when real clusters, workspace members
  // or packages answered.
  std::optional<std::string> flat_repo_note;
  friend bool operator==(const SubsystemDetection&, const SubsystemDetection&) = default;
};

SubsystemDetection detect_subsystems(const std::filesystem::path& root, const std::vector<index::FileEntry>& files,
                                     const types::DependencyMap& deps);

// Each later subsystem of a name already given is renamed "{name}-{n}", the smallest
// n >= 2 that no subsystem of the list has.
void make_names_unique(std::vector<index::SubsystemIndex>& subsystems);

// The path's components joined with "/": repeated and trailing separators and inner
// "." components dropped, a root written "/" (so "/a/b" gives "//a/b"), bytes that are
// not UTF-8 as U+FFFD.
std::string normalize_path(std::string_view path);

// The last directory segment that every path's directory shares, else the first
// directory's first segment, else "core".
std::string shared_dir_prefix_name(const std::vector<std::string>& paths);

}  // namespace morvex::subsystem::detect
