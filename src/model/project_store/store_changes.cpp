/*
 * Keeps a small text file under the store's cache folder that lists the record paths changed since
 * a base and the stamps the record folders had when last sealed. The folders count as sealed while
 * their present stamps equal the recorded ones, so a change made by someone else shows without
 * listing them. A save calls note_changes before it touches record files and hands the result to
 * reseal_folders afterwards. Each update reads the whole file, alters it and replaces it, and
 * nothing here takes a lock.
 */
#include "src/model/project_store/store_changes.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/file_stamp.hpp"
#include "src/model/project_store/shard.hpp"

namespace olvet::model::project_store::store_changes {

namespace fs = std::filesystem;
namespace file_stamp = base::file_stamp;

namespace {

// The newline is part of the match, and a file with another first line is read as if it held
// nothing. A changed line format therefore needs a changed header.
constexpr std::string_view kHeader = "olvet store changes 1\n";

fs::path changes_path(const fs::path& store_dir) { return store_dir / "cache" / "store-changes"; }

// "-" for a folder that is not there (or not a folder).
std::string stamp_text(const fs::path& folder) {
  const auto s = file_stamp::folder_stamp_of(folder);
  if (!s) return "-";
  return fmt::format("{} {} {} {} {} {}", s->device, s->inode, s->size, s->modified_ns, s->changed_ns, s->mode);
}

// An empty base means that none is recorded. The folders keep the order of record_folders(),
// because they are compared with folders_now() as whole vectors.
struct Parsed {
  std::string base;
  std::vector<std::string> paths;
  std::vector<std::pair<std::string, std::string>> folders;  // folder, stamp text
};

std::optional<Parsed> parse(std::string_view text) {
  if (!text.starts_with(kHeader)) return std::nullopt;
  text.remove_prefix(kHeader.size());
  Parsed out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // a torn write
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.starts_with("base ")) {
      out.base = std::string(line.substr(5));
    } else if (line.starts_with("path ")) {
      out.paths.emplace_back(line.substr(5));
    } else if (line.starts_with("folder ")) {
      // Only the first space separates, since the stamp has spaces of its own: "folder records 5
      // 9" gives the folder "records" and the stamp "5 9".
      const std::string_view rest = line.substr(7);
      const std::size_t space = rest.find(' ');
      if (space == std::string_view::npos) return std::nullopt;
      out.folders.emplace_back(std::string(rest.substr(0, space)), std::string(rest.substr(space + 1)));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// A file that can't be read or parsed gives an empty Parsed, which the callers take as unsealed.
Parsed read_parsed(const fs::path& store_dir) {
  auto text = base::atomic_file::read_file(changes_path(store_dir));
  if (!text.ok()) return {};
  auto parsed = parse(*text);
  return parsed ? std::move(*parsed) : Parsed{};
}

base::Status write_parsed(const fs::path& store_dir, const Parsed& parsed) {
  std::string text(kHeader);
  if (!parsed.base.empty()) text += fmt::format("base {}\n", parsed.base);
  for (const auto& [folder, stamp] : parsed.folders) text += fmt::format("folder {} {}\n", folder, stamp);
  for (const std::string& path : parsed.paths) text += fmt::format("path {}\n", path);
  const fs::path file = changes_path(store_dir);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  return base::atomic_file::write_file_atomic(file, text, {.new_file_mode = 0666, .owner_only = false, .flush = false});
}

// A missing folder still gets an entry, "-", so one that was absent at the seal and still is
// counts as unchanged.
std::vector<std::pair<std::string, std::string>> folders_now(const fs::path& store_dir) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& folder : record_folders()) out.emplace_back(folder, stamp_text(store_dir / folder));
  return out;
}

}  // namespace

// "records" comes first, then one folder per kind. The names must stay spelled as the save builds
// them, because it looks its folders up in this list by text.
const std::vector<std::string>& record_folders() {
  static const std::vector<std::string> folders = [] {
    std::vector<std::string> out{"records"};
    for (const auto kind : shard::all_record_kinds) out.push_back("records/" + std::string(shard::record_kind_dir(kind)));
    return out;
  }();
  return folders;
}

Changes read_changes(const fs::path& store_dir, std::string_view base) {
  Parsed parsed = read_parsed(store_dir);
  Changes changes;
  // The stamps alone don't suffice: the recorded base must also be the one asked about, and an
  // empty base never matches.
  changes.sealed = !base.empty() && parsed.base == base && !parsed.folders.empty() &&
                   parsed.folders == folders_now(store_dir);
  changes.paths = std::move(parsed.paths);
  return changes;
}

base::Result<bool> note_changes(const fs::path& store_dir, const std::vector<std::string>& relative) {
  Parsed parsed = read_parsed(store_dir);
  // Compared before the caller writes, because its own record files will change the folder stamps.
  const bool sealed = !parsed.folders.empty() && parsed.folders == folders_now(store_dir);
  if (relative.empty()) return sealed;
  // Paths gather over several saves, sorted and without duplicates: a, c joined by b, a becomes a,
  // b, c.
  parsed.paths.insert(parsed.paths.end(), relative.begin(), relative.end());
  std::sort(parsed.paths.begin(), parsed.paths.end());
  parsed.paths.erase(std::unique(parsed.paths.begin(), parsed.paths.end()), parsed.paths.end());
  if (auto s = write_parsed(store_dir, parsed); !s) {
    return base::reworded(s.error(), fmt::format("Failed to note the changed records in {}: {}; nothing was written. Check that the "
                                   "folder is writable, then retry.",
                                   changes_path(store_dir).string(), s.message()));
  }
  return sealed;
}

void reseal_folders(const fs::path& store_dir, bool was_sealed) {
  // New stamps over folders that had already changed would hide that change, so the old ones stay
  // and keep showing it.
  if (!was_sealed) return;
  Parsed parsed = read_parsed(store_dir);
  parsed.folders = folders_now(store_dir);
  (void)write_parsed(store_dir, parsed);
}

// Starts from an empty Parsed, so the paths noted so far are dropped.
void forget_changes(const fs::path& store_dir, std::string_view base) {
  Parsed parsed;
  parsed.base = std::string(base);
  parsed.folders = folders_now(store_dir);
  (void)write_parsed(store_dir, parsed);
}

// Ignores the base. With no stamps recorded, every record folder is returned.
std::vector<std::string> folders_changed_since_sealed(const fs::path& store_dir) {
  const Parsed parsed = read_parsed(store_dir);
  std::vector<std::string> changed;
  for (const auto& now : folders_now(store_dir)) {
    const auto sealed = std::find_if(parsed.folders.begin(), parsed.folders.end(),
                                     [&](const auto& entry) { return entry.first == now.first; });
    if (sealed == parsed.folders.end() || sealed->second != now.second) changed.push_back(now.first);
  }
  return changed;
}

// The noted paths survive; only the base and the stamps go.
void unseal(const fs::path& store_dir) {
  Parsed parsed = read_parsed(store_dir);
  if (parsed.base.empty() && parsed.folders.empty()) return;
  parsed.base.clear();
  parsed.folders.clear();
  (void)write_parsed(store_dir, parsed);
}

void rebase_changes(const fs::path& store_dir, bool was_sealed, std::string_view base) {
  Parsed parsed = read_parsed(store_dir);
  // Without a prior seal the base is cleared, so read_changes reports unsealed although the stamps
  // below are fresh.
  parsed.base = was_sealed ? std::string(base) : std::string();
  parsed.folders = folders_now(store_dir);
  (void)write_parsed(store_dir, parsed);
}

}  // namespace olvet::model::project_store::store_changes
