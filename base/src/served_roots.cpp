/*
 * Turns a folder name into a canonical folder that may be served, or into a refusal. `accept`
 * resolves the name, asks `never_served`, and only then looks for a ground to allow the folder: a
 * library entry, or a git work tree with project markers. The order matters: a folder refused for
 * its place stays refused even when it is enabled. Paths are compared by component after links are
 * resolved, so another spelling of a folder gets the same answer.
 */
#include "base/src/served_roots.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/src/nul_path.hpp"
#include "base/src/project_library.hpp"
#include "base/src/repo_paths.hpp"
#include "base/src/user_dirs.hpp"

namespace base::served_roots {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEnable =
    "To enable it, run `olvet enable` in it (or `morvex generate` there, for the code map alone), then retry.";

// Whether `inner` is `outer` or lies below it, component by component.
bool within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// Links are followed for the part that exists and the rest is appended, so a folder not yet made
// can still be compared. On an error the path stands as given instead of dropping out of the
// checks.
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  return ec ? path : out;
}

// A code map or an Olvet store stands in the folder.
bool holds_project(const fs::path& dir) {
  // An error makes a test false, so a marker that cannot be examined counts as absent.
  std::error_code ec;
  return fs::is_directory(dir / ".morvex", ec) || fs::is_regular_file(dir / "morvex.toml", ec) ||
         fs::is_directory(dir / ".olvet", ec);
}

}  // namespace

std::vector<fs::path> our_folders() {
  std::vector<fs::path> out;
  if (auto config = user_dirs::config_directory()) {
    out.push_back(resolved(*config / "olvet"));
    out.push_back(resolved(*config / "morvex"));
  }
  // A relative data folder would change its meaning with the working directory, so it is left out.
  if (auto data = project_library::data_dir(); data && data->is_absolute()) out.push_back(resolved(*data));
  if (auto cache = user_dirs::cache_directory()) {
    out.push_back(resolved(*cache / "olvet"));
    out.push_back(resolved(*cache / "morvex"));
  }
  return out;
}

std::optional<fs::path> our_folder_holding(const fs::path& path) {
  const fs::path where = resolved(path);
  for (fs::path& ours : our_folders()) {
    if (within(where, ours)) return std::move(ours);
  }
  return std::nullopt;
}

std::optional<base::Error> never_served(const fs::path& canonical) {
  auto refused = [&](std::string why) {
    return base::error(base::ErrorKind::refused, fmt::format("root '{}' is refused: {}", canonical.string(), why));
  };
  if (!canonical.has_relative_path()) return refused("it is the whole filesystem; name the project folder instead");
  if (std::any_of(canonical.begin(), canonical.end(), [](const fs::path& part) { return part == ".git"; })) {
    return refused("it lies inside a .git folder, git's own data; name the work tree that holds it");
  }
  // Only the home folder itself is refused here; folders below it go on to the next test.
  if (auto home = user_dirs::home_directory(); home && canonical == resolved(*home)) {
    return refused("it is your home folder; name the project folder inside it");
  }
  for (const fs::path& ours : our_folders()) {
    const bool inside = within(canonical, ours);
    // Both directions count, since serving a parent serves what is in it: if ours is
    // `/h/.config/olvet`, then `/h/.config` holds it, `/h/.config/olvet/x` lies in it, and
    // `/h/src` passes.
    if (!inside && !within(ours, canonical)) continue;
    const std::string_view how = canonical == ours ? "it is" : inside ? "it lies in" : "it holds";
    return refused(fmt::format(
        "{} {}, where olvet and morvex keep their configuration, tokens, data or caches; name a project folder "
        "instead",
        how, ours.string()));
  }
  return std::nullopt;
}

namespace {

// A folder of the library itself (the library keeps canonical paths).
bool enabled(const fs::path& canonical) {
  const auto file = project_library::library_file();
  if (!file) return false;
  const auto library = project_library::ProjectRegistry::load(*file);
  return std::any_of(library.projects.begin(), library.projects.end(), [&](const project_library::ProjectEntry& e) {
    return project_library::paths_equal(e.path, canonical);
  });
}

}  // namespace

base::Result<fs::path> accept(const fs::path& folder) {
  // This comes before the file calls: the system takes names that end at the first NUL, so a
  // shorter name than the one given would be looked up.
  if (nul_path::names_no_file(folder)) {
    return base::error(base::ErrorKind::refused, "root holds a NUL character (U+0000), which no folder name may hold");
  }
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) {
    return base::error(base::ErrorKind::not_found,
                       fmt::format("root '{}' does not name an existing folder: {}", folder.string(), ec.message()));
  }
  if (!fs::is_directory(canonical, ec)) {
    return base::error(base::ErrorKind::refused, fmt::format("root '{}' is not a folder", folder.string()));
  }
  if (auto refused = never_served(canonical)) return std::move(*refused);
  if (enabled(canonical)) return canonical;
  if (repo_paths::find_git_root(canonical)) {
    if (holds_project(canonical)) return canonical;
    // The markers may stand in the main work tree instead, but the folder handed back is still the
    // one that was named.
    if (auto main = repo_paths::main_worktree(canonical); main && holds_project(*main)) return canonical;
  }
  return base::error(
      base::ErrorKind::refused,
      fmt::format("root '{}' is not a project this server answers for: it is not a git work tree that holds a code "
                  "map (.morvex/ or morvex.toml) or an Olvet store (.olvet/), nor a folder you enabled. {}",
                  canonical.string(), kEnable));
}

}  // namespace base::served_roots
