#pragma once
// The handlers of the everyday commands. Each takes the workspace root and the command's
// parsed options, prints its own output and errors, and gives the exit code; the
// dispatcher commits the store after a mutating command that succeeded.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/main_dispatch/handlers/handler_exit.hpp"
#include "src/main_cli/main_cli.hpp"
#include "src/model/cli/query.hpp"
#include "src/model/model_types.hpp"

namespace olvet::main_dispatch::handlers {

// Prints "Error: " and the message on standard error and gives the exit code 1.
int fail(std::string_view message);
// The same for a failure, keeping what it is.
HandlerExit fail(const base::Error& error);

// Reads a file named on the command line whole, as UTF-8 text; the error is the cause
// alone (the system's text, or that the bytes are not UTF-8), for the caller's message.
base::Result<std::string> read_text_file(const std::filesystem::path& path);

// A long text option and its `-file` twin: the inline text, else the file's whole text
// byte for byte, else nothing. Both at once gives "Provide --{option} or --{option}-file,
// not both"; a file that does not read as UTF-8 text "Failed to read {option} file {path}:
// {cause}".
base::Result<std::optional<std::string>> read_paired_text(const std::optional<std::string>& text,
                                                          const std::optional<std::filesystem::path>& file,
                                                          std::string_view option);

// ----- init, epic, roadmap ----------------------------------------------------------
HandlerExit run_init(const main_cli::Cli& cli);
HandlerExit run_epic(const std::filesystem::path& root, const main_cli::main_cli_epic::EpicCommand& command);
HandlerExit run_roadmap(const std::filesystem::path& root, const main_cli::main_cli_roadmap::RoadmapCommand& command);

// ----- set --------------------------------------------------------------------------
HandlerExit run_set(const std::filesystem::path& root, std::string_view id, std::string_view status);
// Prints how the active set changed: nothing when no id left and none came.
void print_active_transition(const std::vector<std::string>& before, const std::vector<std::string>& after);
// True when the issue's Scope Contract is complete (or no issue has the id); otherwise
// prints the refusal on standard error.
bool scope_contract_allows_begin(const std::vector<model::model_types::Issue>& issues, std::string_view id);
// True when no unfinished dependency stands before the issue, enrolling an issue that is
// in no plan at the end of the Backlog plan; otherwise prints the refusal.
bool plan_order_allows_begin(const std::filesystem::path& root, std::string_view id);

// ----- edit and batch ---------------------------------------------------------------
HandlerExit run_edit(const std::filesystem::path& root, const main_cli::commands::Edit& args);
// Reads the batch from the file, or from standard input without one or for "-".
HandlerExit run_batch(const std::filesystem::path& root, const std::optional<std::filesystem::path>& file, bool dry_run);

// ----- retiring and deleting issues ---------------------------------------------------
// Without `force` asks on standard output and reads the answer from standard input.
HandlerExit run_delete(const std::filesystem::path& root, std::string_view id, bool force);
HandlerExit run_decline(const std::filesystem::path& root, std::string_view id, std::string_view reason);
HandlerExit run_supersede(const std::filesystem::path& root, std::string_view id, std::string_view replacement,
                  std::string_view reason);
HandlerExit run_shelve(const std::filesystem::path& root, std::string_view id, std::string_view reason);

// ----- listing ----------------------------------------------------------------------
// `group_by` "document" (trimmed, any case) groups by document, anything else by status;
// `linked` adds the linked projects' summary after the local list.
HandlerExit run_list(const std::filesystem::path& root, std::string_view group_by, bool compact, bool linked,
             const model::cli::query::IssueQuery& query);
// An unknown id prints "Issue {} not found" on standard error and gives 1.
HandlerExit run_show(const std::filesystem::path& root, std::string_view id);
HandlerExit run_heatmap(const std::filesystem::path& root);
HandlerExit run_labels(const std::filesystem::path& root);
HandlerExit run_files(const std::filesystem::path& root);
HandlerExit run_refs(const std::filesystem::path& root, main_cli::RefKind kind);
// Loads nothing itself: `cli_lint` loads, checks and prints; its error is printed as
// "Error: ..." and gives 1.
HandlerExit run_lint(const std::filesystem::path& root, bool strict);

// ----- moving and renaming issues -----------------------------------------------------
// Explicit ids win over the query; with none, every issue the query selects moves.
HandlerExit run_move(const std::filesystem::path& root, const std::vector<std::string>& ids, std::string_view to,
             const model::cli::query::IssueQuery& query);
// `archive` restricts a query without a status filter to done issues.
HandlerExit run_split_or_archive(const std::filesystem::path& root, const std::vector<std::string>& ids, std::string_view to,
                         model::cli::query::IssueQuery query, bool archive);
// Renames the issue and its entries in every plan; a plan that cannot be saved only warns.
HandlerExit run_rename_id(const std::filesystem::path& root, std::string_view old_id, std::string_view new_id);

// ----- people -------------------------------------------------------------------------
// A refused `add` or `use` prints "Error: " with the refusal and gives 1; `merge` commits
// the store by itself.
HandlerExit run_people(const std::filesystem::path& root, const main_cli::main_cli_people::PeopleCommand& command);

// ----- comments ---------------------------------------------------------------------
HandlerExit run_comment(const std::filesystem::path& root, const main_cli::main_cli_comment::CommentCommand& command);

// ----- search -------------------------------------------------------------------------
HandlerExit run_search_issues(const std::filesystem::path& root, std::string_view query, std::uint64_t top);
HandlerExit run_candidates(const std::filesystem::path& root, std::string_view lens, std::uint64_t top);

// ----- plans and bulk-change files ----------------------------------------------------
HandlerExit run_plan(const std::filesystem::path& root, const main_cli::main_cli_plan::PlanCommand& command);
HandlerExit run_generate_plan(const std::filesystem::path& root, std::string_view kind);
HandlerExit run_apply(const std::filesystem::path& root, const std::filesystem::path& plan_file, bool dry_run);

}  // namespace olvet::main_dispatch::handlers
