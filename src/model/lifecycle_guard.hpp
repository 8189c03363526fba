#pragma once
// The lifecycle guard: a raw `git commit` or `git push` while the project's explicit
// focus issue is ACTIVE without its execution worktree would bypass the issue's
// start and done gates, so an agent host's hook is told to refuse it. Every store
// write refreshes a small focus state file, so that the guard decides without
// loading the store. The guard fails open: what it cannot read lets the command pass.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/project_store/types.hpp"

namespace olvet::model::lifecycle_guard {

// The `git` call found in a command.
struct GitInvocation {
  std::string subcommand;  // "push" or "commit"
  std::optional<std::string> directory;  // the last `-C` value
};

// The words of one command segment (the shell splitting shared with the rg guard).
std::vector<std::string> tokenize(std::string_view segment);

// The first `git push` or `git commit` of the command, if any.
std::optional<GitInvocation> find_git_invocation(std::string_view command);

std::string block_message(std::string_view subcommand, std::string_view issue_id);

// The block message for a hook payload or a command run in `cwd`; nothing allows.
std::optional<std::string> evaluate_hook_payload(std::string_view payload);
std::optional<std::string> evaluate_bash_command(std::string_view command, const std::filesystem::path& cwd);

// The three lines of agent-guard.state for a store: its focus issue and that
// issue's status in capitals ("NONE" without a focus, "UNKNOWN" when no issue has it).
std::string projection_text(const project_store::types::ProjectStore& store);

// Writes <store_dir>/cache/agent-guard.state through a temporary file; failures are
// ignored.
void write_projection(const std::filesystem::path& store_dir, const project_store::types::ProjectStore& store);

}  // namespace olvet::model::lifecycle_guard
