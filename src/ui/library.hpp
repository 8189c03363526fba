#pragma once
// The project library, shown while no project is current: the projects of the per-user
// library newest first, each opened by a click or forgotten (only the entry goes), a way
// back to the project open before, and "Add project…", which opens a picked folder that
// holds a project and hands any other folder to the set-up screen.

#include <vector>

#include "src/model/project_registry.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::library {

// The library's entries, largest `last_opened` first (a stable sort, so equal times keep
// the file's order). Never fails: no data directory, no file or a damaged one is empty.
std::vector<model::project_registry::ProjectEntry> load_projects();

struct LibraryProps {
  friend bool operator==(const LibraryProps&, const LibraryProps&) = default;
};

Node Library(Cx& cx, const LibraryProps& props);

}  // namespace olvet::ui::library
