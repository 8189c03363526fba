#pragma once
// The lifecycle commands: start, done and land, finish, handoff, takeover, hotfix, restore
// and verification. The gates decide; these handlers prepare the gates' inputs, add the
// checks only the command line makes, and print every outcome (result lines on standard
// output; "Error", "Blocked", "Warning" and verification lines on standard error).

#include "src/main_dispatch/handlers/handler_exit.hpp"
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/main_cli/main_cli_verification.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/model/gates.hpp"

namespace olvet::main_dispatch::handlers {

// ----- start --------------------------------------------------------------------------
HandlerExit run_start(const std::filesystem::path& root, std::string_view id);

// ----- done and land ------------------------------------------------------------------

// `done` (land false) and `land` (land true): the same pipeline, which works in the issue's
// execution worktree when it has one; they differ in the verb word and the closing word.
// A failure after the issue was saved done still has the saved change committed.
HandlerExit run_completion(const std::filesystem::path& root, std::string_view id, bool land);

// The warning of a scope view whose verdict is "WARN"; nothing for any other.
void print_scope_advisory(std::string_view code, const std::optional<model::gates::ScopeView>& scope);
// The paths of `git ls-files --others --exclude-standard` output that name source files,
// decoded leniently and trimmed, in output order.
std::vector<std::string> untracked_source_files(std::string_view output);
// How many of the changed paths are not test files.
std::uint64_t non_test_file_count(const std::vector<std::string>& paths);

// Why a completion was blocked, as printed. The gates produce the first three kinds; the
// other three are the integration road's, whose texts are kept for it.
enum class CompletionBlockKind : std::uint8_t {
  Blockers,          // blockers other than the scope limit alone
  ScopeLimit,        // the scope limit alone
  DoneCommit,        // the done-commit could not be made
  OwnershipChanged,  // durable ownership changed before completion
  BranchAdvanced,    // the default branch moved past the base
  IntegrationFailed,
};

struct CompletionBlockView {
  CompletionBlockKind kind = CompletionBlockKind::Blockers;
  std::string error;  // kinds DoneCommit to IntegrationFailed
  std::vector<std::string> blockers;
  std::vector<std::string> not_evaluated;
  std::optional<model::gates::ScopeView> scope;
  std::optional<std::string> verification;
};

CompletionBlockView completion_block_view(const model::gates::CompletionBlock& block);

// Everything a blocked completion prints on standard error: the kind's text, the checks
// not yet evaluated and the kestrune line.
std::string completion_block_text(const CompletionBlockView& block, std::string_view id, std::string_view verb,
                                  const model::scope_check::ScopeLimits& limits, std::string_view kestrune_label);

// ----- finish, handoff, takeover ------------------------------------------------------
HandlerExit run_finish(const std::filesystem::path& root, std::string_view id);
HandlerExit run_handoff(const std::filesystem::path& root, std::string_view id, std::string_view to);
HandlerExit run_takeover(const std::filesystem::path& root, std::string_view id);

// ----- hotfix and restore -------------------------------------------------------------
HandlerExit run_hotfix(const std::filesystem::path& root, model::gates::HotfixInput input);
HandlerExit run_restore(const std::filesystem::path& root, std::string_view target);

// ----- verification -------------------------------------------------------------------
HandlerExit run_verification(const std::filesystem::path& root,
                     const main_cli::main_cli_verification::VerificationCommand& command);

}  // namespace olvet::main_dispatch::handlers
