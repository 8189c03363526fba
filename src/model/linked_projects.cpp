/*
 * Keeps two TOML records, the shared list of links and the local paths, and joins them by key.
 * Loading and saving are passed to the common record-file helpers with the record type and its
 * path under the root; the field tables at the end give the TOML names. `add_project` and
 * `set_path` change only the record in memory, so a caller must save afterwards for the change to
 * last.
 */
#include "src/model/linked_projects.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>


namespace olvet::model::linked_projects {

namespace fs = std::filesystem;

base::Result<LocalResolutionMap> LocalResolutionMap::from_toml_text(std::string_view text) {
  return local_file::from_text<LocalResolutionMap>(text);
}

LocalResolutionMap LocalResolutionMap::load(const fs::path& root) {
  return local_file::load<LocalResolutionMap>(root / kLocalMapFile);
}

base::Result<LocalResolutionMap> LocalResolutionMap::load_checked(const fs::path& root) {
  return local_file::load_checked<LocalResolutionMap>(root / kLocalMapFile);
}

base::Status LocalResolutionMap::save(const fs::path& root) const {
  return local_file::save(root / kLocalMapFile, *this, "local map");
}

// With entries a, b, a, setting a leaves b, a. `key` and `path` must not refer to strings or paths
// held in `paths`, because the erase moves or destroys those before the new entry is built from
// them.
void LocalResolutionMap::set_path(std::string_view key, const fs::path& path) {
  std::erase_if(paths, [key](const LocalPath& p) { return p.key == key; });
  paths.push_back(LocalPath{std::string(key), path});
}

base::Result<LinkedProjectRegistry> LinkedProjectRegistry::from_toml_text(std::string_view text) {
  return local_file::from_text<LinkedProjectRegistry>(text);
}

LinkedProjectRegistry LinkedProjectRegistry::load(const fs::path& root) {
  return local_file::load<LinkedProjectRegistry>(root / kRegistryFile);
}

base::Result<LinkedProjectRegistry> LinkedProjectRegistry::load_checked(const fs::path& root) {
  return local_file::load_checked<LinkedProjectRegistry>(root / kRegistryFile);
}

base::Status LinkedProjectRegistry::save(const fs::path& root) const {
  return local_file::save(root / kRegistryFile, *this, "registry");
}

// A refusal leaves the list unchanged. The key is checked before the limit, so a duplicate offered
// to a full registry is reported as a duplicate.
base::Status LinkedProjectRegistry::add_project(LinkedProject project) {
  for (const LinkedProject& p : projects) {
    if (p.key == project.key) {
      return base::error(fmt::format("A linked project with key '{}' already exists", project.key));
    }
  }
  // With nine entries the tenth is still accepted; with ten, or more in a list filled by other
  // means, nothing is added.
  if (projects.size() >= kMaxLinkedProjects) {
    return base::error(fmt::format("Cannot add more than {} linked projects", kMaxLinkedProjects));
  }
  projects.push_back(std::move(project));
  return base::ok();
}

std::vector<LinkedProjectState> LinkedProjectRegistry::resolve(const LocalResolutionMap& map) const {
  std::vector<LinkedProjectState> out;
  out.reserve(projects.size());
  for (const LinkedProject& p : projects) {
    // Starts as Unresolved, which stands unless one of the branches below replaces it.
    LinkedProjectState s{p.key, p.label, p.project_id, LinkedProjectState::Unresolved{}};
    auto local = std::find_if(map.paths.begin(), map.paths.end(), [&p](const LocalPath& l) { return l.key == p.key; });
    std::error_code ec;
    // The overload with an error code makes a path that cannot be examined count as no directory
    // instead of throwing. A recorded path that has since been deleted therefore falls through to
    // the remote, if the link has one.
    if (local != map.paths.end() && fs::is_directory(local->path, ec)) {
      s.state = LinkedProjectState::Resolved{local->path};
    } else if (p.repo) {
      s.state = LinkedProjectState::RemoteAvailable{*p.repo};
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace olvet::model::linked_projects

namespace base::toml::record_codec {

namespace linked_projects = olvet::model::linked_projects;

// Ties TOML names to members. The quoted names are the file format: renaming one stops existing
// files from being read as before, while a member can be renamed freely.
const StructDesc& RecordSpec<linked_projects::LinkedProject>::desc() {
  using R = linked_projects::LinkedProject;
  // Built once on the first call and deliberately never destroyed, so the reference stays valid
  // even while other static objects are torn down at exit. The three tables below do the same.
  static const StructDesc& d = *new StructDesc("LinkedProject",
                            {
                                field<&R::key>("key", Need::Required, Omit::Never),
                                field<&R::label>("label", Need::Required, Omit::Never),
                                field<&R::portable_hint>("portable_hint", Need::Defaulted, Omit::WhenDefault),
                                field<&R::repo>("repo", Need::Defaulted, Omit::WhenDefault),
                                field<&R::project_id>("project_id", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

const StructDesc& RecordSpec<linked_projects::LinkedProjectRegistry>::desc() {
  using R = linked_projects::LinkedProjectRegistry;
  // The list is not a required field, so a file without any `projects` can still be read as an
  // empty registry.
  static const StructDesc& d = *new StructDesc("LinkedProjectRegistry", {
                                                         field<&R::projects>("projects", Need::Defaulted, Omit::Never),
                                                     });
  return d;
}

const StructDesc& RecordSpec<linked_projects::LocalPath>::desc() {
  using R = linked_projects::LocalPath;
  // Both fields are required, since an entry lacking either could not link a key to a directory.
  static const StructDesc& d = *new StructDesc("LocalPath", {
                                             field<&R::key>("key", Need::Required, Omit::Never),
                                             field<&R::path>("path", Need::Required, Omit::Never),
                                         });
  return d;
}

const StructDesc& RecordSpec<linked_projects::LocalResolutionMap>::desc() {
  using R = linked_projects::LocalResolutionMap;
  static const StructDesc& d = *new StructDesc("LocalResolutionMap", {
                                                      field<&R::paths>("paths", Need::Defaulted, Omit::Never),
                                                  });
  return d;
}

}  // namespace base::toml::record_codec
