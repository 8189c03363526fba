/*
 * Declares the functions that answer tool calls, together with a few helpers that read arguments
 * or turn model values into JSON. A handler receives a root path and a JSON value and returns a
 * ToolResult, so success and failure come back through the same channel and a dispatcher can hand
 * an operation's answer on as it is. Model types that appear in helper signatures are merely
 * forward declared, which is enough for declaring the functions. The namespace is closed and
 * reopened between groups so that such a declaration can stand next to the group that uses it.
 */
#pragma once
// The family tools, each dispatching its `op` to one operation handler, and the single
// tools beside them. Every handler takes the repository root of the call and its
// arguments without `root` (and without `op`), and answers a JSON object or a tool error.

#include <filesystem>
#include <functional>

#include "src/mcp/registry.hpp"

namespace olvet::model::cli::plan {
// Naming the type is enough here, as plan_entry_outcome_json takes it by const reference. Code
// that reads its fields needs the full definition.
struct PlanEntryOutcome;
}

namespace olvet::mcp::registry {

// ----- plans ---------------------------------------------------------------------------

ToolResult<Json> handle_plan(const std::filesystem::path& root, const Json& args);
// The plan operations keep the signature of handle_plan, so it can pass on its root and the
// remaining arguments directly. Since `op` is no longer among them, an operation cannot see which
// name it was called under; the choice of function carries that.
ToolResult<Json> handle_plan_next(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_show(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_list(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_use(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_set(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_add(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_move(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_remove(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_clear(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_populate(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_new(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_rename(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_deactivate(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_archive(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_delete(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_drop(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_plan_milestone(const std::filesystem::path& root, const Json& args);
// Returns plain Json, so there is no ToolError to answer with. Whatever can fail has to be settled
// by the caller before it holds an outcome to pass.
Json plan_entry_outcome_json(const model::cli::plan::PlanEntryOutcome& outcome);

}  // namespace olvet::mcp::registry

namespace olvet::mcp::registry {

// ----- decisions -----------------------------------------------------------------------

ToolResult<Json> handle_decision(const std::filesystem::path& root, const Json& args);
// Both parameters are const references, here as in the other groups: an operation that wants
// different arguments has to build a new value and cannot alter the caller's.
ToolResult<Json> handle_decision_show(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_decision_list(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_decision_adr(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_decision_new(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_decision_accept(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_decision_edit(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_decision_supersede(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_decision_delete(const std::filesystem::path& root, const Json& args);

// Loads the project afresh, lets `change` alter its decisions and saves that same load,
// whose staleness check refuses the save when another writer stored a record meanwhile.
// A change's failure writes nothing.
ToolResult<model::workspace::Workspace> save_decision_change(
    const std::filesystem::path& root, const std::function<base::Status(model::workspace::Workspace&)>& change);

}  // namespace olvet::mcp::registry

namespace olvet::mcp::registry {

// ----- comments ------------------------------------------------------------------------

ToolResult<Json> handle_comment(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_comment_list(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_comment_add(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_comment_edit(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_comment_remove(const std::filesystem::path& root, const Json& args);

}  // namespace olvet::mcp::registry

namespace olvet::mcp::registry {

// ----- the single tools ------------------------------------------------------------------

ToolResult<Json> handle_people_whoami(const std::filesystem::path& root, const Json& args);
// This group has no dispatcher: its handlers are entry points of their own, unlike the operations
// that sit behind handle_plan, handle_decision or handle_comment. They share the signature all the
// same, so both kinds can be called alike.
ToolResult<Json> handle_people_use(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_version_assess(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_home_hero_signal_record(const std::filesystem::path& root, const Json& args);

}  // namespace olvet::mcp::registry

namespace olvet::model::linked_projects {
// linked_project_by_key returns this by value inside a ToolResult. A declaration may do so with an
// incomplete type, but the full definition must be in view wherever that function is defined or
// called.
struct LinkedProjectState;
}

namespace olvet::mcp::registry {

// ----- linked projects ------------------------------------------------------------------

ToolResult<Json> handle_project(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_project_discover(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_project_list(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_project_link(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_project_relink(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_project_unlink(const std::filesystem::path& root, const Json& args);
// The canonical `path`, an existing directory; a relative one is taken from the call's
// repository root, not from the server's working directory.
ToolResult<std::filesystem::path> required_project_path(const std::filesystem::path& root, const Json& args);
// The answer holds the state itself, not a pointer to it, so a caller checks ok() before reading.
// `key` is a view, and its text has to stay alive for the length of the call.
ToolResult<model::linked_projects::LinkedProjectState> linked_project_by_key(const std::filesystem::path& root,
                                                                             std::string_view key);
// Takes neither root nor arguments, so a handler that already holds a state, for instance from
// linked_project_by_key, can describe it without a second lookup.
Json linked_project_value(const model::linked_projects::LinkedProjectState& state);

}  // namespace olvet::mcp::registry

namespace olvet::model::doctor {
// This type and HealOutcome are passed below by const reference only, so their names suffice.
struct DoctorReport;
struct HealOutcome;
}

namespace olvet::mcp::registry {

// ----- maintenance and diagnostics -----------------------------------------------------

ToolResult<Json> handle_admin(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_inventory(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_lint(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_preflight(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_doctor(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_takeover(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_gc(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_resolve_store(const std::filesystem::path& root, const Json& args);
// This and heal_outcome_value return bare Json and cannot answer with a ToolError. A handler that
// wants to fail because of what a report holds has to decide that itself.
Json doctor_report_value(const model::doctor::DoctorReport& report);
Json heal_outcome_value(const model::doctor::HealOutcome& outcome);

}  // namespace olvet::mcp::registry

namespace olvet::model::gates {
// Returned by value from verification_candidate_from_args, so the same rule holds as for the
// linked project state: whoever defines or calls that function needs the full definition.
struct VerificationCandidate;
}

namespace olvet::mcp::registry {

// ----- verification evidence and the safe restore -----------------------------------------

ToolResult<Json> handle_verification(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_verification_configure(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_verification_record(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_verification_waive(const std::filesystem::path& root, const Json& args);
// `commit`, then `tree`, both required texts as sent.
ToolResult<model::gates::VerificationCandidate> verification_candidate_from_args(const Json& args);

ToolResult<Json> handle_restore(const std::filesystem::path& root, const Json& args);
// Preview and apply have only root and arguments in common, and neither signature hands a
// preview's result to the other. An apply that depends on an earlier preview can learn of it only
// through those arguments or through state kept elsewhere.
ToolResult<Json> handle_restore_preview(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_restore_apply(const std::filesystem::path& root, const Json& args);

}  // namespace olvet::mcp::registry
