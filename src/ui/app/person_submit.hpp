#pragma once
// A person registered or edited from the people view: merged into the project's people
// (an existing user id is edited in place, a new one appended) on the UI thread, then
// saved, made this machine's current person and committed in its turn on the dashboard's
// save queue, off the UI thread. Identity is self-declared: any registered person may be
// chosen on this machine.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/home/people.hpp"

namespace olvet::ui::app {

inline constexpr std::string_view kPersonIdAndNameRequired = "Person user_id and name must not be empty";

// The new list of people and the normalised user id, or why the submission is refused.
base::Result<std::pair<std::vector<model::model_types::Person>, std::string>> apply_person_submit(
    const std::filesystem::path& root, const std::vector<model::model_types::Person>& people,
    const home::people::V3PersonSubmit& submit);

namespace person_submit {

// The whole submission; `people` is written only when every step succeeded, each failure
// a line on standard error and an error toast.
void on_register_person(const std::filesystem::path& root, const state::AppState& app,
                        const home::people::V3PersonSubmit& submit);

}  // namespace person_submit

}  // namespace olvet::ui::app
