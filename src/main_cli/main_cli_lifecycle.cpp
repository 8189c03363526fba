// The lifecycle commands of main_cli.hpp: start, finish, handoff, done, hotfix, land,
// restore, takeover (and its hidden alias reclaim), gc and preflight.

#include <iterator>
#include <utility>

#include "src/main_cli/main_cli.hpp"
#include "src/main_cli/main_cli_groups.hpp"
#include "src/model/model_types.hpp"

namespace olvet::main_cli::commands {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::PossibleValue;
using base::cli_args::Reader;
using main_cli_groups::described_command;
using main_cli_groups::positional;
using main_cli_groups::read_fields;

// Shared by the six commands whose only argument is an issue id: start, finish, done, land,
// takeover and preflight. read_id looks the value up under the same "id", so the two strings must
// change together.
constexpr Arg kIdArgs[] = {positional("id")};
// `to` keeps the default kind, which makes it a named option instead of a second positional. Its
// `required` is written out because only positional() sets that by itself.
constexpr Arg kHandoffArgs[] = {positional("id"), {.id = "to", .required = true}};

// The version impact's words, kept as text, without help texts of their own.
using ImpactWords = base::enum_words::EnumWords<olvet::model::model_types::VersionImpact>;
// The words come from the enum's own table, so renaming one there changes what `impact` accepts
// without an edit here.
constexpr PossibleValue kImpacts[] = {
    {ImpactWords::words[0]}, {ImpactWords::words[1]}, {ImpactWords::words[2]}, {ImpactWords::words[3]}};
// Keeps this hand-written list as long as the enum's table: a fifth word stops the build here,
// where otherwise the parser would turn that word down as an impact.
static_assert(ImpactWords::words.size() == std::size(kImpacts));

// The ids are the keys Hotfix::read asks for. `files` splits a value at commas, so `a.cpp,b.cpp`
// counts as two files. `impact_facts` has no delimiter, so a fact may contain commas and each one
// needs its own `--impact-fact`. Only `impact` and `impact_facts` may be left out.
constexpr Arg kHotfixArgs[] = {
    positional("title"),
    {.id = "what_changed", .required = true},
    {.id = "why", .required = true},
    {.id = "verification", .required = true},
    {.id = "handoff", .required = true},
    {.id = "files", .kind = ArgKind::Repeated, .required = true, .delimiter = ','},
    {.id = "impact", .possible_values = kImpacts},
    {.id = "impact_facts", .kind = ArgKind::Repeated, .long_name = "impact-fact"},
};

constexpr Arg kRestoreArgs[] = {
    positional("target", "The commit to restore to (a sha or any rev that resolves to an ancestor of HEAD)")};

// Builds any command whose single value is the issue id; T must be constructible as T{text}. When
// the id is missing, read_fields drops the T built here and returns the reader's error instead.
template <class T>
ReadResult<T> read_id(Matches& matches) {
  return read_fields<T>(matches, [](Reader& r) { return T{r.text("id")}; });
}

}  // namespace

// `word` is the name typed on the command line, while "Start" names the inert group that comes
// with having arguments.
Command Start::declare() {
  return described_command(
      word, "Start", "Start work: take durable ownership and prepare an isolated worktree",
      "Take durable ownership of an available issue and prepare its isolated execution worktree. "
      "Ownership is stored on the issue and survives restarts. If another person owns the issue, Start "
      "refuses; use `olvet takeover` for an explicit takeover. Starting an issue you already own "
      "simply resumes its worktree.",
      kIdArgs);
}

ReadResult<Start> Start::read(Matches& matches) { return read_id<Start>(matches); }

Command Finish::declare() {
  return described_command(word, "Finish", "Stop work: release durable ownership and remove the worktree",
                           "Stop your work on an issue, return it to Available, and remove its disposable worktree. "
                           "Unmerged branch work is preserved for recovery.",
                           kIdArgs);
}

ReadResult<Finish> Finish::read(Matches& matches) { return read_id<Finish>(matches); }

Command Handoff::declare() {
  return described_command(
      word, "Handoff", "Hand your issue to another registered person",
      "Transfer durable ownership of an issue you own to another registered PersonId. The ownership "
      "epoch increments exactly once and execution substrate is preserved. The recipient can resume "
      "with `olvet start <id>`.",
      kHandoffArgs);
}

ReadResult<Handoff> Handoff::read(Matches& matches) {
  // Both reads run even when the first finds nothing: the reader keeps the error and read_fields
  // looks at it afterwards. Braces evaluate left to right, so with both values missing the error
  // is the one for `id`.
  return read_fields<Handoff>(matches, [](Reader& r) { return Handoff{r.text("id"), r.text("to")}; });
}

