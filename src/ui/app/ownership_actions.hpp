#pragma once
// The inspector's ownership actions and the identity choice before a start: start, stop
// and hand-off through the lifecycle gates, takeover as an ownership transition saved on
// its own; each run on the blocking pool, its outcome (the reloaded issues and people)
// written on the UI thread. A start waits for an identity when this machine has no
// current person and the project has several people.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/home/inspector.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app {

using home::inspector::V3OwnershipRequest;

inline constexpr std::string_view kTakeoverReason = "explicit takeover from the Home inspector";

// The gate of the request (or the takeover transition and save); a blocked verdict is a
// failure with its reasons joined by "; ".
base::Status apply_home_ownership_request(const std::filesystem::path& root, const V3OwnershipRequest& request);

using IssuesAndPeople = std::pair<std::vector<model::model_types::Issue>, std::vector<model::model_types::Person>>;

// Makes the person this machine's current person, starts the waiting issue if any, and
// gives the project's issues and people as loaded afterwards.
base::Result<IssuesAndPeople> select_current_person_and_retry_start(const std::filesystem::path& root,
                                                                    std::string_view person_id,
                                                                    const std::optional<std::string>& issue_id);

namespace ownership_actions {

// The UI side: `alive` ends with the dashboard, and a result that arrives later is dropped.
void on_ownership(const std::filesystem::path& root, const state::AppState& app,
                  const Signal<std::optional<std::string>>& pending_start, std::weak_ptr<void> alive,
                  const V3OwnershipRequest& request);
void on_select_person(const std::filesystem::path& root, const state::AppState& app,
                      const Signal<std::optional<std::string>>& pending_start, std::weak_ptr<void> alive,
                      const std::string& person_id);

}  // namespace ownership_actions

}  // namespace olvet::ui::app
