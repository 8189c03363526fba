/*
 * Keeps the user's project folders, with a name and a last-opened time each, in a TOML file in a
 * per-user data directory. Loading canonicalizes and merges the entries, so later steps can match
 * folders by comparing path components alone. Registering and unregistering load the whole list,
 * change it in memory and save it back; with no data directory they do nothing and report no
 * error. The descriptions at the end map the structs to their TOML keys.
 */
#include "base/src/project_library.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "base/src/unicode.hpp"
#include "base/src/toml/toml_file.hpp"

namespace fs = std::filesystem;

namespace base::project_library {

namespace {

// Iterating a path with a trailing slash yields an empty last part. Dropping it makes "/a/b/" and
// "/a/b" the same list: "/", "a", "b".
std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> out;
  for (const fs::path& part : p) {
    if (!part.empty()) out.push_back(part.string());
  }
  return out;
}

// An empty variable counts as unset, so an empty HOME cannot produce a relative
// ".local/share/olvet".
std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

std::int64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

// Canonical paths, names filled in, duplicates merged into the first position.
ProjectRegistry normalized(ProjectRegistry raw) {
  ProjectRegistry out;
  for (ProjectEntry& e : raw.projects) {
    e.path = canonicalize_best_effort(e.path);
    // Must follow the canonicalizing, as the name is taken from the final path.
    if (e.name.empty()) e.name = derive_name(e.path);
    // The newest entry wins whole, name included, and a tie goes to the later one: times 10, 20,
    // 20 for one path leave the third entry in the first one's position.
    auto same = std::find_if(out.projects.begin(), out.projects.end(),
                             [&e](const ProjectEntry& k) { return paths_equal(k.path, e.path); });
    if (same == out.projects.end()) {
      out.projects.push_back(std::move(e));
    } else if (e.last_opened >= same->last_opened) {
      *same = std::move(e);
    }
  }
  return out;
}

base::Status save(const fs::path& file, const ProjectRegistry& registry) {
  return toml::toml_file::save(file, registry, "project library");
}

}  // namespace

bool operator==(const ProjectEntry& a, const ProjectEntry& b) {
  return paths_equal(a.path, b.path) && a.name == b.name && a.last_opened == b.last_opened;
}

// Purely lexical, without touching the disk: "/a/../b" and "/b" differ here, so callers
// canonicalize first.
bool paths_equal(const fs::path& a, const fs::path& b) {
  if (a.is_absolute() != b.is_absolute()) return false;
  return components(a) == components(b);
}

// Turns a load error into an empty registry. Code that saves afterwards uses `load_checked`
// instead, or a file that failed to load would be overwritten with a nearly empty list.
ProjectRegistry ProjectRegistry::load(const fs::path& file) {
  auto loaded = load_checked(file);
  return loaded ? std::move(*loaded) : ProjectRegistry{};
}

base::Result<ProjectRegistry> ProjectRegistry::load_checked(const fs::path& file) {
  auto raw = toml::toml_file::load_checked<ProjectRegistry>(file);
  if (!raw) return raw.error();
  return normalized(std::move(*raw));
}

std::vector<ProjectEntry> ProjectRegistry::list() const {
  std::vector<ProjectEntry> out = projects;
  // Sorts a copy, newest first; entries with equal times keep their stored order.
  std::stable_sort(out.begin(), out.end(),
                   [](const ProjectEntry& a, const ProjectEntry& b) { return a.last_opened > b.last_opened; });
  return out;
}

void ProjectRegistry::remove(const fs::path& path) {
  std::erase_if(projects, [&path](const ProjectEntry& e) { return paths_equal(e.path, path); });
}

