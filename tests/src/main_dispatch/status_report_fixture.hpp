// Hand-built status reports: one with every optional member present, one as small as a
// report can be.
#pragma once

#include "src/main_dispatch/handlers/handlers_status.hpp"

namespace status_fixture {

namespace hs = olvet::main_dispatch::handlers::handlers_status;
using olvet::model::durability_state::DurabilityState;

// A time far in the future, so its age label is always "just now".
inline constexpr const char* kFuturePush = "2999-01-01T00:00:00Z";

// Sets only what the minimal golden needs and leaves the optional members and lists untouched, so
// code_branch, publish_health, focus and blocked show the defaults of StatusReport. Filling in one
// of those here would break the omit and null checks as well as the golden text.
inline hs::StatusReport minimal_report() {
  hs::StatusReport r;
  r.root = "/tmp/proj";
  r.binary_currency.state = "unknown";
  r.binary_currency.build_commit = "unknown";
  r.binary_currency.reason = "the source commit was not available when this binary was built";
  r.owner.state = "unavailable";
  r.owner.workspace_root = "/tmp/proj";
  r.owner.error = "owner failed";
  r.active_plan = "Backlog";
  r.store_sync.state = "no_remote";
  r.store_sync.remote_unknown = true;
  r.store_sync.system_action = "none";
  r.store_sync.attention = "synced";
  r.store_sync.currency = "local_only";
  r.recommended_next = "olvet plan next";
  r.durability.state = DurabilityState::NoRepository;
  r.durability.summary = "No history here.";
  return r;
}

// Most members are filled by position, so the values follow the declaration order of each struct,
// not the sorted order of the JSON. Neighbouring fields of the same type can be swapped without a
// compile error; the full golden text is what catches it.
inline hs::StatusReport full_report() {
  hs::StatusReport r;
  r.root = "/repo";
  // The nullopt is the reason, which the minimal report sets instead of a source tip and a remedy.
  r.binary_currency = {"behind", "abc123", "def456", 2u, "olvet reinstall", std::nullopt, "/home/u/.local/bin/olvet"};
  r.quarantined_records = {{"issues", ".olvet/records/issues/ISS-9.toml.zst", "checksum mismatch"}};
  // The numbers are the start time, the completed mutations and the full loads, in that order; the
  // trailing nullopt is the error.
  r.owner = {"running", "/repo", 1700000000u, 3u, 1u, std::nullopt};
  r.active_plan = "sprint";
  r.store_sync = {"refs/olvet/store", "retry_publish", 3u, false, "2026-01-01T00:00:00Z", "background_retry",
                  "not_syncing",      12u,             "verified",       std::nullopt,      std::nullopt};
  // The recommended id matches the second option. That option has no git steps, which the golden
  // expects as an empty list rather than a missing key.
  hs::CodeBranchDecision decision{
      "Q?",
      "leave_as_is",
      {{"stash_then_combine", "Combine", "Merged.", {"git stash push -u", "git merge @{u}", "git stash pop"}},
       {"leave_as_is", "Do nothing for now", "Nothing changes.", {}}}};
  // The flags are written by hand and must agree with the counts: 1 ahead and 2 behind means
  // diverged, so no fast-forward is possible.
  r.code_branch = {"feature", "origin/feature", false, true, 1u, 2u, true, false, "ask_human", decision};
  // The two {false, {...}} groups have the same shape: the first is the scope and the second the
  // resolution.
  r.focus = hs::FocusReport{"ISS-1",
                            "Make it work",
                            "ACTIVE",
                            {hs::WorktreeState::Present{"/repo/.olvet/worktrees/ISS-1"}},
                            {false, {"Main surface", "Out of scope"}},
                            {false, {"What changed", "Why", "Verification", "Handoff"}},
                            true};
  r.recommended_next = "olvet edit ISS-1 --description-file <file>";
  r.blocked = hs::BlockedReport{{"olvet land ISS-1"}, "scope contract incomplete: missing Main surface, Out of scope"};
  r.durability = {DurabilityState::BackedUp, "History is saved on this computer and copied to origin.", true,
                  "origin"};
  r.publish = {{"main", 0u, false, true, std::string(kFuturePush)}, {"store", 3u, false, false, std::nullopt}};
  r.publish_health.value = olvet::model::publisher::PublishHealth::Deferred{4u, true, "push rejected"};
  r.leaked_worktrees = {"ISS-7", "ISS-8"};
  r.lifecycle_alert = hs::LifecycleAlert{"ISS-1", "unstarted_focus", "ISS-1 is the ACTIVE focus.", "olvet start ISS-1"};
  r.governing_decisions = {{"DEC-2", "Use the lifecycle"}, {"DEC-5", "Keep the store small"}};
  // The ready count comes first, then the blocked count. Five issues are listed for a ready count
  // of 7, so the list need not match the count.
  r.urgent_review = {7u, 2u, {"ISS-3", "ISS-4", "ISS-5", "ISS-6", "ISS-10"}, "Review urgent work first."};
  r.nag = {olvet::model::gates::HotfixNag::Consecutive, olvet::model::gates::HotfixNag::Frequency};
  toolhost::adapters::HostReadinessReport claude;
  claude.host = "Claude Code";
  claude.user_registration = {"current", "/home/u/.claude.json", std::nullopt};
  claude.repository_adapter = {"absent", "/repo/.mcp.json", std::string("no file")};
  claude.effective_source = "user";
  claude.configured = true;
  claude.result = "configured_globally";
  claude.primary_action = "nothing to do";
  // configured and primary_action are left unset here, and the golden expects false for the first
  // and no key for the second. connectivity is set for neither host and is expected as
  // "unchecked".
  toolhost::adapters::HostReadinessReport codex;
  codex.host = "Codex";
  codex.user_registration = {"absent", "/home/u/.codex/config.toml", std::nullopt};
  codex.repository_adapter = {"absent", "/repo/.codex/config.toml", std::nullopt};
  codex.effective_source = "none";
  codex.result = "setup_required";
  r.host_readiness = {claude, codex};
  return r;
}

}  // namespace status_fixture
