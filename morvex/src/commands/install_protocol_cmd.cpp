/*
 * Holds one fixed block of instructions as a compile-time constant and either returns it or writes
 * it unchanged to standard output.
 */
#include "morvex/src/commands/install_protocol_cmd.hpp"

#include <cstdio>

namespace morvex::commands::install_protocol_cmd {

namespace {

// Adjacent literals join into one string, so each line carries its own line feed. The literal has
// static storage, which keeps views of it valid for the whole run.
constexpr std::string_view kSnippet =
    "<!-- BEGIN MORVEX NAVIGATION LADDER -->\n"
    "Use morvex as the first navigation surface for this repo.\n"
    "\n"
    "At the start of a task:\n"
    "1. If the index is missing or stale, call `morvex_generate`.\n"
    "2. Call `morvex_summary` to orient to the project.\n"
    "3. Call `morvex_context` with the concrete task and name a 2-5 file working set before opening source.\n"
    "\n"
    "Default path:\n"
    "- Strong `morvex_context` hit: open the relevant source or use raw tools as needed.\n"
    "- Uncertain hit: use `morvex_cat` on the top candidates before opening source.\n"
    "- Exact symbol or literal text: use `morvex_where`, `morvex_find`, or raw grep freely.\n"
    "\n"
    "Escalate only when needed:\n"
    "- `morvex_region`, `morvex_cat`, and `morvex_inspect` assess a file before full source.\n"
    "- `morvex_read`, `morvex_callers`, `morvex_trace`, and `morvex_path` answer focused symbol/flow questions.\n"
    "- Full source is the last rung, used when cheaper morvex views cannot answer.\n"
    "- After edits, run `morvex_diff_impact` to inspect call-graph blast radius.\n"
    "\n"
    "Morvex complements raw filesystem tools; it does not replace or forbid them.\n"
    "<!-- END MORVEX NAVIGATION LADDER -->\n";

// Pins the length in bytes: an edit that changes it stops the build until this number is updated
// too. An edit that keeps the length passes unnoticed.
static_assert(kSnippet.size() == 1096);

}  // namespace

std::string_view navigation_snippet() { return kSnippet; }

base::Status install_protocol_cmd() {
  (void)std::fwrite(kSnippet.data(), 1, kSnippet.size(), stdout);
  (void)std::fflush(stdout);
  // Success is returned whatever the write and flush report, so the status says nothing about
  // delivery.
  return base::ok();
}

}  // namespace morvex::commands::install_protocol_cmd
