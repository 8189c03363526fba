// The preflight card of constructed reports: every section, the ones left out, and the
// shortened base commit.
#include <string>

#include <gtest/gtest.h>

#include "src/main_dispatch/handlers/handlers_preflight.hpp"

namespace {

namespace pf = olvet::model::preflight;
using olvet::main_dispatch::card::render;
using olvet::main_dispatch::handlers::handlers_preflight::preflight_card;

// Sets only the three fields given here and leaves the rest at their defaults. The test of
// left-out sections depends on those defaults meaning "absent", so a new default in the model
// shows up there.
pf::PreflightReport plain_report() {
  pf::PreflightReport report;
  report.id = "ISS-4";
  report.status = "ACTIVE";
  report.recommended_next = "olvet done ISS-4";
  return report;
}

TEST(PreflightCard, AFullReportShowsEverySection) {
  pf::PreflightReport report = plain_report();
  report.scope_complete = true;
  report.worktree_present = true;
  // Twenty characters, of which the card prints the first twelve: "0123456789ab".
  report.base_commit = "0123456789abcdef0123";
  // The values are positional: files changed, subsystems touched, verdict. Swapping the first two
  // would still compile and only show in the rendered text.
  report.scope_preview = pf::ScopePreview{7, 4, "warn"};
  report.vessik_report_present = true;
  // The length of this list gives the "2 new public symbol(s)" in the advisory, and its entries
  // follow as indented lines in the same order.
  report.new_undocumented_public_symbols = {"src/a.rs::run", "src/b.rs::stop"};
  report.umbrella_ready = true;
  // Blockers are numbered from 1 in the order given, while the checks not yet evaluated are listed
  // below them without numbers.
  report.blockers = {"Resolution Contract incomplete", "lint: a.md:3 bad"};
  report.not_evaluated = {"external verification results", "fast-forward integration"};
  // The commands come first, then the reason. "olvet done ISS-4" is both the recommended command
  // and a command not to run yet; the card prints both sections as given and does not reconcile
  // them.
  report.blocked = pf::PreflightBlock{{"olvet done ISS-4", "olvet land ISS-4"}, "the contract is incomplete"};
  // The whole card is compared, which pins the order of the sections, the single blank line
  // between them and the lack of a line feed at the end. The resolution contract was never set, so
  // it reads "incomplete" even in this full report.
  EXPECT_EQ(render(preflight_card(report)),
            "PREFLIGHT ISS-4\n\n"
            "Issue\n  status: ACTIVE\n  scope contract: complete\n  resolution contract: incomplete\n\n"
            "Execution\n  worktree: present\n  base_commit: 0123456789ab\n\n"
            "Scope Gate Preview\n  files changed: 7\n  subsystems touched: 4\n  verdict: warn (consider splitting)\n\n"
            "Verification\n  correctness gate: deterministic build/test check, run at done (DEC-59)\n"
            "  vessik report (advisory only): present\n\n"
            "Documentation Coverage\n  advisory (DEC-118): 2 new public symbol(s) so far carry no doc comment. Every "
            "pub symbol is part of the documented system map — add a three-axis fact or demote to pub(crate). "
            "Non-blocking; fixing it now costs no commit, fixing it after done costs a second one.\n"
            "    src/a.rs::run\n    src/b.rs::stop\n\n"
            "Decomposition\n  all decomposed children are done — this umbrella is ready for its Resolution Contract; "
            "write it (olvet resolve) then close it (olvet done)\n\n"
            "Land Blockers\n  1. Resolution Contract incomplete\n  2. lint: a.md:3 bad\n"
            "  not yet evaluated (they run at done):\n    external verification results\n"
            "    fast-forward integration\n\n"
            "Recommended Next Command\n  olvet done ISS-4\n\n"
            "Do Not Run Yet\n  olvet done ISS-4\n  olvet land ISS-4\n  reason: the contract is incomplete");
}

TEST(PreflightCard, TheOptionalSectionsAreLeftOut) {
  pf::PreflightReport report = plain_report();
  // Documentation Coverage, Decomposition, Land Blockers and Do Not Run Yet vanish together with
  // their headings. Execution, Scope Gate Preview and Verification stay and say in words what is
  // missing.
  EXPECT_EQ(render(preflight_card(report)),
            "PREFLIGHT ISS-4\n\n"
            "Issue\n  status: ACTIVE\n  scope contract: incomplete\n  resolution contract: incomplete\n\n"
            "Execution\n  worktree: none\n  base_commit: none (scope check will be skipped)\n\n"
            "Scope Gate Preview\n  unavailable: no base_commit or not a git repo\n\n"
            "Verification\n  correctness gate: deterministic build/test check, run at done (DEC-59)\n"
            "  vessik report (advisory only): missing\n\n"
            "Recommended Next Command\n  olvet done ISS-4");

  // Checks not evaluated alone make the blockers section; a short commit stays whole.
  report.not_evaluated = {"later"};
  // Three characters are fewer than the twelve that are kept, so shortening must not read past the
  // end or pad.
  report.base_commit = "abc";
  report.scope_preview = pf::ScopePreview{1, 1, "pass"};
  const std::string card = render(preflight_card(report));
  // The blank lines on both sides are part of the searched text, so this also shows that the
  // section ends after the single unevaluated check and has no numbered entries.
  EXPECT_NE(card.find("\n\nLand Blockers\n  not yet evaluated (they run at done):\n    later\n\n"), std::string::npos)
      << card;
  EXPECT_NE(card.find("  base_commit: abc\n"), std::string::npos) << card;
  EXPECT_NE(card.find("  verdict: pass\n"), std::string::npos) << card;
  // Each verdict brings its own hint: "warn" suggests splitting, "block" demands decomposing, and
  // "pass" ends the line with nothing added.
  report.scope_preview->verdict = "block";
  EXPECT_NE(render(preflight_card(report)).find("  verdict: block (decompose before landing)\n"), std::string::npos);
}

}  // namespace
