// Subsystems from the members of a Cargo workspace.

#include <algorithm>
#include <system_error>

#include "base/src/atomic_file.hpp"
#include "base/src/toml/toml_value.hpp"
#include "morvex/src/path_utils.hpp"
#include "morvex/src/subsystem/detect.hpp"
#include "morvex/src/walk.hpp"

namespace morvex::subsystem::detect {

namespace fs = std::filesystem;
namespace toml = base::toml::toml_value;

namespace {

// A manifest that can't be read and one that can't be parsed both come back as nullopt, so callers
// treat a broken Cargo.toml like an absent one and detection carries on with the other members.
std::optional<toml::Table> read_manifest(const fs::path& path) {
  base::Result<std::string> text = base::atomic_file::read_regular_file(path);
  if (!text) return std::nullopt;
  base::Result<toml::Table> doc = toml::parse_document(*text);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

// Null covers every miss: no table, no such key, or a value that isn't a string. The table itself
// may be null because subsystem_for_member passes on whatever `package` turned out to be.
const std::string* text_of(const toml::Table* table, std::string_view key) {
  const toml::Value* value = table != nullptr ? table->find(key) : nullptr;
  return value != nullptr ? value->string() : nullptr;
}

// "crates/core" gives "core", and "core" gives itself. A path ending in a slash would leave
// nothing after it, so the whole text is returned instead of an empty name.
std::string dir_name_of(const std::string& member) {
  const std::size_t slash = member.rfind('/');
  const std::string last = slash == std::string::npos ? member : member.substr(slash + 1);
  return last.empty() ? member : last;
}

}  // namespace

std::optional<std::string> normalize_member(std::string_view text) {
  std::string out = normalize_path(text);
  // The repository root, whether it comes out as nothing or as ".", is not a member directory.
  if (out.empty() || out == ".") return std::nullopt;
  return out;
}

// Returns the raw entries in manifest order, with globs left for cargo_workspace_subsystems to
// expand. A missing or wrongly typed step on the way to the array gives an empty list.
std::vector<std::string> read_workspace(const fs::path& root) {
  const std::optional<toml::Table> doc = read_manifest(root / "Cargo.toml");
  if (!doc) return {};
  const toml::Value* workspace = doc->find("workspace");
  const toml::Table* table = workspace != nullptr ? workspace->table() : nullptr;
  const toml::Value* members = table != nullptr ? table->find("members") : nullptr;
  const toml::Array* array = members != nullptr ? members->array() : nullptr;
  if (array == nullptr) return {};
  std::vector<std::string> out;
  for (const toml::Value& v : *array) {
    if (const std::string* s = v.string()) out.push_back(*s);
  }
  return out;
}

std::vector<std::string> expand_one_level_members(const fs::path& root, std::string_view prefix) {
  const std::optional<std::string> dir = normalize_member(prefix);
  // Checked before the directory is opened, so a prefix that leads out of the repository is never
  // listed.
  if (!dir || !path_utils::names_a_file_inside(*dir)) return {};
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(root / *dir, ec);
  if (ec) return {};
  // increment(ec) reports a failure through ec where ++ would throw; the members found up to then
  // are kept.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code status_ec;
    // symlink_status does not follow links, so a link to a directory is not a directory here and
    // is skipped.
    const fs::file_status status = it->symlink_status(status_ec);
    if (status_ec || !fs::is_directory(status)) continue;
    std::string candidate = *dir + "/" + walk::lossy_utf8(it->path().filename().string());
    std::error_code exists_ec;
    if (fs::exists(root / candidate / "Cargo.toml", exists_ec)) out.push_back(std::move(candidate));
  }
  // directory_iterator promises no order, so sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<index::SubsystemIndex> subsystem_for_member(const fs::path& root, std::string_view member,
                                                          const std::vector<index::FileEntry>& files) {
  const std::optional<std::string> dir = normalize_member(member);
  // A member outside the repository is dropped before its manifest is read.
  if (!dir || !path_utils::names_a_file_inside(*dir)) return std::nullopt;
  const std::optional<toml::Table> doc = read_manifest(root / *dir / "Cargo.toml");
  if (!doc) return std::nullopt;
  const toml::Value* package_value = doc->find("package");
  if (package_value == nullptr) return std::nullopt;
  // Null when `package` is not a table; publishable then stays true, and the name and purpose fall
  // back to the directory name.
  const toml::Table* package = package_value->table();
  const std::string dir_name = dir_name_of(*dir);
  bool publishable = true;
  if (const toml::Value* publish = package != nullptr ? package->find("publish") : nullptr) {
    // Only a boolean counts. `publish = false` drops the member, while a list of registries leaves
    // it publishable.
    if (const bool* flag = std::get_if<bool>(&publish->data)) publishable = *flag;
  }
  // The closing slash keeps "crates/core/src2/x.rs" from matching "crates/core/src/". Records
  // beside src, such as a build script, are not part of the subsystem.
  const std::string source_prefix = *dir + "/src/";
  std::vector<const index::FileEntry*> own;
  for (const index::FileEntry& f : files) {
    if (f.path.starts_with(source_prefix)) own.push_back(&f);
  }
  const bool production = std::any_of(own.begin(), own.end(), [](const index::FileEntry* f) {
    return f->file_kind == tarnwick::file_context::FileContextKind::Production;
  });
  if (!production || !publishable) return std::nullopt;
  index::SubsystemIndex out;
  const std::string* name = text_of(package, "name");
  const std::string* description = text_of(package, "description");
  out.name = name != nullptr ? *name : dir_name;
  out.purpose = description != nullptr ? *description : dir_name;
  for (const index::FileEntry* f : own) {
    out.files.push_back(f->path);
    if (f->hotspot) out.hotspot_files.push_back(f->path);
  }
  std::sort(out.files.begin(), out.files.end());
  return out;
}

std::vector<index::SubsystemIndex> cargo_workspace_subsystems(const fs::path& root,
                                                              const std::vector<index::FileEntry>& files) {
  std::vector<std::string> members;
  for (const std::string& member : read_workspace(root)) {
    if (member.size() >= 2 && member.ends_with("/*")) {
      for (std::string& found : expand_one_level_members(root, std::string_view(member).substr(0, member.size() - 2))) {
        members.push_back(std::move(found));
      }
    } else if (std::optional<std::string> dir = normalize_member(member)) {
      members.push_back(std::move(*dir));
    }
  }
  // A directory can be both listed by name and found through a glob. std::unique removes only
  // neighbouring duplicates, so the sort has to come first; it also fixes the order of the
  // subsystems.
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  std::vector<index::SubsystemIndex> out;
  for (const std::string& member : members) {
    if (std::optional<index::SubsystemIndex> s = subsystem_for_member(root, member, files)) out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace morvex::subsystem::detect
