#pragma once
// One registered linked project as the dashboard holds it: a local folder read through
// its workspace (after recording the backlink there), a repository cloned or refreshed in
// the cache, or an unresolved entry with nothing loaded.

#include <filesystem>
#include <string>

#include "src/model/linked_projects.hpp"
#include "src/ui/app/state.hpp"

namespace olvet::ui::app::linked_entries {

// An available entry with the issues and people of the workspace at `root` (none when it
// does not load).
state::LinkedProjectEntry loaded_entry(std::string key, std::string label, const std::filesystem::path& root);

state::LinkedProjectEntry resolve_project_state(model::linked_projects::LinkedProjectState project,
                                                const std::filesystem::path& local_root);

}  // namespace olvet::ui::app::linked_entries
