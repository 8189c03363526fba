/*
 * Links projects to one another, removes such links, and reports the state of linked and known
 * projects. Paths are first reduced to their repository root, so a call from a subfolder reaches
 * the same registry files as one from the top. Linking is handed on to the local link functions,
 * while unlinking is done here across the registry, the map of local paths and the other project's
 * back-links. The known-project half turns each entry of the project library into a health value
 * with a hint for recovery.
 */
#include "src/model/service_linked_projects.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/linked_projects/linked_projects_backlinks.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/project_store/container.hpp"

namespace olvet::model::service_linked_projects {

namespace fs = std::filesystem;
namespace backlinks = linked_projects::linked_projects_backlinks;
using linked_projects::LinkedProjectRegistry;
using linked_projects::LocalResolutionMap;

namespace {

// Paths may hold bytes that are not UTF-8, which the JSON library by default refuses to serialise.
std::string display(const fs::path& path) { return base::unicode::to_valid_utf8(path.string()); }

bool is_existing_directory(const fs::path& path) {
  std::error_code ec;
  // The error-code overload makes an unreadable or vanished path count as "no directory" instead
  // of throwing.
  return fs::is_directory(path, ec);
}

// Drops the linking project from the linked project's back-links. Nothing here may fail
// the unlink: the linked folder may be gone or its file broken.
void remove_origin_backlink(const fs::path& root, const fs::path& local_path) {
  std::error_code ec;
  fs::path origin = fs::canonical(root, ec);
  // Falls back to the path as given when it cannot be resolved, so the comparison below can still
  // find a match.
  if (ec) origin = root;
  const fs::path linked_root = model_paths::discover_root(local_path);
  auto registry = backlinks::LinkedFromRegistry::load_checked(linked_root);
  if (!registry) return;
  const auto removed = std::erase_if(registry->origins, [&](const backlinks::LinkedFromOrigin& o) {
    return project_registry::paths_equal(o.ws_path, origin);
  });
  // Saves only when an entry was dropped, and ignores a failed save on purpose: the unlink itself
  // has already been stored by then.
  if (removed > 0) (void)registry->save(linked_root);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const KnownProjectState& state) {
  out = nlohmann::ordered_json::object();
  out["name"] = base::unicode::to_valid_utf8(state.name);
  out["root"] = base::unicode::to_valid_utf8(state.root);
  // The project id is always present, as null when unknown, whereas the recovery key is left out
  // when there is no hint.
  out["project_id"] = state.project_id ? nlohmann::ordered_json(base::unicode::to_valid_utf8(*state.project_id))
                                       : nlohmann::ordered_json(nullptr);
  out["health"] = state.health;
  out["last_opened"] = state.last_opened;
  if (state.recovery) out["recovery"] = base::unicode::to_valid_utf8(*state.recovery);
}

fs::path canonical_repo_root(const fs::path& path) {
  auto repo = git_remote::runtime::find_repo_root(path);
  // A path outside any repository is used unchanged, so plain folders can be linked too.
  if (!repo) return path;
  return git_remote::runtime::canonical_workspace_root(*repo);
}

base::Status link_local_project(const fs::path& root, linked_projects::local::LinkedProjectRequest link) {
  // Both ends are reduced to their roots, since the link is stored under one and points at the
  // other.
  link.path = canonical_repo_root(link.path);
  return linked_projects::local::add_linked_project(canonical_repo_root(root), std::move(link));
}

base::Status link_remote_project(const fs::path& root, std::string_view key, std::string_view label,
                                 std::string_view repo) {
  return linked_projects::local::register_remote_project(canonical_repo_root(root), key, label, repo);
}

base::Status relink_local_project(const fs::path& root, std::string_view key, const fs::path& new_path) {
  return linked_projects::local::relink_project(canonical_repo_root(root), key, canonical_repo_root(new_path));
}

// Loads and checks both files before changing either, so an unknown key or an unreadable file ends
// the call with nothing written. The back-link goes last, after both saves succeeded.
base::Status unlink_project(const fs::path& project_root, std::string_view key) {
  const fs::path root = canonical_repo_root(project_root);
  // Both files are rewritten below: one that exists but does not read is refused by
  // name rather than replaced by what little of it was understood.
  auto registry = LinkedProjectRegistry::load_checked(root);
  if (!registry) return registry.error();
  const auto has_key = [&](const auto& entry) { return entry.key == key; };
  if (std::none_of(registry->projects.begin(), registry->projects.end(), has_key)) {
    return base::error(fmt::format("No linked project with key '{}' found", key));
  }
  auto map = LocalResolutionMap::load_checked(root);
  if (!map) return map.error();
  // Copied out before the entries are erased, as it is still needed for the back-link. A project
  // without a local path on this machine skips that step.
  std::optional<fs::path> local_path;
  if (auto it = std::find_if(map->paths.begin(), map->paths.end(), has_key); it != map->paths.end()) {
    local_path = it->path;
  }
  std::erase_if(registry->projects, has_key);
  std::erase_if(map->paths, has_key);
  if (auto saved = registry->save(root); !saved) return saved;
  if (auto saved = map->save(root); !saved) return saved;
  if (local_path) remove_origin_backlink(root, *local_path);
  return base::ok();
}

// Only reads, and returns no error of its own, which is why it uses the plain load and not the
// checked one that unlinking needs before it rewrites the files.
std::vector<linked_projects::LinkedProjectState> load_linked_project_states(const fs::path& project_root) {
  const fs::path root = canonical_repo_root(project_root);
  return LinkedProjectRegistry::load(root).resolve(LocalResolutionMap::load(root));
}

std::vector<KnownProjectState> discover_known_projects() {
  const auto file = project_registry::library_file();
  if (!file) return {};
  std::vector<KnownProjectState> out;
  for (const project_registry::ProjectEntry& entry : project_registry::ProjectRegistry::load(*file).list()) {
    // Entries whose folder is gone are listed too, marked as missing, so the user can relink them.
    out.push_back(known_project_state(entry));
  }
  return out;
}

// Sorts an entry into one of four states: missing folder, ready, unreadable store, or no store.
// Only a ready project carries a project id, and only the other three carry a recovery hint.
KnownProjectState known_project_state(const project_registry::ProjectEntry& entry) {
  KnownProjectState state{entry.name, "", std::nullopt, "", entry.last_opened, std::nullopt};
  const fs::path path = project_registry::simplify_verbatim_path(entry.path);
  if (!is_existing_directory(path)) {
    state.root = display(path);
    state.health = kHealthMissing;
    state.recovery = "The saved project path is missing; relink or reopen the project on this machine.";
    return state;
  }
  const fs::path canonical = canonical_repo_root(path);
  state.root = display(canonical);
  const fs::path project_root = model_paths::discover_root(canonical);
  // Presence is tested before loading, so a folder without a store is reported as unmanaged and
  // not as broken.
  if (is_existing_directory(project_root) && model_paths::store_present(project_root)) {
    auto store = project_store::container::load(project_root);
    if (store) {
      state.health = kHealthReady;
      state.project_id = store->project.project_id;
    } else {
      state.health = kHealthUnreadable;
      state.recovery = fmt::format("Repair this project's Olvet store: {}", store.message());
    }
    return state;
  }
  state.health = kHealthUnmanaged;
  state.recovery = fmt::format("Initialize Olvet in '{}' before targeting it.", state.root);
  return state;
}

}  // namespace olvet::model::service_linked_projects
