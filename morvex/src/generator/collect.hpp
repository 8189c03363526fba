#pragma once
// Which files of a repository the map holds, and the per-file pass that turns each into
// its map entry under its layer: every file read, hashed, analysed and described on a
// pool of worker threads, the results kept in collection order.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvex/src/config.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/generator_cpp.hpp"
#include "morvex/src/types.hpp"
#include "morvex/src/walk.hpp"

namespace tarnwick::taxonomy::rules {
struct Taxonomy;
}

namespace morvex::generator::collect {

// A map entry of an earlier pass with what it was built from.
struct KeptEntry {
  std::array<unsigned char, 32> digest{};
  std::optional<std::string> subproject;
  std::string local_path;
  std::uint8_t layer = 0;
  std::optional<generator_cpp::Pairing> pairing;  // C and C++ sources: what their header says
  types::FileEntry entry;  // before the dependency tags and the topology
};

// The entries of an earlier pass by collected path, with the taxonomy they were built
// under. A file whose text, sub-project and taxonomy are unchanged keeps its entry; a C or
// C++ source also needs the same symbol and description from its paired header, which its
// entry reads.
struct EntryMemo {
  std::shared_ptr<const tarnwick::taxonomy::rules::Taxonomy> taxonomy;
  std::unordered_map<std::string, KeptEntry> entries;
  std::unordered_map<std::string, generator_cpp::PairedHeader> paired;  // by source path
};

// The source files to map below `root`, sorted component by component: regular files
// (no links) whose extension is one of `include_exts` exactly, outside hidden and
// excluded entries (config::exclusion says where an excluded name applies), without
// generated names (MORVEX.md, *.pb.go, zz_generated.*). `skipped_dirs` receives the
// folders left out by an excluded name, relative to the root.
std::vector<std::filesystem::path> collect_files(const std::filesystem::path& root,
                                                 const config::GeneratorConfig& settings,
                                                 std::vector<std::string>* skipped_dirs = nullptr);

// One line for the files git tracks below the skipped folders whose names the map
// would collect: how many, under which folders, and the setting that changes it. Empty
// when there are none, or without git.
std::string tracked_but_skipped_note(const std::filesystem::path& root, const std::vector<std::string>& dirs,
                                     const std::vector<std::string>& include_exts);

// The walk filter of a file: below the root, a name that begins with "." or equals one
// of `excluded`.
bool is_excluded(const walk::WalkEntry& entry, const std::vector<std::string>& excluded);

// Whether a regular file of this name is mapped: not a generated name, and an extension
// (UTF-8, after the last dot that does not begin the name) among `include_exts`.
bool is_collected_name(std::string_view raw_file_name, const std::vector<std::string>& include_exts);

// The bytes of the path below the root (a view into `path`); none when the path is not
// below the root.
std::optional<std::string_view> relative_bytes(const std::filesystem::path& path, const std::filesystem::path& root);

// The path below the root as the map writes it: lossy UTF-8, "\" turned into "/"; empty
// when the path is not below the root.
std::string relative_path(const std::filesystem::path& path, const std::filesystem::path& root);

// The map entries of the collected files by layer number, each list in collection
// order; `cache` receives every file's facts. A file that cannot be read gives the line
// "warning: skipping {path}: {error}" on standard error, in collection order, and no
// entry. The result does not depend on the number of workers.
// With `memo`, unchanged entries come from it and it receives this pass's entries.
std::map<std::uint8_t, std::vector<types::FileEntry>> classify_by_layer(const std::vector<std::filesystem::path>& paths,
                                                                        const std::filesystem::path& root,
                                                                        FactsCache& cache, PassWorkers workers = {},
                                                                        EntryMemo* memo = nullptr);

}  // namespace morvex::generator::collect
