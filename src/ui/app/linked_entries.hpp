#pragma once
// One registered linked project as the dashboard holds it: a local folder read through
// its workspace (after recording the backlink there), a repository cloned or refreshed in
// the cache, or an unresolved entry with nothing loaded.

#include <filesystem>

#include "src/model/linked_projects.hpp"
#include "src/ui/app/state.hpp"

namespace olvet::ui::app::linked_entries {

state::LinkedProjectEntry resolve_project_state(model::linked_projects::LinkedProjectState project,
                                                const std::filesystem::path& local_root);

}  // namespace olvet::ui::app::linked_entries
