/*
 * Turns the resolved state of a linked project into a dashboard entry. A local project gets its
 * backlink recorded and is then read from its discovered root, a remote one is loaded through the
 * cache, and any other state yields just its key and label. Failures to load never stop the
 * caller, who gets an entry in every case.
 */
#include "src/ui/app/linked_entries.hpp"

#include <string>

#include <fmt/format.h>

#include "src/model/git_remote/remote.hpp"
#include "src/model/linked_projects/linked_projects_backlinks.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/utils.hpp"

namespace olvet::ui::app::linked_entries {

namespace fs = std::filesystem;
using model::linked_projects::LinkedProjectState;
using model::workspace::Workspace;

state::LinkedProjectEntry loaded_entry(std::string key, std::string label, const fs::path& root) {
  state::LinkedProjectEntry entry;
  entry.key = std::move(key);
  entry.label = std::move(label);
  // A workspace that fails to load still gives an available entry, with its root set and its lists
  // empty.
  if (auto ws = Workspace::load(root); ws.ok()) {
    entry.issues = std::move(ws->issues);
    entry.people = std::move(ws->people);
  }
  entry.root = root;
  entry.available = true;
  return entry;
}

state::LinkedProjectEntry resolve_project_state(LinkedProjectState project, const fs::path& local_root) {
  if (auto* resolved = std::get_if<LinkedProjectState::Resolved>(&project.state)) {
    model::linked_projects::linked_projects_backlinks::sync_backlink(local_root, resolved->path);
    return loaded_entry(std::move(project.key), std::move(project.label),
                        model::model_paths::discover_root(resolved->path));
  }
  state::LinkedProjectEntry entry;
  entry.key = std::move(project.key);
  entry.label = std::move(project.label);
  if (auto* remote = std::get_if<LinkedProjectState::RemoteAvailable>(&project.state)) {
    // Set before the clone, so an entry whose clone failed still carries its repository.
    entry.remote_url = remote->repo;
    auto cloned = model::git_remote::remote::load_remote_issues(local_root, remote->repo);
    if (!cloned.ok()) {
      utils::print_error_line(fmt::format("Remote clone failed for {}: {}", entry.key, cloned.message()));
      return entry;
    }
    entry.issues = std::move(cloned->issues);
    // The people need a second load from the cloned root, and this must come before that root is
    // moved into the entry.
    if (auto ws = Workspace::load(cloned->root); ws.ok()) entry.people = std::move(ws->people);
    entry.root = std::move(cloned->root);
    entry.available = true;
  }
  return entry;
}

}  // namespace olvet::ui::app::linked_entries
