/*
 * Turns the preflight report of one issue into a card and prints it. run_preflight fetches the
 * report, preflight_card maps it to sections without reading anything else, and the rendered text
 * goes out in one piece. Optional parts of the report become either a fallback line or an empty
 * section.
 */
#include "src/main_dispatch/handlers/handlers_preflight.hpp"

#include <fmt/format.h>

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"

namespace olvet::main_dispatch::handlers::handlers_preflight {

namespace pf = model::preflight;

namespace {

std::string_view completeness(bool complete) { return complete ? "complete" : "incomplete"; }

// Adds advice to "warn" and "block", so "warn" becomes "warn (consider splitting)"; any other
// verdict is shown unchanged.
std::string verdict_text(const std::string& verdict) {
  if (verdict == "warn") return "warn (consider splitting)";
  if (verdict == "block") return "block (decompose before landing)";
  return verdict;
}

}  // namespace

// Depends on the report alone, so it can be called without a repository. Each section call takes
// the card by move and returns it, so the result has to be assigned back to `c` before the next
// call. The sections appear in the order of these calls.
card::CommandCard preflight_card(const pf::PreflightReport& report) {
  auto c = card::new_card(fmt::format("PREFLIGHT {}", report.id));
  c = card::section(std::move(c), "Issue",
                    {fmt::format("status: {}", report.status),
                     fmt::format("scope contract: {}", completeness(report.scope_complete)),
                     fmt::format("resolution contract: {}", completeness(report.resolution_complete))});
  // The commit is cut to its first 12 characters; substr returns the whole string when it is
  // shorter and does not throw.
  c = card::section(std::move(c), "Execution",
                    {fmt::format("worktree: {}", report.worktree_present ? "present" : "none"),
                     fmt::format("base_commit: {}", report.base_commit ? report.base_commit->substr(0, 12)
                                                                       : "none (scope check will be skipped)")});
  std::vector<std::string> scope;
  // Both branches add lines, so this section is shown even when no preview could be made.
  if (const auto& preview = report.scope_preview) {
    scope = {fmt::format("files changed: {}", preview->files), fmt::format("subsystems touched: {}", preview->subsystems),
             fmt::format("verdict: {}", verdict_text(preview->verdict))};
  } else {
    scope = {"unavailable: no base_commit or not a git repo"};
  }
  c = card::section(std::move(c), "Scope Gate Preview", std::move(scope));
  c = card::section(std::move(c), "Verification",
                    {"correctness gate: deterministic build/test check, run at done (DEC-59)",
                     fmt::format("vessik report (advisory only): {}", report.vessik_report_present ? "present" : "missing")});
  std::vector<std::string> docs;
  // Without such symbols the list stays empty and the section drops out of the rendered card.
  // Otherwise the advisory comes first and the symbols follow, indented by two spaces.
  if (!report.new_undocumented_public_symbols.empty()) {
    docs.push_back(fmt::format(
        "advisory (DEC-118): {} new public symbol(s) so far carry no doc comment. Every pub symbol is part of the "
        "documented system map — add a three-axis fact or demote to pub(crate). Non-blocking; fixing it now costs no "
        "commit, fixing it after done costs a second one.",
        report.new_undocumented_public_symbols.size()));
    for (const auto& symbol : report.new_undocumented_public_symbols) docs.push_back("  " + symbol);
  }
  c = card::section(std::move(c), "Documentation Coverage", std::move(docs));
  std::vector<std::string> decomposition;
  if (report.umbrella_ready) {
    decomposition.emplace_back(
        "all decomposed children are done — this umbrella is ready for its Resolution Contract; write it (olvet "
        "resolve) then close it (olvet done)");
  }
  c = card::section(std::move(c), "Decomposition", std::move(decomposition));
  std::vector<std::string> blockers;
  // Numbers start at 1, so two blockers read "1. ..." and "2. ...". The checks listed below them
  // get no number, which keeps the count to blockers actually found.
  for (std::size_t i = 0; i < report.blockers.size(); ++i) {
    blockers.push_back(fmt::format("{}. {}", i + 1, report.blockers[i]));
  }
  // These checks have no result yet, so the section can show lines although nothing blocks so far.
  if (!report.not_evaluated.empty()) {
    blockers.emplace_back("not yet evaluated (they run at done):");
    for (const auto& check : report.not_evaluated) blockers.push_back("  " + check);
  }
  c = card::section(std::move(c), "Land Blockers", std::move(blockers));
  card::add_recommended(c, report.recommended_next);
  // Set only when the report names a block, with the commands to avoid and the reason taken from
  // it.
  if (report.blocked) card::set_do_not_run(c, report.blocked->commands, report.blocked->reason);
  return c;
}

// Fails only when no report could be built. A report full of blockers is still a successful run
// and exits 0, so scripts cannot read readiness from the exit code.
HandlerExit run_preflight(const std::filesystem::path& root, std::string_view id) {
  auto report = pf::preflight_report(root, id);
  if (!report.ok()) return fail(report.error());
  entry::print_out(card::render(preflight_card(*report)) + "\n");
  return 0;
}

}  // namespace olvet::main_dispatch::handlers::handlers_preflight