Command Done::declare() {
  // The long help is laid out by hand: only an explicit \n ends a line, and neighbouring literals
  // join with nothing between them. "commit/tree " and "(DEC-125).\n" therefore print on one line,
  // and the trailing space has to stay.
  return described_command(
      word, "Done", "Freeze, externally verify, and integrate one exact candidate (default path)",
      "Complete an issue by freezing, externally verifying, and integrating one exact candidate.\n"
      "\n"
      "USAGE\n"
      "  olvet done <id>\n"
      "\n"
      "MODEL\n"
      "  `done` is the default completion verb (DEC-13). It is the worktree path: pair it with\n"
      "  `olvet start <id>`, which isolates the work in its own worktree and branch.\n"
      "  `olvet land <id>` is the alternative shared-tree path for developers who commit by hand.\n"
      "\n"
      "BEHAVIOR\n"
      "  The first call runs fast structural gates and freezes an exact candidate commit/tree "
      "(DEC-125).\n"
      "  Olvet does not run build/test/typecheck. External workers run configured checks against that\n"
      "  candidate and record tree-bound results through the verification surface. Retry `done` to\n"
      "  evaluate those results and integrate only the unchanged tree. Failed invariants always "
      "block;\n"
      "  failed required checks block unless narrowly human-waived; advisory failures do not "
      "(DEC-126).\n"
      "  On success Olvet marks the issue `done`, stamps `closed_at`, releases ownership, and removes\n"
      "  the worktree.\n"
      "\n"
      "EXAMPLES\n"
      "  olvet done EXEC-04",
      kIdArgs);
}

ReadResult<Done> Done::read(Matches& matches) { return read_id<Done>(matches); }

Command Hotfix::declare() {
  return described_command(
      word, "Hotfix", "Land an enumerated dirty tracked-file fix in one audited call (DEC-117)",
      "Commit exactly the declared dirty tracked files from the shared integration tree, push, and "
      "file a DONE issue labeled hotfix. Any dirty tracked file outside --files blocks. This is for "
      "small work-first fixes, not planned feature work; repeated use produces non-blocking usage "
      "warnings.",
      kHotfixArgs);
}

ReadResult<Hotfix> Hotfix::read(Matches& matches) {
  return read_fields<Hotfix>(matches, [](Reader& r) {
    // Values are matched to Hotfix by position, not by name. The first five are all read as plain
    // text, so swapping two of them, such as `why` and `verification`, would still compile and
    // store each under the other's field. `impact` stays empty when it is not given.
    return Hotfix{r.text("title"),           r.text("what_changed"), r.text("why"),
                  r.text("verification"),    r.text("handoff"),      r.texts("files"),
                  r.optional_text("impact"), r.texts("impact_facts")};
  });
}

Command Land::declare() {
  // The empty braces hold the place of the long help so that the argument table can be passed
  // fifth.
  return described_command(word, "Land", "Mark an issue done and accepted into the main branch", {}, kIdArgs);
}

ReadResult<Land> Land::read(Matches& matches) { return read_id<Land>(matches); }

Command Restore::declare() {
  return described_command(
      word, "Restore",
      "Safely rewind: land a NEW commit whose tree equals an older commit (no force-push), reopening "
      "the issues it undoes",
      "Restore the project to an older commit the safe way (DEC-75): create a NEW commit whose tree "
      "equals the target commit, on top of the current HEAD. History is kept, sync stays "
      "fast-forward-only, and no force-push ever happens — teammates' clones never break.\n"
      "\n"
      "The issues whose landed commits the rewind undoes (from their `Issue:` commit trailers) are "
      "reopened to backlog with a comment naming the restore, so the tracker keeps matching reality.\n"
      "\n"
      "The target must be an ancestor of HEAD, and the working tree must be clean. A destructive "
      "history rewrite is deliberately NOT offered here.",
      kRestoreArgs);
}

ReadResult<Restore> Restore::read(Matches& matches) {
  // Does not go through read_id because the value is stored under "target". It is taken as typed;
  // whether it names an ancestor of HEAD is not checked while parsing.
  return read_fields<Restore>(matches, [](Reader& r) { return Restore{r.text("target")}; });
}

Command Takeover::declare() {
  Command out = described_command(
      word, "Takeover", "Take over an issue owned by another person",
      "Explicitly take durable ownership from the current owner. Ownership never expires by time: "
      "takeover is an attributed action that increments the epoch and fences the displaced owner from "
      "completing. Their branch and worktree are preserved.",
      kIdArgs);
  // described_command has no parameter for aliases, so this one is set on the finished command. It
  // is a second name for the same declaration, so `reclaim <id>` takes the same argument as
  // `takeover <id>`.
  out.aliases = {"reclaim"};
  return out;
}

ReadResult<Takeover> Takeover::read(Matches& matches) { return read_id<Takeover>(matches); }

Command Gc::declare() {
  // Without arguments the span keeps its empty default, no inert group is added, and there is no
  // value to read back.
  return described_command(
      word, "Gc", "Sweep orphaned execution substrate (crash backstop)",
      "Garbage-collect orphaned execution substrate left by a crash (DEC-35): remove worktrees and "
      "fully merged execution branches for issues with no durable owner. Owned work and unmerged "
      "orphan branches are preserved. A clean state prints nothing to do.");
}

Command Preflight::declare() {
  return described_command(word, "Preflight", "Print the mechanical readiness card for an issue before landing", {},
                           kIdArgs);
}

ReadResult<Preflight> Preflight::read(Matches& matches) { return read_id<Preflight>(matches); }

}  // namespace olvet::main_cli::commands
