#pragma once
// The projects that link back to the open one (recorded in its
// `.olvet/linked-from.local.toml`) and the local projects those link to, appended once
// each by key; the open project itself is never listed.

#include <filesystem>
#include <vector>

#include "src/ui/app/state.hpp"

namespace olvet::ui::app::linked_entries_backlinks {

void append_backlinked_entries(std::vector<state::LinkedProjectEntry>& entries, const std::filesystem::path& local_root);

}  // namespace olvet::ui::app::linked_entries_backlinks
