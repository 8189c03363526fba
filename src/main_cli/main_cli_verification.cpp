/*
 * Declares `configure`, `record` and `waive` on a host command and reads the chosen one into a
 * variant. Argument ids tie each table to its branch in `read_command`, and sub-command names tie
 * that function to the declaration, so a change to either needs both sides. Contents such as check
 * classes and commit ids pass through unexamined.
 */
#include "src/main_cli/main_cli_verification.hpp"

#include <string_view>
#include <utility>

#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_verification {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Command;
using base::cli_args::Reader;
using main_cli_groups::positional;
using main_cli_groups::sub_command;

// Builds a required, named option; the tables use it for values without which a result or waiver
// would be incomplete.
constexpr Arg required(std::string_view id, std::string_view help) {
  return {.id = id, .required = true, .help = help};
}

// Typed as `--requirement` once per check, but read under the plural id "requirements". A word
// such as tests:required stays whole.
constexpr Arg kConfigureArgs[] = {
    positional("id", "Issue whose completion candidate will be checked"),
    {.id = "requirements",
     .kind = ArgKind::Repeated,
     .long_name = "requirement",
     .required = true,
     .help = "One check as its name, a colon and its class (invariant, required or advisory), "
             "e.g. tests:required; repeat the option for every check"},
};
// `passed` is a flag without `required`, so a result can also be recorded when the check did not
// succeed.
constexpr Arg kRecordArgs[] = {
    positional("id", "Issue carrying the frozen completion candidate"),
    required("name", "Configured check name this result satisfies"),
    {.id = "passed", .kind = ArgKind::Flag, .help = "Whether the external check succeeded"},
    required("commit", "Full candidate commit inspected by the external check"),
    required("tree", "Full candidate tree inspected by the external check"),
    required("evidence", "Command, key output, and exit status supporting the result"),
};
// The commit, the tree and the original evidence are demanded again so that the waiver names one
// exact failure and not the check in general.
constexpr Arg kWaiveArgs[] = {
    positional("id", "Issue carrying the frozen completion candidate"),
    required("name", "Failed configured check receiving the waiver"),
    required("commit", "Full candidate commit whose failure was reviewed"),
    required("tree", "Full candidate tree whose failure was reviewed"),
    required("failed_evidence", "Original evidence from the failed external check"),
    required("explanation", "Narrow reason this exact failure is acceptable"),
    required("approved_by", "Human identity authorizing the waiver"),
};

// Picks the alternative by sub-command name and returns `nullopt` for a name it does not know.
std::optional<VerificationCommand> read_command(std::string_view name, Reader& r) {
  if (name == "configure") return Configure{r.text("id"), r.texts("requirements")};
  if (name == "record") {
    // Values follow the field order of `Record`. The flag sits between strings, but the other
    // neighbours could be swapped without a compile error.
    return Record{r.text("id"), r.text("name"), r.flag("passed"), r.text("commit"), r.text("tree"),
                  r.text("evidence")};
  }
  if (name == "waive") {
    // Seven strings in a row, matched to `Waive` by position alone; a new field must be inserted
    // at the same place in both.
    return Waive{r.text("id"),          r.text("name"),        r.text("commit"),     r.text("tree"),
                 r.text("failed_evidence"), r.text("explanation"), r.text("approved_by")};
  }
  return std::nullopt;
}

}  // namespace

Command declare_verification_args(Command host) {
  return main_cli_groups::host_group(
      std::move(host), "VerificationArgs",
      sub_command("configure", "Configure", "Replace the named invariant, required, and advisory checks for an issue",
                  kConfigureArgs),
      sub_command("record", "Record", "Attach one external check result to the issue's exact frozen candidate",
                  kRecordArgs),
      sub_command("waive", "Waive", "Approve one exact failed required check; invariant checks cannot be waived",
                  kWaiveArgs));
}

base::cli_args::ReadResult<VerificationArgs> VerificationArgs::from_arg_matches_mut(base::cli_args::Matches& matches) {
  return main_cli_groups::read_group<VerificationArgs>(matches, read_command);
}

}  // namespace olvet::main_cli::main_cli_verification
