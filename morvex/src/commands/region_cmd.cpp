/*
 * Places a file in a subsystem, both for callers that need only the name and for the printed
 * report. The name lookups go through SubsystemMap, whose owner table is built once by
 * load_subsystem_map and can then serve many paths. region_cmd reads the index itself instead,
 * because it must tell a missing index or an unindexed file from a file without a subsystem. Both
 * ways choose the first subsystem that lists the file's stored path.
 */
#include "morvex/src/commands/region_cmd.hpp"

#include <cstdint>
#include <system_error>

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/enum_words.hpp"
#include "base/src/json/codec.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/cat_cmd.hpp"
#include "morvex/src/commands/file_views.hpp"
#include "morvex/src/commands/summary_cmd.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/index/freshness.hpp"

namespace fs = std::filesystem;

namespace morvex::commands::region_cmd {

namespace {

// Index files are the code map's, not ours: a link to a device or a huge file is refused.
constexpr std::uint64_t kMaxIndexFileBytes = 16u << 20;

template <class T>
std::vector<T> read_list(const fs::path& file) {
  // The read is bounded and limited to regular files before any parsing. Either failure is
  // swallowed here, so one bad list does not keep the caller from loading the other.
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
  // The error_code overload keeps a missing or unreadable directory from throwing; it just counts
  // as no project.
  if (!fs::is_regular_file(dir / "project.json", ec)) return map;
  map.files = read_list<index::FileEntry>(dir / "files.json");
  map.subsystems = read_list<index::SubsystemIndex>(dir / "subsystems.json");
  // The lookup is derived from the file list, so it must be built after that list is filled.
  map.lookup = index::make_file_entry_lookup(map.files);
  for (std::size_t i = 0; i < map.subsystems.size(); ++i) {
    // try_emplace leaves an existing key alone: a file listed by subsystems 0 and 2 stays with 0.
    for (const auto& member : map.subsystems[i].files) map.owner.try_emplace(member, i);
  }
  return map;
}

std::optional<std::string> subsystem_name_in(const SubsystemMap& map, std::string_view path) {
  const index::FileEntry* entry = index::resolve_file_entry(path, map.files, map.lookup);
  if (entry == nullptr) return std::nullopt;
  // The entry's stored path is the key, not the argument, which may be a shorter form that the
  // owner table does not hold.
  const auto owner = map.owner.find(entry->path);
  if (owner == map.owner.end()) return std::nullopt;
  std::string name = base::unicode::trim(map.subsystems[owner->second].name);
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> subsystem_name_for(const fs::path& root, std::string_view path) {
  return subsystem_name_in(load_subsystem_map(root), path);
}

namespace {

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// `symbol` names the export `name`: the same text, or a path ending in it after "::" or ".".
bool names_export(std::string_view symbol, std::string_view name) {
  if (symbol == name) return true;
  // Equal lengths can be refused here since equal text has already matched. For the export "run",
  // "app::run" leaves the head "app::" and matches, while "prerun" leaves "pre" and does not.
  if (symbol.size() <= name.size() || !symbol.ends_with(name)) return false;
  const std::string_view head = symbol.substr(0, symbol.size() - name.size());
  return head.ends_with("::") || head.ends_with('.');
}

}  // namespace

// The tests run from strongest to weakest: a hotspot that also exports an interface symbol is
// reported as HOTSPOT only.
std::string_view file_role(const index::FileEntry& entry, const index::SubsystemIndex& subsystem) {
  if (contains(subsystem.hotspot_files, entry.path)) return "HOTSPOT";
  for (const std::string& e : entry.exports) {
    for (const std::string& s : subsystem.interface_symbols) {
      if (names_export(s, e)) return "INTERFACE";
    }
  }
  // Without a matching export, position decides: with 2 interface symbols and 5 files, the first 2
  // listed files count as INTERFACE. The minimum keeps the iterator inside the list, and with k =
  // 0 the search range is empty, so the file is a MEMBER.
  const std::size_t k = std::min(subsystem.interface_symbols.size(), subsystem.files.size());
  const auto first_k = subsystem.files.begin() + static_cast<std::ptrdiff_t>(k);
  if (std::find(subsystem.files.begin(), first_k, entry.path) != first_k) return "INTERFACE";
  return "MEMBER";
}

base::Status region_cmd(const fs::path& root, std::string_view file) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) return base::error(std::string(file_views::kNoIndex));
  const auto files = index::files::or_empty(index::files::read_file_entries(dir));
  const auto subsystems = index::files::or_empty(index::files::read_subsystems(dir));
  const index::FileEntry* entry = index::resolve_file_entry(file, files);
  if (entry == nullptr) return base::error(file_views::not_in_index(file));
  auto project = cat_cmd::read_project(dir);
  if (!project) return project.error();

  // The warning does not end the command; the report below is still made from the index as
  // recorded.
  index::freshness::print_freshness_warning(index::freshness::check_file_freshness(root, entry->path, *project));
  const auto owner = std::find_if(subsystems.begin(), subsystems.end(),
                                  [&](const index::SubsystemIndex& s) { return contains(s.files, entry->path); });
  // Belonging to no subsystem is a valid answer and not a failure, so the file's kind is printed
  // and the status is ok.
  if (owner == subsystems.end()) {
    file_views::print(fmt::format("{} not in any subsystem ({})\n", file_views::kComputed,
                                  base::enum_words::word(entry->file_kind)));
    return base::ok();
  }
  // Authorship comes from morvex.toml as it is now, not from the index, so declaring a subsystem
  // changes the tag without a new index.
  const bool declared = summary_cmd::declared_subsystem_names(root).contains(owner->name);
  std::string out = fmt::format("{} [{}] {}\n", file_views::base_name(entry->path), file_role(*entry, *owner),
                                file_views::kComputed);
  out += fmt::format("Subsystem: {} {} \u2014 {}\n", owner->name, file_views::authorship_tag(declared), owner->purpose);
  if (!owner->interface_symbols.empty()) {
    out += fmt::format("{} Interface: {}\n", file_views::kComputed, fmt::join(owner->interface_symbols, ", "));
  }
  std::vector<std::string_view> siblings;
  for (const std::string& path : owner->files) {
    // Full paths are compared, so a file of the same base name in another directory is still
    // listed as a sibling.
    if (path != entry->path) siblings.push_back(file_views::base_name(path));
  }
  if (!siblings.empty()) out += fmt::format("{} Siblings: {}\n", file_views::kComputed, fmt::join(siblings, ", "));
  file_views::print(out);
  return base::ok();
}

}  // namespace morvex::commands::region_cmd
