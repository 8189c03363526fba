#pragma once
// Which issue the project is focused on: the explicit focus kept in the store metadata,
// or else the first open issue of the active plan, or else the first open issue.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::plan {
struct Plan;
}

namespace olvet::model::focus {

// The explicit focus when it names an open issue, else the first local plan entry naming
// one, else the first open issue in list order.
std::optional<std::string> resolve_current_focus_issue_id(const std::optional<std::string>& explicit_focus,
                                                          const std::vector<model_types::Issue>& issues,
                                                          const plan::Plan& active_plan);

// The stored explicit focus; nothing when the store does not load.
std::optional<std::string> load_explicit_current_focus_issue_id(const std::filesystem::path& root);

// Stores the trimmed id, or removes the focus when the id is absent or blank.
base::Status save_explicit_current_focus_issue_id(const std::filesystem::path& root,
                                                  const std::optional<std::string>& issue_id);

// Removes the focus when it is exactly `issue_id`; whether it did.
base::Result<bool> clear_explicit_current_focus_issue_id_if_matches(const std::filesystem::path& root,
                                                                    std::string_view issue_id);

}  // namespace olvet::model::focus
