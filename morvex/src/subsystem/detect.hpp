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

// What a detection reads of a file.
struct DetectedFile {
  std::string path;
  tarnwick::file_context::FileContextKind file_kind{};
  std::vector<std::string> exports;
  std::uint32_t fan_in = 0;
  bool hotspot = false;
  friend bool operator==(const DetectedFile&, const DetectedFile&) = default;
};

// One detection's inputs and result, for the next detection of the same root.
struct DetectMemo {
  bool filled = false;
  std::vector<index::SubsystemIndex> members;  // the workspace members or packages found, as found
  std::vector<DetectedFile> files;
  types::DependencyMap deps;
  SubsystemDetection result;
};

// With `memo`, a detection whose members, files and graph are the last one's gives its
// result without grouping again, and the memo then holds this one's.
SubsystemDetection detect_subsystems(const std::filesystem::path& root, const std::vector<index::FileEntry>& files,
                                     const types::DependencyMap& deps, DetectMemo* memo = nullptr);

// ----- Cargo workspace members --------------------------------------------------

// One subsystem per member of the root manifest's workspace that is a publishable
// package with production files under its "src/", in member-directory order.
std::vector<index::SubsystemIndex> cargo_workspace_subsystems(const std::filesystem::path& root,
                                                              const std::vector<index::FileEntry>& files);
// One subsystem per package of the root's JavaScript or TypeScript workspace (the
// `packages` of pnpm-workspace.yaml, else `workspaces` in package.json): each folder
// holding a package.json that a pattern matches ("*" within a folder name, "**" across
// folders, "!" excluding), with every record below it when one is production code,
// named and described by its package.json; in folder order.
std::vector<index::SubsystemIndex> js_workspace_subsystems(const std::filesystem::path& root,
                                                           const std::vector<index::FileEntry>& files);
// Whether a workspace glob matches a folder below the root.
bool workspace_glob_matches(std::string_view pattern, std::string_view dir);
// In a repository of two or more Python projects below its root (a pyproject.toml naming
// its project, or a setup.cfg naming it in [metadata]), one subsystem per project with
// every record below it, named and described by its manifest; none otherwise.
std::vector<index::SubsystemIndex> python_project_subsystems(const std::filesystem::path& root,
                                                             const std::vector<index::FileEntry>& files);

// In a repository of one Python project at its root (a pyproject.toml, setup.cfg or
// setup.py there) whose production code stands in two or more packages (folders holding
// an __init__.py), one subsystem per such package with the records it holds (a nested
// package's are its own), named by its dotted name ("_pytest.config") and described by its
// __init__.py's docstring; none otherwise.
std::vector<index::SubsystemIndex> python_package_subsystems(const std::filesystem::path& root,
                                                             const std::vector<index::FileEntry>& files);

// The text members of the root manifest's workspace, in order.
std::vector<std::string> read_workspace(const std::filesystem::path& root);
// The directories one level below the prefix (not links to them) that hold a
// "Cargo.toml", ascending.
std::vector<std::string> expand_one_level_members(const std::filesystem::path& root, std::string_view prefix);
// The normalized member directory; none for an empty text or ".".
std::optional<std::string> normalize_member(std::string_view text);
// The member's subsystem; none for a member outside the repository, an unreadable
// manifest, no package, an unpublished package or no production file under "src/".
std::optional<index::SubsystemIndex> subsystem_for_member(const std::filesystem::path& root, std::string_view member,
                                                          const std::vector<index::FileEntry>& files);

// ----- Go packages ---------------------------------------------------------------

// In a repository of several Go modules (a "go.work", or two modules below the root),
// one subsystem per directory of Go files with production code, in directory order.
std::vector<index::SubsystemIndex> go_package_subsystems(const std::filesystem::path& root,
                                                         const std::vector<index::FileEntry>& files);
// The directories of the records named "go.mod" ("" for the root), in record order.
std::vector<std::string> go_module_dirs_from_files(const std::vector<index::FileEntry>& files);
// Appends the directory (relative to the root) of every "go.mod" below `dir`, not
// walking into ".git", "target", "vendor", "node_modules" or a module's own "go.mod".
void discover_go_module_dirs_inner(const std::filesystem::path& root, const std::filesystem::path& dir,
                                   std::vector<std::string>& list);
// The subsystem of one package directory's records (in index order).
std::optional<index::SubsystemIndex> go_subsystem_for_package(const std::filesystem::path& root, std::string_view dir,
                                                              const std::vector<const index::FileEntry*>& group);
// The first package description of the group's files, the non-test ones first.
std::optional<std::string> go_package_purpose(const std::filesystem::path& root,
                                              const std::vector<const index::FileEntry*>& group);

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
