#pragma once
// The context values of the dashboard root: the current-project signal (an optional
// folder; empty shows the project library) and LastProject, the folder shown most
// recently in this window.

#include <filesystem>
#include <optional>

#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app {

using CurrentProject = Signal<std::optional<std::filesystem::path>>;

struct LastProject {
  Signal<std::optional<std::filesystem::path>> signal;

  friend bool operator==(const LastProject&, const LastProject&) = default;
};

}  // namespace olvet::ui::app
