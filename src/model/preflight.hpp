#pragma once
// The preflight report: a read-only dry run of the land checks that can be judged before a
// done-commit exists, with a scope preview, advice and the one command to run next.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json.hpp"
#include "base/src/result.hpp"

namespace olvet::model::preflight {

struct ScopePreview {
  std::uint64_t files = 0;
  std::uint64_t subsystems = 0;
  std::string verdict;  // "pass", "warn" or "block"
  friend bool operator==(const ScopePreview&, const ScopePreview&) = default;
};

// The commands not to run yet, and why.
struct PreflightBlock {
  std::vector<std::string> commands;
  std::string reason;
  friend bool operator==(const PreflightBlock&, const PreflightBlock&) = default;
};

struct PreflightReport {
  std::string id;
  std::string status;  // "ACTIVE", "BACKLOG", "DONE" or "DECLINED"
  bool scope_complete = false;
  bool resolution_complete = false;
  bool worktree_present = false;
  std::optional<std::string> base_commit;
  std::optional<ScopePreview> scope_preview;
  bool vessik_report_present = false;
  std::vector<std::string> new_undocumented_public_symbols;  // "path::name"
  std::vector<std::string> blockers;                         // in the order of the checks
  std::vector<std::string> not_evaluated;
  // "already_done", "scope_incomplete", "scope_too_large", "resolution_incomplete" or
  // "ready_to_land"; only the contracts and the scope size decide it.
  std::string readiness;
  std::string recommended_next;
  std::optional<PreflightBlock> blocked;
  bool umbrella_ready = false;
  friend bool operator==(const PreflightReport&, const PreflightReport&) = default;
};

// Keys are the field names; absent members and empty lists among the optional ones left out.
void to_json(base::json::Json& out, const PreflightReport& report);

// Fails only when the project does not load or has no issue of exactly this id. The
// advisory report file is looked for in `path` itself.
base::Result<PreflightReport> preflight_report(const std::filesystem::path& path, std::string_view id);

}  // namespace olvet::model::preflight