std::optional<fs::path> data_dir() {
  if (auto dir = env_value("OLVET_DATA_DIR")) return fs::path(*dir);
  // A relative XDG_DATA_HOME is passed over and HOME is tried next, while OLVET_DATA_DIR above is
  // taken as it stands, even when relative.
  if (auto xdg = env_value("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg) / "olvet";
  if (auto home = env_value("HOME")) return fs::path(*home) / ".local" / "share" / "olvet";
  return std::nullopt;
}

std::optional<fs::path> library_file() {
  auto dir = data_dir();
  if (!dir) return std::nullopt;
  return *dir / kLibraryFile;
}

base::Status register_project(const fs::path& folder) {
  const auto file = library_file();
  if (!file) return base::ok();
  auto registry = ProjectRegistry::load_checked(*file);
  if (!registry) return registry.error();
  const std::int64_t now = now_seconds();
  // A folder opened through a symbolic link resolves to its target, so both share one entry.
  const fs::path path = canonicalize_best_effort(folder);
  auto same = std::find_if(registry->projects.begin(), registry->projects.end(),
                           [&path](const ProjectEntry& e) { return paths_equal(e.path, path); });
  if (same != registry->projects.end()) {
    // A known project keeps its name and position; only its time moves.
    same->last_opened = now;
  } else {
    registry->projects.push_back(ProjectEntry{path, derive_name(path), now});
  }
  return save(*file, *registry);
}

base::Result<bool> unregister_project(const fs::path& folder) {
  const auto file = library_file();
  if (!file) return false;
  auto registry = ProjectRegistry::load_checked(*file);
  if (!registry) return registry.error();
  const std::size_t before = registry->projects.size();
  registry->remove(canonicalize_best_effort(folder));
  // An unchanged size means nothing matched, so the file is not rewritten.
  if (registry->projects.size() == before) return false;
  if (auto saved = save(*file, *registry); !saved) return saved.error();
  return true;
}

std::string derive_name(const fs::path& path) {
  std::vector<std::string> parts = components(path);
  // The root directory alone has the component "/", which is a name of the whole path.
  if (!parts.empty() && parts.back() != path.root_directory().string()) {
    return base::unicode::to_valid_utf8(parts.back());
  }
  return base::unicode::to_valid_utf8(path.string());
}

// `fs::canonical` fails for a path that does not exist. The path is then kept as given, so a
// deleted folder matches its entry only when spelled as stored.
fs::path canonicalize_best_effort(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return simplify_verbatim_path(ec ? path : canonical);
}

fs::path simplify_verbatim_path(const fs::path& path) {
  const std::string text = base::unicode::to_valid_utf8(path.string());
  constexpr std::string_view kVerbatim = "\\\\?\\";
  // `\\?\C:\work` becomes `C:\work`, but `\\?\UNC\server\share` stays whole: without the prefix it
  // would read as a relative path starting with "UNC".
  if (text.starts_with(kVerbatim) && !std::string_view(text).substr(kVerbatim.size()).starts_with("UNC\\")) {
    return fs::path(text.substr(kVerbatim.size()));
  }
  return path;
}

}  // namespace base::project_library

namespace base::toml::record_codec {

namespace project_registry = base::project_library;

const StructDesc& RecordSpec<project_registry::ProjectEntry>::desc() {
  using R = project_registry::ProjectEntry;
  // Built once on first use and never freed, so the reference stays valid even while other static
  // objects are destroyed at exit.
  static const StructDesc& d = *new StructDesc("ProjectEntry", {
                                                field<&R::path>("path", Need::Required, Omit::Never),
                                                field<&R::name>("name", Need::Required, Omit::Never),
                                                field<&R::last_opened>("last_opened", Need::Defaulted, Omit::Never),
                                            });
  return d;
}

const StructDesc& RecordSpec<project_registry::ProjectRegistry>::desc() {
  using R = project_registry::ProjectRegistry;
  static const StructDesc& d = *new StructDesc("ProjectRegistry", {
                                                   field<&R::projects>("projects", Need::Defaulted, Omit::Never),
                                               });
  return d;
}

}  // namespace base::toml::record_codec
