#pragma once
// The dashboard's edit handlers: the issue form opened on an issue, its submission as a
// new or edited issue, deletion, comments, the plan the rail shows and the plan made
// active (saved on a thread of its own, the latest activation last), with the option
// lists the form offers. Saves go through the runtime's save operations on the UI
// thread; a refusal or failure is an error toast (and, where a line was printed, the
// same line on standard error).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/poison_lock.hpp"
#include "base/src/work_count.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/home/issue_form.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app {

// The number of plan activations so far, and the lock their saves take in turn.
extern std::atomic<std::uint64_t> PLAN_PICK_SAVE_EPOCH;
extern base::poison_lock::Mutex PLAN_PICK_SAVE_LOCK;
// The plan-save threads still running.
extern base::work_count::WorkCount PLAN_PICK_SAVES;

}  // namespace olvet::ui::app

namespace olvet::ui::app::handlers {

using home::issue_form::V3DecisionOption;
using home::issue_form::V3FormSeed;
using home::issue_form::V3FormSubmit;
using home::issue_form::V3PersonOption;

inline constexpr std::string_view kNewIssueTarget = "issues-active.md";
inline constexpr std::string_view kPoisonedPlanSave = "an earlier plan save did not finish";

// The value after "**{label}:**" up to the next line break followed by "**" (or the end),
// trimmed; empty without the marker.
std::string extract_scope_field(std::string_view description, std::string_view label);
// The form's seed for editing the issue.
V3FormSeed form_seed_of(const model::model_types::Issue& issue);

std::vector<V3PersonOption> person_options(const std::vector<model::model_types::Person>& people);
std::vector<V3DecisionOption> decision_options(const std::vector<model::model_types::Decision>& decisions);

// The person acting on this machine for the dashboard's people, or why there is none.
base::Result<std::string> acting_person(const std::filesystem::path& root, const state::AppState& app);

// The signals the form handlers work on.
struct FormState {
  Signal<std::optional<V3FormSeed>> form_seed;
  Signal<std::optional<model::model_types::Issue>> editing_issue;
};

void edit_issue(const state::AppState& app, const FormState& form, std::string_view id);
void submit_form(const std::filesystem::path& root, const state::AppState& app, const FormState& form,
                 const V3FormSubmit& submit);
void delete_issue(const state::AppState& app, const FormState& form, std::string_view id);
void add_comment(const std::filesystem::path& root, const state::AppState& app, std::string_view id,
                 std::string_view text);
void edit_comment(const state::AppState& app, std::string_view id, std::size_t index, std::string_view text);
void delete_comment(const state::AppState& app, std::string_view id, std::size_t index);

// The legacy shell's key-down: Escape while an issue is in the modal closes it at once;
// any other key, or Escape with no issue open, changes nothing.
void close_modal_on_escape(const state::AppState& app, std::string_view key);

// Makes the plan active at once and saves it on a new thread: under the save lock, when no
// later activation came, the plans are loaded afresh, the id applied, saved and committed;
// the write is then counted on the UI thread, and a failure is a line and an error toast.
void activate_plan(const std::filesystem::path& root, const state::AppState& app,
                   const Signal<std::optional<std::string>>& picked_plan, std::string_view plan_id);
// The plan-save step of one activation, as its thread runs it; the failure text to report,
// or nothing. Public for the tests of its ordering.
std::optional<std::string> save_activated_plan(const std::filesystem::path& root,
                                               const std::optional<std::string>& active_id, std::uint64_t epoch);
// Waits until no plan-save thread runs, or the limit has passed; true when none does.
bool wait_for_plan_saves(std::chrono::milliseconds limit);

}  // namespace olvet::ui::app::handlers
