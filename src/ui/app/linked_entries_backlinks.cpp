/*
 * Extends a list of linked projects by one step through the backlinks: first each project that
 * links here, then the local projects which that one links to. Entries already present win,
 * because a key is added only when no entry has it. Links of the second group aren't followed
 * further, so the walk ends even where projects link in a circle.
 */
#include "src/ui/app/linked_entries_backlinks.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "src/model/linked_projects.hpp"
#include "src/model/linked_projects/linked_projects_backlinks.hpp"
#include "src/model/model_paths.hpp"
#include "src/ui/app/linked_entries.hpp"

namespace olvet::ui::app::linked_entries_backlinks {

namespace fs = std::filesystem;
namespace lp = model::linked_projects;

namespace {

// Resolves symlinks and relative parts, so two spellings of one folder compare equal; a path that
// can't be resolved gives none.
std::optional<fs::path> canonical_or_none(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

bool has_key(const std::vector<state::LinkedProjectEntry>& entries, const std::string& key) {
  return std::any_of(entries.begin(), entries.end(), [&](const state::LinkedProjectEntry& e) { return e.key == key; });
}

}  // namespace

void append_backlinked_entries(std::vector<state::LinkedProjectEntry>& entries, const fs::path& local_root) {
  const auto origins = lp::linked_projects_backlinks::LinkedFromRegistry::load(local_root).origins;
  const std::optional<fs::path> local = canonical_or_none(local_root);
  for (const auto& origin : origins) {
    std::error_code ec;
    if (!fs::exists(origin.ws_path, ec)) continue;
    // When the local root itself can't be resolved, this comparison is skipped.
    if (local && canonical_or_none(origin.ws_path) == local) continue;
    // An origin already listed is not added again, but its own links are still walked below.
    if (!has_key(entries, origin.key)) entries.push_back(linked_entries::loaded_entry(origin.key, origin.label, origin.ws_path));
    const auto states =
        lp::LinkedProjectRegistry::load(origin.ws_path).resolve(lp::LocalResolutionMap::load(origin.ws_path));
    for (const auto& project : states) {
      const auto* resolved = std::get_if<lp::LinkedProjectState::Resolved>(&project.state);
      // Remote and unresolved links are passed over, as only a resolved one has a local path to
      // read.
      if (resolved == nullptr) continue;
      const fs::path root = model::model_paths::discover_root(resolved->path);
      if (local && canonical_or_none(root) == local) continue;
      if (has_key(entries, project.key)) continue;
      entries.push_back(linked_entries::loaded_entry(project.key, project.label, root));
    }
  }
}

}  // namespace olvet::ui::app::linked_entries_backlinks
