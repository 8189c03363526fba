#pragma once
// The decision registry's writes: save the form into a stored decision, create one,
// accept one, link a supersession, and export every decision as an ADR file. Each click
// handler computes the change on a copy of the shown decisions with the service layer;
// the dashboard's save queue then stores only the changed decisions and commits the store
// ref off the UI thread, and puts the stored list on screen; every outcome is one toast. A
// refusal changes nothing; a failed commit leaves the record files written and the
// signals as they were.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/ui/app/decision_view/form.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::decision_view {

using state::AppState;

// Queued: merges the decisions into the store by id, saves, commits; then shows the
// merged list, clears `reload_hold`, adds 1 to `local_revision` and toasts `success`.
// `done` is told whether they were stored and committed.
void persist_decisions(const AppState& app, const Signal<std::uint64_t>& local_revision,
                       std::vector<Decision> decisions, std::string_view success,
                       std::function<void(bool)> done = {});

// The form's texts, lists and status into `selected`; `after` runs on success.
void save_decision(const AppState& app, const Signal<std::uint64_t>& local_revision, const Signal<DecisionForm>& form,
                   const std::optional<Decision>& selected, const Callback<>& after);
// A new decision from the form, numbered by the service; on success `creating` is
// cleared, the form refilled from the new decision and `after` run.
void create_decision(const AppState& app, const Signal<std::uint64_t>& local_revision, const Signal<DecisionForm>& form,
                     const Signal<bool>& creating, const Callback<>& after);
void quick_accept_decision(const AppState& app, const Signal<std::uint64_t>& local_revision, const Decision& decision);
// `newer` supersedes the decision whose id the form's supersede row holds, for the reason
// it holds; on success both inputs are emptied.
void supersede_existing_decision(const AppState& app, const Signal<std::uint64_t>& local_revision,
                                 const Decision& newer, const Signal<DecisionForm>& form);
// Every decision, in stored order, as "<id>-<slug>.md" under docs/decisions of the
// repository; stops at the first failure. Writes nothing to the store.
void export_all_decisions(const AppState& app);

// The first line that is not blank, trimmed; lines end at a line feed (a carriage return
// before it belongs to the break). Nothing when there is none.
std::optional<std::string> first_nonempty_line(std::string_view text);

}  // namespace olvet::ui::app::decision_view
