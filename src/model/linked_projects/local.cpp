/*
 * Changes the two files that describe a project's links: the shared registry, which holds what a
 * link is, and the local map, which holds where its checkout lies. The two helpers each load,
 * change and save one file under that file's own lock, and the public operations call them one
 * after the other, so the locks are not nested. Operations that know a checkout finish by writing
 * the backlink into it, once the origin's own files are saved.
 */
#include "src/model/linked_projects/local.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "src/model/linked_projects.hpp"
#include "src/model/linked_projects/linked_projects_backlinks.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/io.hpp"

namespace olvet::model::linked_projects::local {

namespace fs = std::filesystem;
namespace io = project_store::io;

namespace {

// The project id of the store at the root holding `path`; nothing when it does not load.
std::optional<std::string> project_id_at(const fs::path& path) {
  auto store = project_store::container::load(model_paths::discover_root(path));
  if (!store) return std::nullopt;
  return store->project.project_id;
}

base::Status add_to_registry(const fs::path& root, LinkedProject project) {
  return io::with_store_write_lock(root / kRegistryFile, [&]() -> base::Status {
    // The load has to happen inside the lock: a registry read earlier could miss an entry saved by
    // another writer meanwhile, and saving it would drop that entry.
    auto registry = LinkedProjectRegistry::load_checked(root);
    if (!registry) return registry.error();
    if (auto s = registry->add_project(std::move(project)); !s) return s;
    return registry->save(root);
  });
}

base::Status set_local_path(const fs::path& root, std::string_view key, const fs::path& path) {
  return io::with_store_write_lock(root / kLocalMapFile, [&]() -> base::Status {
    auto map = LocalResolutionMap::load_checked(root);
    if (!map) return map.error();
    map->set_path(key, path);
    return map->save(root);
  });
}

}  // namespace

base::Status add_linked_project(const fs::path& root, LinkedProjectRequest request) {
  std::optional<std::string> project_id = project_id_at(request.path);
  // The key is copied, not moved, because `set_local_path` still needs `request.key` after the
  // project has been handed over.
  LinkedProject project{request.key, request.label, std::move(request.portable_hint), std::move(request.repo),
                        std::move(project_id)};
  // The registry goes first, so a project that `add_project` refuses leaves no path in the local
  // map.
  if (auto s = add_to_registry(root, std::move(project)); !s) return s;
  if (auto s = set_local_path(root, request.key, request.path); !s) return s;
  (void)model_paths::ensure_olvet_gitignore(root);
  linked_projects_backlinks::sync_backlink(root, request.path);
  return base::ok();
}

base::Status relink_project(const fs::path& root, std::string_view key, const fs::path& new_path) {
  auto registry = LinkedProjectRegistry::load_checked(root);
  if (!registry) return registry.error();
  // This copy of the map only serves to resolve the links; `set_local_path` loads it afresh under
  // the lock before changing it.
  auto map = LocalResolutionMap::load_checked(root);
  if (!map) return map.error();
  // The outer optional tells whether the key was found, the inner one whether that link has a
  // recorded id. A link registered by address alone is found with an empty inner value, so it
  // skips the id check.
  std::optional<std::optional<std::string>> expected;
  for (const LinkedProjectState& state : registry->resolve(*map)) {
    if (state.key == key) {
      expected = state.project_id;
      break;
    }
  }
  if (!expected) return base::error(fmt::format("No linked project with key '{}' found", key));
  if (*expected) {
    auto store = project_store::container::load(model_paths::discover_root(new_path));
    // A checkout whose store does not load gives no warning, and a differing id does not stop the
    // relink.
    if (store && store->project.project_id != **expected) {
      std::fputs(fmt::format("Warning: relinking '{}' \u2014 expected project id '{}' but target has '{}'. Proceeding "
                             "with relink.\n",
                             key, **expected, store->project.project_id)
                     .c_str(),
                 stderr);
    }
  }
  if (auto s = set_local_path(root, key, new_path); !s) return s;
  linked_projects_backlinks::sync_backlink(root, new_path);
  return base::ok();
}

base::Status register_remote_project(const fs::path& root, std::string_view key, std::string_view label,
                                     std::string_view repo) {
  // With no checkout there is no id to read, no local path to record and no project to write a
  // backlink into.
  LinkedProject project{std::string(key), std::string(label), std::nullopt, std::string(repo), std::nullopt};
  if (auto s = add_to_registry(root, std::move(project)); !s) return s;
  (void)model_paths::ensure_olvet_gitignore(root);
  return base::ok();
}

}  // namespace olvet::model::linked_projects::local
