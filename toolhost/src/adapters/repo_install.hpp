#pragma once
// Repository installation: brings the agent hosts' repository files in line with one
// `HostInstall` (Claude Code's .mcp.json and .claude/settings.local.json, Codex's
// .codex/config.toml, both ignore files and the instruction blocks), one action per
// file, derived from its bytes before and after, so a second run reports "unchanged".

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/src/result.hpp"
#include "toolhost/src/adapters/host_model.hpp"

namespace toolhost::adapters {

// What a step gives: an error stops the installation, a `Skipped` action is the file's
// action, nothing means the action comes from the file's bytes.
using StepResult = base::Result<std::optional<AdapterAction>>;

// Runs the step and derives the file's action from its bytes before and after.
base::Result<AdapterAction> with_action(const std::filesystem::path& file, const std::function<StepResult()>& step);

// `start` is any directory inside the repository; the root is the first directory up
// from it that holds a ".git" entry ("not inside a git repository" otherwise).
base::Result<InstallReport> install_repo(const HostInstall& install, const std::filesystem::path& start);

}  // namespace toolhost::adapters
