// The brief: the navigation protocol and whether the running build is the tip of its
// source checkout's `main`.
#include <fmt/format.h>

#include <chrono>
#include <system_error>

#include "base/src/cli_args.hpp"
#include "base/src/quoted.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/index/git.hpp"
#include "morvex/src/mcp/registry.hpp"

namespace morvex::mcp::registry {

namespace fs = std::filesystem;

namespace {

// Applies to each git run by itself: a comparison that gets as far as counting commits makes three
// runs, so their limits add up to 15 seconds.
constexpr std::chrono::milliseconds kGitLimit{5000};

// No repository setting may start a program: the checkout is only read.
std::vector<std::string> git_args(const std::vector<std::string>& args) {
  // The -c pair must come before the subcommand, because git reads it there as a global option.
  // {"rev-parse", "refs/heads/main"} becomes -c core.fsmonitor=false rev-parse refs/heads/main,
  // and the override wins over the checkout's own configuration, which may name a program to run.
  std::vector<std::string> full = {"-c", "core.fsmonitor=false"};
  full.insert(full.end(), args.begin(), args.end());
  return full;
}

// Takes the record by value so that whatever binary_currency has filled in by then survives: the
// build commit in every case, and the main tip once it has been read. The reason ends up in the
// middle of a sentence in brief_text, so it is a clause without a final period.
BinaryCurrency unknown(BinaryCurrency currency, std::string reason) {
  currency.status = "unknown";
  currency.reason = std::move(reason);
  return currency;
}

// A view of a literal, which lives as long as the program, so navigation_protocol can hand it out
// with no owner. The text ends without a newline; the sections brief_text appends therefore begin
// with two.
constexpr std::string_view kProtocol =
    "# morvex navigation protocol\n"
    "\n"
    "morvex maps this codebase so you can navigate it without reading raw source first. Navigating THROUGH morvex "
    "is the primary workflow: orient, localize, assess, and open full source only when a cheaper view cannot answer "
    "the question. Every tool requires an explicit absolute directory `root` on the HTTP hub, except morvex_brief. "
    "Over stdio, root defaults to the server workspace.\n"
    "\n"
    "## The ladder \u2014 use the smallest view that answers the question\n"
    "\n"
    "1. Orient (project shape)\n"
    "   - morvex_summary \u2014 purpose, subsystems, sizes, hotspots, doc coverage\n"
    "   - morvex_tree \u2014 the subsystem hierarchy\n"
    "2. Locate (find the working set) \u2014 start any task here\n"
    "   - morvex_context \"<task>\" \u2014 rank files by relevance to a task description\n"
    "   - morvex_find \"<concept>\" \u2014 symbols matching a concept (vocabulary search)\n"
    "   - morvex_search \"<concept>\" \u2014 prose/markdown docs (ADRs, design notes) ranked by concept\n"
    "   - morvex_where <symbol> \u2014 every definition of a symbol\n"
    "3. Assess a file before opening it\n"
    "   - morvex_region <file> \u2014 its subsystem, role, siblings, hotspot flag\n"
    "   - morvex_cat <file> \u2014 the L2 card: exports, surface, evidence (no body)\n"
    "   - morvex_inspect <file> \u2014 the full persisted analysis bundle\n"
    "4. Focused structure (still cheaper than full source)\n"
    "   - morvex_preview <files> \u2014 signatures, types, docs (skeleton)\n"
    "   - morvex_analyze <file> \u2014 intra-file DAG, roles, hotspots\n"
    "   - morvex_callers <symbol> \u2014 who calls it (impact)\n"
    "   - morvex_read <file> symbol:<name> \u2014 one symbol's live source\n"
    "5. Cross-file flow\n"
    "   - morvex_trace <entry> \u2014 the dependency/execution spine from an entry point\n"
    "   - morvex_path <from> <to> \u2014 shortest dependency path between two files\n"
    "6. Full source \u2014 LAST RESORT, only when the rungs above cannot answer\n"
    "   - morvex_cat <file> source:true \u2014 card plus full source\n"
    "   - morvex_concat <files> \u2014 several files concatenated\n"
    "7. After you edit\n"
    "   - morvex_diff_impact <git-ref> \u2014 call-graph blast radius of your change\n"
    "\n"
    "## Discipline\n"
    "\n"
    "- Begin every task with morvex_summary, then morvex_context \"<task>\". State the 2-5 file working set and why "
    "it suffices before reading any source.\n"
    "- Prefer the cheapest rung that answers the question. If you skip rungs or read a file outside the working set, "
    "say why a cheaper morvex view was insufficient.\n"
    "- If a tool reports no index (\"run morvex generate\"), call morvex_generate first; re-run it when the map is "
    "stale. Artifacts are gitignored and regenerated on demand.\n"
    "- morvex output is computed fact or transported authored meaning; inference is labeled as proposals \u2014 "
    "trust the [authored]/[computed]/[proposed] labels.";

}  // namespace

std::string_view navigation_protocol() { return kProtocol; }

// Gives the trimmed output of one git command. A run that did not finish, a failing exit status
// and empty output all come back as nullopt, so it suits only commands that print something when
// they succeed.
std::optional<std::string> currency_git(std::string_view dir, const std::vector<std::string>& args) {
  const auto outcome = index::git::run(fs::path(dir), git_args(args), kGitLimit);
  const auto* finished = std::get_if<base::process::Finished>(&outcome);
  if (finished == nullptr || !finished->success()) return std::nullopt;
  // git ends its answer with a newline; left in place, it would defeat the comparison with the
  // build commit and end up inside the later commit range.
  std::string text = base::unicode::trim(base::unicode::to_valid_utf8(finished->out));
  if (text.empty()) return std::nullopt;
  return text;
}

// Builds one shell line to be pasted as it is. For the source path /src/m it builds with
// /src/m/scripts/build.sh and, because of the &&, installs /src/m/build/morvex only if that build
// succeeded. The paths are quoted for the shell because they may hold spaces or quotes.
std::string behind_remedy(std::string_view source_path) {
  namespace q = base::quoted;
  const fs::path source(source_path);
  // With an error code, a system without /proc gives a failed lookup instead of an exception. The
  // install target then falls back to a command substitution, which stands in double quotes
  // because single quotes would stop the reader's shell from expanding it.
  std::error_code ec;
  fs::path running = fs::read_symlink("/proc/self/exe", ec);
  // `install` replaces the file instead of writing into it: the running program is busy.
  return fmt::format("bash {} && install -m 0755 {} {}, then restart the morvex hub",
                     q::shell_single_quoted((source / "scripts" / "build.sh").string()),
                     q::shell_single_quoted((source / "build" / "morvex").string()),
                     ec ? std::string("\"$(command -v morvex)\"") : q::shell_single_quoted(running.string()));
}

// Narrows down in steps, each relying on the one before: a known build commit, a reachable source
// directory, a readable main tip, equality, ancestry, then the count. Only a build commit that is
// an ancestor of main can be "behind"; one that has diverged from main or is ahead of it is
// "unknown", since no distance would describe it.
BinaryCurrency binary_currency(std::string_view source_path, std::string_view build_commit) {
  BinaryCurrency currency;
  currency.build_commit = std::string(build_commit);
  if (build_commit.empty() || build_commit == "unknown") {
    return unknown(std::move(currency), "the source commit was not available when this binary was built");
  }
  std::error_code ec;
  // The error-code overload turns a missing or inaccessible path into false, so a binary moved to
  // another machine gets a reason rather than an exception.
  if (!fs::is_directory(fs::path(source_path), ec)) {
    return unknown(std::move(currency),
                   fmt::format("the source path this binary was built from is unreachable: {}", source_path));
  }
  // The full ref name keeps a tag or a remote branch that is also called main from being taken for
  // the local branch.
  auto tip = currency_git(source_path, {"rev-parse", "refs/heads/main"});
  if (!tip) {
    return unknown(std::move(currency),
                   fmt::format("the source path this binary was built from is not a readable git repository with a "
                               "main branch: {}",
                               source_path));
  }
  // Stored before the comparisons, so the "unknown" results further down still carry the tip.
  currency.source_main_tip = *tip;
  // A plain text comparison: the build commit has to be the full hash, in the form rev-parse
  // prints it.
  if (*tip == build_commit) {
    currency.status = "current";
    currency.commits_behind = 0;
    return currency;
  }
  // merge-base --is-ancestor answers through its exit status and prints nothing, which
  // currency_git would report as nullopt even for a yes. That is why git is run directly here.
  const auto ancestry = index::git::run(fs::path(source_path),
                                        git_args({"merge-base", "--is-ancestor", currency.build_commit, *tip}),
                                        kGitLimit);
  const auto* ran = std::get_if<base::process::Finished>(&ancestry);
  // Exit status 1 for "not an ancestor", an error such as a commit the checkout does not have, and
  // a run that did not finish all take this branch and share one reason.
  if (ran == nullptr || !ran->success()) {
    return unknown(std::move(currency), "the commit this binary was built from is not an ancestor of the source main tip");
  }
  // The range holds the commits reachable from the tip but not from the build commit. With history
  // A-B-C-D, a build from B and the tip at D, git prints 2.
  const auto counted = currency_git(source_path, {"rev-list", "--count", fmt::format("{}..{}", build_commit, *tip)});
  std::optional<std::uint64_t> count;
  if (counted) {
    // The bound is the largest value commits_behind can hold, which is what makes the narrowing
    // cast below lossless.
    if (auto parsed = base::cli_args::parse_count(*counted, UINT32_MAX)) count = *parsed;
  }
  if (!count) {
    return unknown(std::move(currency),
                   "git could not count the commits between the build commit and the source main tip");
  }
  currency.status = "behind";
  currency.commits_behind = static_cast<std::uint32_t>(*count);
  // Set on this path alone; the other outcomes leave the remedy empty.
  currency.remedy = behind_remedy(source_path);
  return currency;
}

// Appends one of three sections to the protocol, chosen by the status text. A status that is
// neither "behind" nor "current" is worded as unknown, and the value_or defaults keep a partly
// filled record printable.
std::string brief_text(const BinaryCurrency& currency) {
  std::string section;
  if (currency.status == "behind") {
    section = fmt::format(
        "\n\n## Binary currency\n\n**This binary is BEHIND its source by {} commit(s).** It was built from {}; the "
        "source `main` tip is now {}. Fixes that landed in those commits are NOT in the process answering you right "
        "now, and a resident hub keeps serving this build until it is replaced and restarted. To bring it current: "
        "`{}`.",
        currency.commits_behind.value_or(0), currency.build_commit, currency.source_main_tip.value_or("unknown"),
        currency.remedy.value_or(""));
  } else if (currency.status == "current") {
    section = fmt::format(
        "\n\n## Binary currency\n\nThis binary is current: it was built from {}, which is the source `main` tip.",
        currency.build_commit);
  } else {
    section = fmt::format(
        "\n\n## Binary currency\n\nUnknown \u2014 this binary cannot prove whether it is current: {}. No remedy is "
        "claimed.",
        currency.reason.value_or("the comparison was unavailable"));
  }
  return std::string(kProtocol) + section;
}

}  // namespace morvex::mcp::registry
