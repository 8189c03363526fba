#pragma once
// Which subsystem the code map places a file in: the file's entry in files.json, then
// the first subsystem of subsystems.json that lists the entry's stored path; and the
// `region` report of a file: that subsystem, the file's role in it, the subsystem's
// purpose and authorship, its interface and the file's siblings.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::region_cmd {

// The placement part of a root's code map, read once for many lookups. Empty when the
// index directory has no project.json; a list file that cannot be read (a link to a
// device, beyond 16 MiB) or does not parse whole counts as an empty list.
struct SubsystemMap {
  std::vector<index::FileEntry> files;
  std::vector<index::SubsystemIndex> subsystems;
  index::FileEntryLookup lookup;
  // Stored member path -> index of the first subsystem listing it, in list order.
  std::unordered_map<std::string, std::size_t> owner;
};

SubsystemMap load_subsystem_map(const std::filesystem::path& root);

// The subsystem the map gives the path: its entry's first owning subsystem, by name
// trimmed; nothing without an entry or an owner, or when that owner's name is blank.
std::optional<std::string> subsystem_name_in(const SubsystemMap& map, std::string_view path);

// `subsystem_name_in` of the root's code map as it is now (read afresh on each call).
std::optional<std::string> subsystem_name_for(const std::filesystem::path& root, std::string_view path);

// The role of an indexed file in its subsystem: "HOTSPOT", "INTERFACE" or "MEMBER".
std::string_view file_role(const index::FileEntry& entry, const index::SubsystemIndex& subsystem);

// Prints where the indexed file `file` (exact or unambiguous suffix) belongs.
base::Status region_cmd(const std::filesystem::path& root, std::string_view file);

}  // namespace morvex::commands::region_cmd
