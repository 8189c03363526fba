#pragma once
// The dashboard's two background fills: the linked projects, loaded once on the blocking
// pool (a failed load gives none), and the kind of the newest unexpired home activity
// that agents announce in the store metadata, polled every 2 seconds and written only
// when it changed.

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/src/datetime.hpp"
#include "src/model/project_store/hero_activity_types.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::futures {

using model::project_store::hero_activity_types::HomeHeroActivitySignalKind;
using model::project_store::hero_activity_types::HomeHeroActivitySignalRecord;

inline constexpr std::chrono::milliseconds kHeroActivityPoll{2000};

// The kind of the newest entry (by `recorded_at`, then `operation_id`, as bytes; the later
// of two equal ones) whose trimmed `expires_at` is an RFC 3339 time after now; none when
// no entry is current. The clock is read once.
std::optional<HomeHeroActivitySignalKind> latest_unexpired_home_hero_activity_kind(
    const std::vector<HomeHeroActivitySignalRecord>& entries);
std::optional<HomeHeroActivitySignalKind> latest_unexpired_home_hero_activity_kind(
    const std::vector<HomeHeroActivitySignalRecord>& entries, const base::datetime::DateTime& now);

// The newest current activity kind of the store at `root`; none when its metadata does not load.
std::optional<HomeHeroActivitySignalKind> read_hero_activity(const std::filesystem::path& root);

// Call in every render of the dashboard: the first render starts the linked-projects
// load (once) and the activity poll (for the life of the component).
void setup_linked_projects_future(Cx& cx, const std::filesystem::path& root,
                                  const Signal<std::vector<state::LinkedProjectEntry>>& linked_projects);
void setup_hero_activity_future(Cx& cx, const std::filesystem::path& root,
                                const Signal<std::optional<HomeHeroActivitySignalKind>>& hero_activity);

}  // namespace olvet::ui::app::futures
