#pragma once
// The context values of the dashboard root: the current-project signal (an optional
// folder; empty shows the project library), LastProject, the folder shown most recently
// in this window, and the values an open project's dashboard gives its descendants: its
// repository root, its people, the hint text and `local_revision`, the count of the
// dashboard's own saved mutations; and StoreDamaged, by which a dashboard gives its
// window back to the load error.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/model/model_types.hpp"

#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app {

using CurrentProject = Signal<std::optional<std::filesystem::path>>;

struct LastProject {
  Signal<std::optional<std::filesystem::path>> signal;

  friend bool operator==(const LastProject&, const LastProject&) = default;
};

struct ProjectRoot {
  std::filesystem::path path;

  friend bool operator==(const ProjectRoot&, const ProjectRoot&) = default;
};

struct ProjectPeople {
  Signal<std::vector<model::model_types::Person>> signal;

  friend bool operator==(const ProjectPeople&, const ProjectPeople&) = default;
};

struct HintText {
  Signal<std::string> signal;

  friend bool operator==(const HintText&, const HintText&) = default;
};

// Set by an open project's dashboard when its store turned out damaged under it (the
// records folder gone): the project window then shows the load error in its place.
struct StoreDamaged {
  Signal<std::optional<std::string>> signal;

  friend bool operator==(const StoreDamaged&, const StoreDamaged&) = default;
};

struct LocalRevision {
  Signal<std::uint64_t> signal;

  friend bool operator==(const LocalRevision&, const LocalRevision&) = default;
};

}  // namespace olvet::ui::app
