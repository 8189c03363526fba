#pragma once
// How the indexed files of a repository that declares no subsystems are grouped into
// subsystems: Cargo workspace members, else Go packages, else dense dependency
// clusters with a directory fallback; then every subsystem is enriched from the
// graph. Reads manifests and sources under the root, writes nothing, never fails.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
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

// ----- enrichment and cluster naming ----------------------------------------------

// Fills each subsystem's interface symbols and hotspot files (when empty) and raises
// its external callers, from the edges that reach its files from outside it.
void enrich_subsystems(std::vector<index::SubsystemIndex>& subsystems, const std::vector<index::FileEntry>& files,
                       const types::DependencyMap& deps);

// The exports (without macro-like names) of the members reached by at least three
// outside edges, ascending, once each.
std::vector<std::string> collect_interface_symbols(const std::map<std::string_view, std::uint32_t>& incoming,
                                                   const std::map<std::string_view, const std::vector<std::string>*>& exports);

// The two members of highest fan-in above 0 (ties by path).
std::vector<std::string> top_hotspot_files(const std::set<std::string_view>& members,
                                           const std::map<std::string_view, std::uint32_t>& fan_in);

// Renames every subsystem whose name begins "cluster-" after its strongest words,
// telling equal names apart.
void name_cluster_subsystems(std::vector<index::SubsystemIndex>& subsystems);
std::string derive_cluster_name(const index::SubsystemIndex& subsystem);
// The words of hotspot files (weight 2) and interface symbols (weight 1), strongest
// first, ties by word.
std::vector<std::string> cluster_tokens(const index::SubsystemIndex& subsystem);
// The lower-case words of a text before any "<", ">" or "::", without stop words.
void add_swum_tokens(std::string_view text, std::uint32_t weight, std::map<std::string, std::uint32_t>& weights);
// Up to `take` tokens from `skip` on, joined with "-"; "core" for none.
std::string name_from_tokens(const std::vector<std::string>& tokens, std::size_t skip, std::size_t take);
// "{three strongest words} ({n} files)".
std::string derive_cluster_description(const index::SubsystemIndex& subsystem);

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
