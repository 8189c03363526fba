#include "morvex/src/commands/region_cmd.hpp"

#include <cstdint>
#include <system_error>

#include "base/src/atomic_file.hpp"
#include "base/src/json/codec.hpp"
#include "base/src/unicode.hpp"

namespace fs = std::filesystem;

namespace morvex::commands::region_cmd {

namespace {

// Index files are the code map's, not ours: a link to a device or a huge file is refused.
constexpr std::uint64_t kMaxIndexFileBytes = 16u << 20;

template <class T>
std::vector<T> read_list(const fs::path& file) {
  auto text = base::atomic_file::read_regular_file(file, kMaxIndexFileBytes);
  if (!text.ok()) return {};
  auto list = base::json::codec::from_json<std::vector<T>>(std::string_view(*text));
  if (!list.ok()) return {};
  return std::move(*list);
}

}  // namespace

SubsystemMap load_subsystem_map(const fs::path& root) {
  SubsystemMap map;
  const fs::path dir = index::index_dir(root);
  std::error_code ec;
  if (!fs::is_regular_file(dir / "project.json", ec)) return map;
  map.files = read_list<index::FileEntry>(dir / "files.json");
  map.subsystems = read_list<index::SubsystemIndex>(dir / "subsystems.json");
  map.lookup = index::make_file_entry_lookup(map.files);
  for (std::size_t i = 0; i < map.subsystems.size(); ++i) {
    for (const auto& member : map.subsystems[i].files) map.owner.try_emplace(member, i);
  }
  return map;
}

std::optional<std::string> subsystem_name_in(const SubsystemMap& map, std::string_view path) {
  const index::FileEntry* entry = index::resolve_file_entry(path, map.files, map.lookup);
  if (entry == nullptr) return std::nullopt;
  const auto owner = map.owner.find(entry->path);
  if (owner == map.owner.end()) return std::nullopt;
  std::string name = base::unicode::trim(map.subsystems[owner->second].name);
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> subsystem_name_for(const fs::path& root, std::string_view path) {
  return subsystem_name_in(load_subsystem_map(root), path);
}

}  // namespace morvex::commands::region_cmd
