#pragma once
// The edits behind the issue modal: delete an issue; set the labels, status or resolution
// of an issue of the open project (checked saves) or of the linked project on screen
// (written to that project, committed and pushed when it is a cached clone); the
// Resolution Contract check a move to Done must pass; and the append of a completed
// issue to the active plan. Results reach the user as toasts or standard-error lines;
// each saved local mutation and each linked edit adds 1 to `local_revision`.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::content_mutations {

// (issue id, value as typed or chosen)
using EditRequest = std::pair<std::string, std::string>;

inline constexpr std::string_view kLinkedCommitMessage = "Update issues via olvet";

void delete_issue(const state::AppState& app, const Signal<std::uint64_t>& local_revision, std::string_view id);
void update_labels(const state::AppState& app, const Signal<std::uint64_t>& local_revision, const EditRequest& request);
void update_status(const state::AppState& app, const Signal<std::uint64_t>& local_revision, const EditRequest& request);
void update_resolution(const state::AppState& app, const Signal<std::uint64_t>& local_revision,
                       const EditRequest& request);
void update_linked_labels(const state::AppState& app, const Signal<std::uint64_t>& local_revision,
                          const EditRequest& request);
void update_linked_status(const state::AppState& app, const Signal<std::uint64_t>& local_revision,
                          const EditRequest& request);
void update_linked_resolution(const state::AppState& app, const Signal<std::uint64_t>& local_revision,
                              const EditRequest& request);

// Refuses a move to Done without a complete Resolution Contract, naming what is missing.
base::Status done_transition_block(std::string_view id, std::string_view resolution);

// Puts ("local", id) into the active plan after its last done entry; with `save`, queues
// the save and commit of the plans (failures as standard-error lines). Whether the plan changed.
bool append_completed_issue_to_plan(const state::AppState& app, std::string_view project_key, std::string_view id,
                                    const IssueList& local, const std::vector<state::LinkedProjectEntry>& linked,
                                    bool save);

// Writes the linked project's edited issue (checked against the copy the edit started
// from), then adds, commits and pushes a cached clone. Failures are standard-error lines.
void save_linked_project_to_disk(const state::LinkedProjectEntry& entry, std::string_view issue_id,
                                 const std::optional<model::model_types::Issue>& baseline);

}  // namespace olvet::ui::app::content_mutations
